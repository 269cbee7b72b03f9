#pragma once

// A real divrin-server process on a fresh demo database in a temporary folder, serving on a
// free loopback port: the networked benchmarks talk to it as a deployment's clients do. The
// host configuration that init writes the parameter key to is the folder's own
// (FUNDHOST_CONFIG is set for this process and what it starts).

#include <memory>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "serveprocess.h"

namespace bench {

class ServerProcess
{
public:
    // initArgs are added to "init --db PATH --demo" (e.g. "--demo-rows", "100000"); settings
    // ("Server/MaxConnections", "8192") go into the server's configuration file before serve.
    explicit ServerProcess(const QStringList &initArgs = {},
                           const std::vector<std::pair<QString, QString>> &settings = {});

    bool running() const { return port() > 0; }
    int port() const { return serve_ ? serve_->port() : 0; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    QString error() const { return serve_ && !serve_->error().isEmpty() ? serve_->error() : error_; }
    QString folder() const { return dir_.path(); }
    qint64 pid() const { return serve_ ? serve_->pid() : 0; }

private:
    QTemporaryDir dir_;
    std::unique_ptr<testsupport::ServeProcess> serve_;
    QString error_;
};

// The folder of this program: the tree's other programs are built beside it.
QString programDir();

} // namespace bench
