#include <cstdio>
#include <cstdlib>

#include <QDir>

#include "measuredrun.h"
#include "sections.h"
#include "serverprocess.h"

namespace bench {

// fundhost as a user starts it, from its start to its first painted list (--screenshot waits
// for the loaded list, writes the window and exits): over HTTP against the server, and in-process
// on the same database, rounds interleaved; with the peak resident memory of each process.
bool hostStart(const ServerProcess &server, const char *what, int rounds)
{
    const QString folder = server.folder();
    const QString xdg = folder + QStringLiteral("/xdg");
    QDir().mkpath(xdg);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        ::setenv(name, xdg.toLocal8Bit().constData(), 1);
    const std::string host = (programDir() + QStringLiteral("/fundhost")).toStdString();
    const std::vector<std::string> overHttp = {host, "--server", server.url().toStdString(), "--user", "1",
                                               "--password", "1", "--screenshot",
                                               (folder + QStringLiteral("/http.png")).toStdString()};
    const std::vector<std::string> embedded = {host, "--embedded", "--db",
                                               (folder + QStringLiteral("/divrin.db")).toStdString(), "--user", "1",
                                               "--screenshot", (folder + QStringLiteral("/embedded.png")).toStdString()};
    std::vector<double> httpSeconds, httpPeak, embeddedSeconds, embeddedPeak;
    int failures = 0;
    for (int i = 0; i < rounds; ++i) {
        for (int k = 0; k < 2; ++k) {
            const bool http = (k == 0) == (i % 2 == 0);
            const ProcessFigures f = runMeasured(http ? overHttp : embedded);
            failures += f.exitCode != 0;
            (http ? httpSeconds : embeddedSeconds).push_back(f.seconds);
            (http ? httpPeak : embeddedPeak).push_back(f.peakMiB);
        }
    }
    const double peak = median(httpPeak);
    std::printf("fundhost start to first painted list, %s, %d rounds interleaved: --server %.2f s (peak %.0f MiB) "
                "against --embedded %.2f s (peak %.0f MiB): %.2fx; failed runs %d\n",
                what, rounds, median(httpSeconds), peak, median(embeddedSeconds), median(embeddedPeak),
                median(httpSeconds) / median(embeddedSeconds), failures);
    return failures == 0;
}

} // namespace bench
