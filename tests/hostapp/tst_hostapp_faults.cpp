// The host survives faults of module code: its event dispatch ends a throwing event with a
// warning box, and the next event is handled as usual.

#include <cerrno>
#include <stdexcept>

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include "hostapplication.h"
#include "hosttestenv.h"

namespace {

// Stands for code of a module that throws in an event handler of its own.
class Throwing final : public QObject
{
public:
    int handled = 0;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User)
            throw std::runtime_error("字段“L_BH”不存在");
        if (event->type() == QEvent::Type(QEvent::User + 1))
            ++handled;
        return QObject::event(event);
    }
};

} // namespace

TEST(HostFaults, TheHostsEventDispatchEndsAThrowingEventWithAWarning)
{
    ASSERT_NE(qobject_cast<fundhost::HostApplication *>(QCoreApplication::instance()), nullptr);
    hosttest::RecordingHook hook;
    Throwing target;
    QEvent direct(QEvent::User);
    EXPECT_TRUE(QCoreApplication::sendEvent(&target, &direct));
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&target, new QEvent(QEvent::Type(QEvent::User + 1)));
    QCoreApplication::processEvents();
    ASSERT_EQ(hook.boxes.size(), 2);
    for (const hosttest::Shown &box : hook.boxes) {
        EXPECT_EQ(box.text, QStringLiteral("字段“L_BH”不存在"));
        EXPECT_EQ(box.flags, 48);
    }
    EXPECT_EQ(target.handled, 1);
}

// A server that hangs up while the host still writes: the write fails with EPIPE, and the host
// goes on (SIGPIPE would have ended it).
TEST(HostFaults, AWriteToAConnectionThePeerClosedNeverEndsTheHost)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ::close(pair[1]);
    errno = 0;
    EXPECT_EQ(::write(pair[0], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    ::close(pair[0]);
}
