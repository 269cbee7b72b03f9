#pragma once

#include <utility>

#include <QByteArray>
#include <QString>

namespace divrin::server {

// What a business method answered: result >= 0 success, else failure with an error text for
// the operator. rowset is the ADO XML persistence text (UTF-8) of the data, empty for commands.
// unauthorized is set when the session was missing or unknown (HTTP 401); serverFault when the
// store or the server failed, not a rule or a right.
struct CallResult
{
    int result = -1;
    QString error;
    QByteArray rowset;
    bool unauthorized = false;
    bool serverFault = false;
    int userId = 0;   // the caller, once the session was found

    static CallResult ok(int result = 0, QByteArray rowset = {}) { return {result, {}, std::move(rowset), false}; }
    static CallResult fail(QString error, int result = -1) { return {result, std::move(error), {}, false}; }
};

} // namespace divrin::server
