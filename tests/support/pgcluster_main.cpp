// The ctest fixture of the shared test cluster: pgcluster start|stop INFOFILE.
#include <cstdio>

#include <QCoreApplication>

#include "pgcluster.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 || (args[1] != u"start" && args[1] != u"stop")) {
        std::fprintf(stderr, "usage: pgcluster start|stop INFOFILE\n");
        return 2;
    }
    QString error;
    // A cluster left over by a run that was interrupted goes first.
    if (!testsupport::PgCluster::stop(args[2], &error)) {
        std::fprintf(stderr, "pgcluster: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    if (args[1] == u"stop")
        return 0;
    auto cluster = testsupport::PgCluster::start(args[2], &error);
    if (!cluster) {
        std::fprintf(stderr, "pgcluster: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    cluster->keepRunning();
    std::printf("test cluster at %s\n", cluster->url(QStringLiteral("postgres")).toLocal8Bit().constData());
    return 0;
}
