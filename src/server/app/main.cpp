/*
 * Passes the arguments after the program name to run, whose result becomes the exit code.
 */
#include <QCoreApplication>

#include "commands.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("divrin-server"));
    return divrin::server::cli::run(QCoreApplication::arguments().mid(1));
}
