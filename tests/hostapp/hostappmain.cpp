// GoogleTest main for the host's tests: the host's own application object (its event dispatch
// is the last net of the fault barrier) on the offscreen platform.
#include <csignal>

#include <gtest/gtest.h>

#include "hostapplication.h"

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Whatever started the tests: it is the host's own start-up that must ignore SIGPIPE.
    std::signal(SIGPIPE, SIG_DFL);
    fundhost::HostApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
