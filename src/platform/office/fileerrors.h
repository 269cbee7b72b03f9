#pragma once

// The cause of a failed file operation, for the operator: a Chinese text for the system's
// error number (disk full, no permission, ...), so that no library's English text is shown.

#include <QString>

#include "office_global.h"

namespace office {

ZKOFFICE_EXPORT QString fileErrorCause(int errnum);
// "无法写入文件“path”：cause", the path in the system's own spelling.
ZKOFFICE_EXPORT QString writeErrorText(const QString &path, int errnum);

} // namespace office
