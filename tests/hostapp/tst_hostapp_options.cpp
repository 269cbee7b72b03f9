// fundhost's command line: what each form gives, and the refusals with their reasons.

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <gtest/gtest.h>

#include "hostoptions.h"

namespace {

using fundhost::HostOptions;

// Each test feeds fundhost::parseHostOptions a command line written as one string and compares the
// outcome with a table row. parse() splits the line, gives the parser a text stream in place of
// standard input, and returns verdict, options and error together in a Parsed. Accepted lines are
// compared field by field, refused ones by a fragment of their reason; the last test checks the
// database path derived from the environment.
struct Parsed
{
    bool ok;
    HostOptions options;
    QString error;
};

Parsed parse(const QString &line, QString stdinText = {})
{
    // The stream reads straight from the by-value parameter, which lives until parse() returns, so
    // its text outlasts the parser call.
    QTextStream in(&stdinText);
    Parsed p;
    // SkipEmptyParts makes the empty line an empty argument list instead of one empty argument. As
    // the split is at spaces, no table row can carry a value that contains one.
    p.ok = fundhost::parseHostOptions(line.split(QLatin1Char(' '), Qt::SkipEmptyParts), in, &p.options, &p.error);
    return p;
}

TEST(HostOptions, AcceptedForms)
{
    struct Case
    {
        const char *line;
        QString server;
        bool embedded;
        QString db;
        int user;
        bool hasPassword;
        QString password;
        QString screenshot;
        QString module;
    };
    const QString shot = QStringLiteral("/tmp/s.png");
    const Case cases[] = {
        {"", {}, false, {}, 1, false, {}, {}, "zkdivrin"},
        {"--embedded", {}, true, {}, 1, false, {}, {}, "zkdivrin"},
        {"--embedded --db /tmp/x.db --user 2 --screenshot /tmp/s.png", {}, true, "/tmp/x.db", 2, false, {}, shot, "zkdivrin"},
        {"--server http://127.0.0.1:8480 --user 1 --password p1 --screenshot /tmp/s.png",
         "http://127.0.0.1:8480", false, {}, 1, true, "p1", shot, "zkdivrin"},
        {"--server=http://h:1 --user=3 --module=zkother", "http://h:1", false, {}, 3, false, {}, {}, "zkother"},
        {"--server http://h:1 --password-stdin --screenshot /tmp/s.png", "http://h:1", false, {}, 1, true, "from stdin", shot,
         "zkdivrin"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // Every row is offered the same two lines of input, but only --password-stdin takes a
        // password from them: "from stdin", the first line without its newline.
        const Parsed p = parse(QString::fromLatin1(c.line), QStringLiteral("from stdin\nsecond line\n"));
        ASSERT_TRUE(p.ok) << p.error.toStdString();
        EXPECT_EQ(p.options.serverUrl, c.server);
        EXPECT_EQ(p.options.embedded, c.embedded);
        EXPECT_EQ(p.options.dbPath, c.db);
        EXPECT_EQ(p.options.user, c.user);
        EXPECT_EQ(p.options.hasPassword, c.hasPassword);
        EXPECT_EQ(p.options.password, c.password);
        EXPECT_EQ(p.options.screenshot, c.screenshot);
        EXPECT_EQ(p.options.module, c.module);
    }
}

TEST(HostOptions, RefusedFormsSayWhy)
{
    const struct
    {
        const char *line;
        const char *reason;
    } cases[] = {
        {"--bogus", "unknown option --bogus"},
        {"--server", "--server needs a value"},
        {"--user abc", "operator ID"},
        {"--user 0", "operator ID"},
        {"--user -3", "operator ID"},
        {"--embedded --server http://h:1", "exclude each other"},
        {"--db /tmp/x.db", "--db needs --embedded"},
        {"--embedded=1", "takes no value"},
        {"--screenshot=", "needs a value"},
        {"--server http://h:1 --password a --password-stdin", "exclude each other"},
        {"--server http://h:1 --screenshot /tmp/s.png", "--screenshot needs"},
        {"--screenshot /tmp/s.png", "--screenshot needs"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const Parsed p = parse(QString::fromLatin1(c.line));
        EXPECT_FALSE(p.ok);
        // A fragment is enough: "--user abc", "--user 0" and "--user -3" share "operator ID".
        EXPECT_TRUE(p.error.contains(QString::fromLatin1(c.reason))) << p.error.toStdString();
    }
}

TEST(HostOptions, DefaultDatabaseLivesInTheOperatorsDataFolder)
{
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // With this folder set, the expected path is the folder plus /fundhost/demo.db, whatever the
    // machine's own setting.
    qputenv("XDG_DATA_HOME", "/tmp/fundhost-xdg-test");
    EXPECT_EQ(fundhost::defaultDatabasePath(), QStringLiteral("/tmp/fundhost-xdg-test/fundhost/demo.db"));
    qputenv("XDG_DATA_HOME", saved);
}

} // namespace
