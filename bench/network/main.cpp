// Figures of the networked path, against real divrin-server processes on loopback:
// - a small call through zkfa::HttpTransport against a minimal raw-socket client;
// - a 100,035-row list from the reply's bytes to the recordset, against pugixml's bare parse;
// - fundhost --server from its start to its first painted list, against fundhost --embedded
//   on the same database, with the small demo and with 100,035 rows in the listed book.
// Usage: bench_network [--rounds R] [--calls N] [--rows N] [--only small|list|host]
#include <cstdio>
#include <cstring>
#include <string>

#include <QCoreApplication>

#include "sections.h"
#include "serverprocess.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rounds = 10, calls = 50, rows = 100000;
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--calls"))
            calls = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--rows"))
            rows = std::max(0, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--only"))
            only = argv[i + 1];
    }
    auto wanted = [&only](const char *section) { return only.empty() || only == section; };
    bool ok = true;
    auto started = [&ok](const bench::ServerProcess &server) {
        if (!server.running()) {
            std::fprintf(stderr, "%s\n", server.error().toUtf8().constData());
            ok = false;
        }
        return server.running();
    };
    if (wanted("small") || wanted("host")) {
        const bench::ServerProcess demo;
        if (started(demo)) {
            if (wanted("small"))
                ok &= bench::smallCall(demo, rounds, calls);
            if (wanted("host"))
                ok &= bench::hostStart(demo, "the demo", rounds);
        }
    }
    if (wanted("list") || wanted("host")) {
        const QString extra = QString::number(rows);
        const bench::ServerProcess large({QStringLiteral("--demo-rows"), extra, QStringLiteral("--demo-book"),
                                          QStringLiteral("1")});
        if (started(large)) {
            if (wanted("list"))
                ok &= bench::replyToRecordset(large, rounds);
            if (wanted("host"))
                ok &= bench::hostStart(large, "the demo and the extra rows in book 1", rounds);
        }
    }
    return ok ? 0 : 1;
}
