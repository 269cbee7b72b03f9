#pragma once

// Test programs that run without a usable common library (zk_add_missing_common_tests): in the
// variant "nocommon" the service library's folder holds no libzkCommon.so, in "noprocedure" a
// stand-in without the procedures. The service library is found through LD_LIBRARY_PATH, so the
// variant is chosen before the program starts: ctest starts it once per variant with
// ZK_COMMON_VARIANT and LD_LIBRARY_PATH set. Started by hand without them, the program starts
// itself once for each variant and passes when both pass.

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

extern char **environ;

namespace testsupport {

// The variant this run is in ("nocommon" or "noprocedure"), empty when started by hand.
inline std::string commonVariant()
{
    const char *variant = std::getenv("ZK_COMMON_VARIANT");
    return variant ? variant : "";
}

// variantsDir: the folder holding the variants' library folders (the test's build folder).
inline int runInCommonVariants(int argc, char **argv, const char *variantsDir,
                               const std::function<int(int, char **)> &run)
{
    if (!commonVariant().empty())
        return run(argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int failures = 0;
    for (const char *variant : {"nocommon", "noprocedure"}) {
        std::printf("*** variant %s\n", variant);
        std::fflush(stdout);
        setenv("ZK_COMMON_VARIANT", variant, 1);
        setenv("LD_LIBRARY_PATH", (std::string(variantsDir) + '/' + variant).c_str(), 1);
        pid_t child = 0;
        int status = 0;
        if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, environ) != 0
            || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}

} // namespace testsupport
