#pragma once

// Settings of the host libraries, kept in the host's configuration (QSettings IniFormat): the
// desk's file for every operator, /etc/fundhost/fundhost.conf, and the operator's own file
// over it (a key there wins):
//   [Server] Url           the server's address, the login window's default
//   [Server] TimeoutMs     connection, read and write time-out of the HTTP transport (30000)
//   [Server] CallTimeoutMs deadline of a whole call, sending, waiting and reading (120000)
//   [Server] MaxReplyBytes the most a reply's body may hold (268435456, 256 MiB)
//   [Server] CaFile        PEM file of the certificate authorities an https:// server's
//                          certificate is checked against (the system's store when empty)
//   [Host]   AnsiCodePage  the code page of narrow parameter texts, an iconv name (GBK)
//   [Security] ParamCipherKey  the deployment's key of enciphered system parameters

#include <QString>
#include <QVariant>

namespace zkfa {

// The operator's own file: $FUNDHOST_CONFIG when set, else <XDG config home>/fundhost/fundhost.conf.
QString hostConfigPath();
// The desk's file: $FUNDHOST_SYSTEM_CONFIG when set, else /etc/fundhost/fundhost.conf.
QString systemConfigPath();
// A key ("Section/Key") of the operator's file, else of the desk's; an invalid value when neither has it.
QVariant hostSetting(const QString &key);

// Url, trimmed; empty when not set.
QString serverUrlSetting();

// The server address and operator ID last logged in with by this account of the desk, kept
// apart from the configuration (login.conf beside the operator's file), so that no
// configuration file is rewritten.
struct LastLogin
{
    QString url;
    int user = 0;
};
LastLogin lastLogin();
void rememberLogin(const QString &url, int user);

inline constexpr int kDefaultTimeoutMs = 30000;
// TimeoutMs when it is a positive number, else the default.
int httpTimeoutSetting();

// About ten times the largest real answer (the whole list of 100,000 settings is 24 MB), and
// low enough that a hostile server's endless answer leaves the host well under 600 MB.
inline constexpr qint64 kDefaultMaxReplyBytes = qint64(256) << 20;
// A 64 MiB import sent at 1 MB/s is answered within it.
inline constexpr int kDefaultCallTimeoutMs = 120000;

// The bounds of every HTTP call.
struct HttpLimits
{
    int timeoutMs = kDefaultTimeoutMs;           // connecting, and each read and write
    int callTimeoutMs = kDefaultCallTimeoutMs;   // the whole call
    qint64 maxReplyBytes = kDefaultMaxReplyBytes;
};
// TimeoutMs, CallTimeoutMs and MaxReplyBytes, each the default unless a positive number.
HttpLimits httpLimitsSetting();
// CaFile, empty when not set.
QString caFileSetting();

// Makes AnsiCodePage the narrow code page when the file names one (nothing otherwise).
// False with *error, and the code page unchanged, when iconv does not know the name.
bool applyCodePageSetting(QString *error = nullptr);

} // namespace zkfa
