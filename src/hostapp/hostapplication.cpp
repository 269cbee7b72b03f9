#include "hostapplication.h"

#include <csignal>

#include "ui/faultbarrier.h"

namespace fundhost {

HostApplication::HostApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // A write to a connection its peer has closed fails with EPIPE instead of ending the host.
    std::signal(SIGPIPE, SIG_IGN);
}

bool HostApplication::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    // No action is known here: the box takes the host's default caption.
    if (!ui::guarded({}, [&] { handled = QApplication::notify(receiver, event); }))
        return true;   // the event ended with the fault; nobody else is to act on it
    return handled;
}

} // namespace fundhost
