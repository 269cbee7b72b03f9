/*
 * Wraps a command in /usr/bin/time, forks and execs it, and times it from just before the fork
 * until waitpid returns. The peak memory comes back through a temporary report file, which keeps
 * it apart from whatever the command prints. A failure before the fork succeeds returns the
 * default figures, with exit code -1.
 */
#include "measuredrun.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

ProcessFigures runMeasured(const std::vector<std::string> &argv, bool keepOutput)
{
    ProcessFigures figures;
    char report[] = "/tmp/zkbench-time-XXXXXX";
    const int reportFd = ::mkstemp(report);
    if (reportFd < 0)
        return figures;
    ::close(reportFd);
    std::vector<std::string> command = {"/usr/bin/time", "-f", "%M", "-o", report};
    command.insert(command.end(), argv.begin(), argv.end());
    std::vector<char *> args;
    // args only borrows the strings' buffers, so command must not change from here until execv.
    for (const std::string &a : command)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        return figures;
    if (pid == 0) {
        if (!keepOutput) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    const bool waited = ::waitpid(pid, &status, 0) == pid;
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (waited)
        figures.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // time writes "Command exited with non-zero status N" before the figure when there is one.
    if (std::FILE *f = std::fopen(report, "r")) {
        char line[256];
        long kib = 0;
        // Text lines give 0 from atol and leave kib alone, so the last positive number wins: 51200
        // KiB becomes 50 MiB.
        while (std::fgets(line, sizeof line, f))
            kib = std::atol(line) > 0 ? std::atol(line) : kib;
        std::fclose(f);
        figures.peakMiB = double(kib) / 1024.0;
    }
    ::unlink(report);
    return figures;
}

} // namespace bench
