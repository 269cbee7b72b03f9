#pragma once

#include <stdexcept>

#include <QString>

#include "data_global.h"

namespace data {

// Raised by conversions, filters, sort texts and field look-ups; the text is for the operator.
class ZKDATA_EXPORT DataError : public std::runtime_error
{
public:
    explicit DataError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace data
