/*
 * Turns the program's arguments into a HostOptions value and supplies the default paths that a
 * caller uses for options left empty. The parser fills a local copy in one pass over the
 * arguments, then checks the combinations, and hands the copy out only when everything has passed.
 * An option may be written as "--name value" or "--name=value"; both forms end in the same name
 * and value pair before the option is matched. The two default-path functions keep no state and
 * work independently of the parser.
 */
#include "hostoptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

namespace fundhost {

namespace {

// Options that take a value.
const QStringList kValued = {QStringLiteral("--server"),  QStringLiteral("--db"),
                             QStringLiteral("--user"),    QStringLiteral("--password"),
                             QStringLiteral("--plugins"), QStringLiteral("--module"),
                             QStringLiteral("--screenshot")};

// Stores the text and returns false, so the parser can reject an argument in one return statement;
// a null error just drops the text.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

QString usageText()
{
    return QStringLiteral(
        "usage: fundhost [--server URL | --embedded [--db PATH]] [--user ID]\n"
        "                [--password P | --password-stdin] [--plugins DIR] [--module NAME]\n"
        "                [--screenshot FILE]\n");
}

// On failure *options keeps what the caller had in it, because the results are collected in a
// local copy. When an option is repeated, the last value wins.
bool parseHostOptions(const QStringList &arguments, QTextStream &stdinText, HostOptions *options, QString *error)
{
    HostOptions parsed;
    bool passwordStdin = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString name = arguments.at(i);
        QString value;
        bool hasValue = false;
        // Only the first '=' splits, so "--password=a=b" gives the name "--password" and the value
        // "a=b". An argument that does not start with "--" is left whole.
        const qsizetype eq = name.indexOf(QLatin1Char('='));
        if (name.startsWith(QLatin1String("--")) && eq > 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
            hasValue = true;
        }
        if (kValued.contains(name) && !hasValue) {
            if (i + 1 >= arguments.size())
                return fail(error, QStringLiteral("%1 needs a value").arg(name));
            // The next argument is taken as it stands, even if it begins with "--", and the
            // increment keeps the loop from reading it again as an option.
            value = arguments.at(++i);
        } else if (!kValued.contains(name) && hasValue) {
            return fail(error, QStringLiteral("%1 takes no value").arg(name));
        }

        if (name == QLatin1String("--server")) {
            parsed.serverUrl = value;
        } else if (name == QLatin1String("--embedded")) {
            parsed.embedded = true;
        } else if (name == QLatin1String("--db")) {
            parsed.dbPath = value;
        } else if (name == QLatin1String("--user")) {
            bool ok = false;
            // toInt clears ok for text that is no number and for one beyond the int range; 0 and
            // negative numbers are refused by the second test.
            parsed.user = value.toInt(&ok);
            if (!ok || parsed.user <= 0)
                return fail(error, QStringLiteral("--user needs an operator ID (a positive integer), not \"%1\"").arg(value));
        } else if (name == QLatin1String("--password")) {
            parsed.password = value;
            parsed.hasPassword = true;
        } else if (name == QLatin1String("--password-stdin")) {
            passwordStdin = true;
        } else if (name == QLatin1String("--plugins")) {
            parsed.pluginDir = value;
        } else if (name == QLatin1String("--module")) {
            parsed.module = value;
        } else if (name == QLatin1String("--screenshot")) {
            parsed.screenshot = value;
        } else {
            return fail(error, QStringLiteral("unknown option %1").arg(arguments.at(i)));
        }
        // Catches "--db=" and an empty separate argument. After the loop an empty string in parsed
        // therefore means that the option was not given, which the checks below depend on.
        if (kValued.contains(name) && value.isEmpty())
            return fail(error, QStringLiteral("%1 needs a value").arg(name));
    }

    // The combinations are checked only after the loop, so the order of the options on the command
    // line does not matter.
    if (parsed.embedded && !parsed.serverUrl.isEmpty())
        return fail(error, QStringLiteral("--server and --embedded exclude each other"));
    if (!parsed.dbPath.isEmpty() && !parsed.embedded)
        return fail(error, QStringLiteral("--db needs --embedded"));
    if (passwordStdin && parsed.hasPassword)
        return fail(error, QStringLiteral("--password and --password-stdin exclude each other"));
    // Standard input is read only when asked for, and one line at most; readLine drops the line
    // end. An empty line still counts as a given password.
    if (passwordStdin) {
        parsed.password = stdinText.readLine();
        parsed.hasPassword = true;
    }
    // Has to follow the reading of standard input, since a password from there also sets
    // hasPassword. A screenshot run has nobody to fill in a login window, so the options must be
    // enough for logging in.
    if (!parsed.screenshot.isEmpty() && !parsed.embedded && (parsed.serverUrl.isEmpty() || !parsed.hasPassword))
        return fail(error, QStringLiteral("--screenshot needs --embedded, or --server with a password"));
    *options = parsed;
    return true;
}

QString defaultDatabasePath()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(data).filePath(QStringLiteral("fundhost/demo.db"));
}

QString defaultPluginDir()
{
    // The build tree keeps the plug-ins beside the program, an installed tree in the host's
    // library folder (ZK_INSTALLED_PLUGIN_DIR, relative to the program's folder).
    const QDir programDir(QCoreApplication::applicationDirPath());
    // The folder beside the program wins whenever it exists, even if it is empty.
    const QString beside = programDir.filePath(QStringLiteral("plugins"));
    if (QFileInfo(beside).isDir())
        return beside;
    return QDir::cleanPath(programDir.filePath(QStringLiteral(ZK_INSTALLED_PLUGIN_DIR)));
}

} // namespace fundhost
