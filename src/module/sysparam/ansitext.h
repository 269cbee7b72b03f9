#pragma once

#include <QByteArray>
#include <QString>

// Narrow texts of enciphered parameters are in the system's ANSI code page.
namespace zkpwd {

QByteArray toAnsi(const QString &text);
QString fromAnsi(const char *bytes, qsizetype length);

} // namespace zkpwd
