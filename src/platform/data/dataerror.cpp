/*
 * Keeps the message as QString and as the what() bytes.
 */
#include "dataerror.h"

namespace data {

DataError::DataError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

} // namespace data
