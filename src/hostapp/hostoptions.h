#pragma once

// The command line of fundhost:
//   fundhost [--server URL | --embedded [--db PATH]] [--user ID] [--password P | --password-stdin]
//            [--plugins DIR] [--module NAME] [--screenshot FILE]

#include <QString>
#include <QStringList>

class QTextStream;

namespace fundhost {

struct HostOptions
{
    QString serverUrl;         // --server; empty with --embedded or for the login window
    bool embedded = false;
    QString dbPath;            // --db; empty: the default embedded database
    int user = 1;
    QString password;
    bool hasPassword = false;  // --password or --password-stdin given
    QString pluginDir;         // --plugins; empty: defaultPluginDir()
    QString module = QStringLiteral("zkdivrin");   // the module --screenshot opens
    QString screenshot;        // --screenshot FILE
};

// Parses the arguments after the program name. --password-stdin reads one line from stdin.
// False with a clear *error for unknown options, missing values and contradictions.
bool parseHostOptions(const QStringList &arguments, QTextStream &stdinText, HostOptions *options, QString *error);

QString usageText();

// <XDG data home>/fundhost/demo.db
QString defaultDatabasePath();
// "plugins" beside the running program (the build tree), else the installed host's plug-in folder.
QString defaultPluginDir();

} // namespace fundhost
