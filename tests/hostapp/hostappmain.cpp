// GoogleTest main for the host's tests: the host's own application object (its event dispatch
// is the last net of the fault barrier) on the offscreen platform.
#include <gtest/gtest.h>

#include "hostapplication.h"

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    fundhost::HostApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
