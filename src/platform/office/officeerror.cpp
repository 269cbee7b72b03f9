/*
 * Gives what() the text as UTF-8, while message() keeps the QString.
 */
#include "officeerror.h"

namespace office {

OfficeError::OfficeError(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

} // namespace office
