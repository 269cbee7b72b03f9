#pragma once

#include <stdexcept>

#include <QString>

#include "office_global.h"

namespace office {

// Raised by the automation objects, as Excel raises an automation error; the text is for the operator.
class ZKOFFICE_EXPORT OfficeError : public std::runtime_error
{
public:
    explicit OfficeError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace office
