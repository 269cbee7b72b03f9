#pragma once

// A real divrin-server process on a fresh demo database in a temporary folder, serving on a
// free loopback port: the networked benchmarks talk to it as a deployment's clients do. The
// host configuration that init writes the parameter key to is the folder's own
// (FUNDHOST_CONFIG is set for this process and what it starts).

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace bench {

class ServerProcess
{
public:
    // initArgs are added to "init --db PATH --demo" (e.g. "--demo-rows", "100000").
    explicit ServerProcess(const QStringList &initArgs = {});
    ~ServerProcess();

    bool running() const { return port_ > 0; }
    int port() const { return port_; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    QString error() const { return error_; }
    qint64 pid() const { return process_.processId(); }
    QString folder() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
    QString error_;
};

// The folder of this program: the tree's other programs are built beside it.
QString programDir();

} // namespace bench
