#pragma once

// A PostgreSQL cluster of the tests' own: initdb and pg_ctl in a temporary folder, reachable
// on a Unix socket there only (no TCP port at all), stopped at the end. PostgreSQL refuses to
// run as root, and the tests run as root in CI: then the cluster runs as the system user
// divrin-test, made when missing.
//
// Under ctest one cluster serves every test program: the fixture test pgcluster.start starts
// it and names its folder in the build's pgcluster/cluster.info (DIVRIN_TEST_PG may name
// another such file); pgcluster.stop stops it. A test program run on its own, without a
// running cluster there, starts one for itself and stops it when it ends.

#include <functional>
#include <memory>

#include <QString>
#include <QStringList>

namespace testsupport {

class PgCluster
{
public:
    ~PgCluster();
    PgCluster(const PgCluster &) = delete;
    PgCluster &operator=(const PgCluster &) = delete;

    // Starts a new cluster; its description is written to infoFile when one is given.
    static std::unique_ptr<PgCluster> start(const QString &infoFile, QString *error);
    // The cluster an infoFile describes; it is not stopped when the object goes.
    static std::unique_ptr<PgCluster> attach(const QString &infoFile, QString *error);
    // Stops the cluster an infoFile describes and removes its folder.
    static bool stop(const QString &infoFile, QString *error);

    // Leaves the cluster running when the object goes (for the fixture that starts it).
    void keepRunning() { m_owned = false; }

    // postgresql:// URL of a database of the cluster.
    QString url(const QString &database) const;

    // Runs SQL on the maintenance database; gives the error text, empty on success.
    QString exec(const QString &sql) const;
    // A new database with a name of its own, a copy of templateName when one is given.
    QString createDatabase(const QString &templateName = {}) const;
    void dropDatabase(const QString &name) const;
    // Makes the template database once for every process that shares the cluster: fill gets
    // its URL. Gives the error text, empty on success.
    QString ensureTemplate(const QString &name, const std::function<void(const QString &url)> &fill) const;

private:
    PgCluster() = default;
    QString m_folder;       // the cluster's temporary folder: data/, the socket, the log
    bool m_owned = false;
};

// The cluster of this test program (see above). Fails the program when none can be had.
PgCluster &sharedCluster();

} // namespace testsupport
