#pragma once

#include <cstdint>

#include <QString>

#include "directoryoptions.h"
#include <QStringList>

namespace divrin::server {

// The server's configuration file (INI). A missing file or key, or a value that is not a
// positive number, gives the default. docs/configuration.md lists the keys.
struct ServerConfig
{
    QString paramCipherKey;
    QString database;                // used when a command is given --config without --db
    QString listen;                  // used when serve is given no --listen
    std::int64_t maxBodyBytes = 64 * 1024 * 1024;
    int threads = 0;                 // 0: one per core, at least 4
    int maxConnections = 4096;
    int maxConnectionsPerAddress = 256;
    int headerTimeoutSeconds = 10;
    int idleTimeoutSeconds = 30;
    int largeRequests = 2;
    int largeWaitSeconds = 30;
    int maxAnonymousConnections = 1024;
    int maxAnonymousConnectionsPerAddress = 64;
    int writeTimeoutSeconds = 30;
    std::int64_t connectionMemoryBytes = 14 * 1024;
    std::int64_t bodyMinBytesPerSecond = 16 * 1024;
    int bodyRateSeconds = 5;
    std::int64_t replyMemoryBytes = 64 * 1024 * 1024;
    QString tlsCertificateFile;
    QString tlsKeyFile;
    QString tlsPriorities;           // empty: the front end's default (TLS 1.2 and 1.3, AEAD only)
    QString accessLog;               // the access log's file; empty: standard error
    QStringList metricsAllowFrom;    // addresses or networks besides loopback that may read /metrics

    int sessionLifetimeMinutes = 720;
    int poolSize = 0;                // database connections at most; 0: one per thread
    int sessionMaxLifetimeHours = 24;
    int sessionsPerOperator = 16;
    int loginFreeFailures = 5;
    int loginLockoutSeconds = 900;
    int loginAuditWindowSeconds = 60;
    int minPasswordLength = 10;      // of local passwords set by operator add and passwd

    DirectoryOptions directory;      // [Directory]: logins against the company directory
};

// <directory of the database>/divrin-server.conf; for a PostgreSQL URL
// <XDG config home>/divrin-server/divrin-server.conf.
QString defaultConfigPath(const QString &dbPath);
ServerConfig loadServerConfig(const QString &path);

// 16 uppercase hexadecimal digits.
bool isValidCipherKey(const QString &key);

// The server's configuration file holds the deployment key: one of ours that others may read
// is narrowed to its owner (0600). A file of another owner is left as it is.
void keepConfigPrivate(const QString &path);

// Stores the key in the server's configuration file, readable by its owner only.
bool writeServerKey(const QString &configPath, const QString &key, QString *error);

// The host's configuration file: $FUNDHOST_CONFIG, else <XDG config home>/fundhost/fundhost.conf.
QString hostConfigPath();
// The key recorded there, else in the desk's file ($FUNDHOST_SYSTEM_CONFIG or
// /etc/fundhost/fundhost.conf); empty when there is none or it is not of the key's form.
QString hostCipherKey();
// Records Security/ParamCipherKey and Server/Database in a desk configuration file, readable
// by its owner only.
bool writeHostConfig(const QString &path, const QString &key, const QString &dbPath, QString *error);

} // namespace divrin::server
