#pragma once

// Settings of the host libraries, kept in the host's configuration file (QSettings IniFormat):
//   [Server] TimeoutMs     connection, read and write time-out of the HTTP transport (30000)
//   [Server] CaFile        PEM file of the certificate authorities an https:// server's
//                          certificate is checked against (the system's store when empty)
//   [Host]   AnsiCodePage  the code page of narrow parameter texts, an iconv name (GBK)

#include <QString>

namespace zkfa {

// $FUNDHOST_CONFIG when set, else <XDG config home>/fundhost/fundhost.conf.
QString hostConfigPath();

inline constexpr int kDefaultTimeoutMs = 30000;
// TimeoutMs when it is a positive number, else the default.
int httpTimeoutSetting();
// CaFile, empty when not set.
QString caFileSetting();

// Makes AnsiCodePage the narrow code page when the file names one (nothing otherwise).
// False with *error, and the code page unchanged, when iconv does not know the name.
bool applyCodePageSetting(QString *error = nullptr);

} // namespace zkfa
