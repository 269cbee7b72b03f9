#pragma once

// One whole process, timed from its start to its end, with the peak of its resident memory as
// the kernel counts it. The peak is taken by /usr/bin/time, a small process of its own: a child
// forked from the benchmark itself would count the benchmark's pages it held until exec.

#include <string>
#include <vector>

namespace bench {

struct ProcessFigures
{
    double seconds = 0;
    double peakMiB = 0;
    int exitCode = -1;     // -1: it could not be started or was killed
};

// Runs argv[0] with the arguments; standard output and error go to /dev/null unless keepOutput.
ProcessFigures runMeasured(const std::vector<std::string> &argv, bool keepOutput = false);

} // namespace bench
