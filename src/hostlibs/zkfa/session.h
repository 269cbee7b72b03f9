#pragma once

// Login context of the host: which transport reaches the server, who is logged in and which
// account book the host has current. The host program sets these; the module only reads them.
// The routines with the host library's own names (CurrentUserID, ...) are at global scope,
// as the host library's routines are; the plumbing is in namespace zkfa.

#include <memory>

#include <QString>

#include "zkfa/hostsettings.h"
#include "zkfa/transport.h"

namespace zkfa {

// Installs the transport that BussinessMethod uses (null uninstalls; the old one is logged
// out and freed), applies the code page setting and reads the login context ("Host_Context")
// through it. Returns false and sets *error when the setting is bad or the context cannot be
// read; the transport stays installed.
bool setTransport(std::unique_ptr<Transport> transport, QString *error = nullptr);
Transport *transport();
// Logs out and uninstalls the transport; the context is cleared.
void logout();

// Logs in over HTTP (POST /login) and installs the HTTP transport, bounded by the host's
// settings (httpLimitsSetting). timeoutMs, when positive, is the connection and read time-out
// of every later call instead of TimeoutMs. False with a clear *error otherwise.
bool loginHttp(const QString &url, int user, const QString &password, QString *error = nullptr,
               int timeoutMs = 0);

QString currentUserName();
void setCurrentAccountBook(const QString &book);

} // namespace zkfa

int CurrentUserID();             // 0 when nobody is logged in
QString CurrentAccountBook();    // the host's current account book code, empty when none
