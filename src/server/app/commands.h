#pragma once

#include <QStringList>

namespace divrin::server::cli {

// divrin-server init | passwd | set-param | serve | backup | check; gives the exit code.
int run(const QStringList &arguments);

} // namespace divrin::server::cli
