#pragma once

// The host's application object. Its event dispatch is the last net of the fault barrier:
// code of a module that throws where the platform's own guards do not reach (a slot of its
// own on a widget's signal, an event handler) ends that one event with a message, and the
// host goes on.

#include <QApplication>

namespace fundhost {

class HostApplication final : public QApplication
{
    Q_OBJECT
public:
    HostApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace fundhost
