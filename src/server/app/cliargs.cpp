/*
 * Turns the words after a command into Options, and gives the commands common ways to report, to
 * end and to open their database. parseOptions runs first: it fills the map, and may complete the
 * database name from the configuration file. configPath and openStore read that name from the map,
 * so they rely on it being there. The message functions return the exit code they stand for, which
 * lets a command end with one return statement.
 */
#include "cliargs.h"

#include <cstdio>

#include "config.h"
#include "database.h"
#include "store.h"

namespace divrin::server::cli {

namespace {

// The adjacent literals join into one string, printed whole after each usage problem. Nothing ties
// it to the dispatch in run(), so a new command or option has to be added here by hand.
const char *const kUsage =
    "usage:\n"
    "  divrin-server init --db DB [--review on|off] [--config FILE]    (a production database, no operator yet)\n"
    "  divrin-server init --db DB --demo [--demo-rows N [--demo-book B]] [--password P] [--config FILE]\n"
    "                     [--desk-config FILE]\n"
    "  divrin-server passwd --db DB --user ID              (new password on standard input)\n"
    "  divrin-server operator add --db DB --id N --name NAME [--directory-account A]   (password on standard input)\n"
    "  divrin-server operator set --db DB --id N [--name NAME] [--directory-account A|none]\n"
    "  divrin-server operator disable|enable --db DB --id N\n"
    "  divrin-server operator list --db DB [--json]\n"
    "  divrin-server book add|rename --db DB --id N --name NAME\n"
    "  divrin-server book list --db DB [--json]\n"
    "  divrin-server grant --db DB --operator N (--book N|all | --screen) --rights maintain,delete,verify\n"
    "  divrin-server revoke --db DB --operator N (--book N|all | --screen)\n"
    "  divrin-server load --db DB [--securities F] [--operators F] [--books F] [--grants F] [--dry-run]\n"
    "  divrin-server audit --db DB [--since DATE] [--json]  (administration changes)\n"
    "  divrin-server desk-config --config FILE --server URL [--ca-file FILE]   (a desk configuration)\n"
    "  divrin-server set-param --db DB --fund 0 --code CODE --value V [--encrypt-mode 0|1|2] [--config FILE]\n"
    "  divrin-server serve --db DB --listen 127.0.0.1:PORT [--config FILE] [--threads N] [--quiet]\n"
    "                      [--log-format text|json] [--tls-cert FILE --tls-key FILE]\n"
    "  divrin-server sessions --db DB [--revoke USER]\n"
    "  divrin-server copy --from DB --to DB\n"
    "  divrin-server backup --db PATH --to FILE            (consistent copy of a running SQLite database)\n"
    "  divrin-server check --db DB [--deep]                (integrity and schema version; --deep: the audit\n"
    "                                                       chains and every setting against its audit)\n"
    "  divrin-server audit-digest --db DB                  (the head of each audit chain)\n"
    "DB is a SQLite file path or a PostgreSQL URL: postgresql://[user@][host][:port]/dbname[?param=value...]\n"
    "--db and --listen may be left to Server/Database and Server/Listen of --config FILE.\n";

} // namespace

std::optional<int> Options::positive(const char *name) const
{
    bool ok = false;
    // A missing option reads as an empty string, which toInt refuses just as it does "12x" or a
    // number too large for int. "7" gives 7; "0" and "-3" parse but fail the range test.
    const int number = value(name).toInt(&ok);
    if (!ok || number <= 0)
        return std::nullopt;
    return number;
}

// Names are not compared with a list of known ones; a new option needs an entry in `flags` only if
// it takes no value. A repeated option keeps its last value. After a false return *out may hold
// the pairs read so far.
bool parseOptions(const QStringList &args, const QStringList &flags, Options *out, QString *problem)
{
    for (int i = 0; i < args.size(); ++i) {
        if (!args[i].startsWith(u"--")) {
            *problem = QStringLiteral("unexpected argument %1").arg(args[i]);
            return false;
        }
        const QString name = args[i].mid(2);
        if (flags.contains(name)) {
            out->values[name] = QStringLiteral("1");
        } else if (i + 1 < args.size()) {
            // The increment consumes the value, so the loop goes on with the next option: "--id 7
            // --json", with json a flag, stores id=7 and json=1.
            out->values[name] = args[++i];
        } else {
            *problem = QStringLiteral("%1 needs a value").arg(args[i]);
            return false;
        }
    }
    // A deployment names its database in its configuration file (/etc/divrin/divrin-server.conf).
    if (!out->has("db") && out->has("config")) {
        // An explicit --db wins. An empty setting is not stored, so has("db") stays false and
        // run() can still ask for the option.
        const QString configured = loadServerConfig(out->value("config")).database;
        if (!configured.isEmpty())
            out->values[QStringLiteral("db")] = configured;
    }
    return true;
}

QString configPath(const Options &o)
{
    return o.has("config") ? o.value("config") : defaultConfigPath(o.value("db"));
}

int usage(const QString &problem)
{
    // The temporary byte array lives until the end of the full expression, so its pointer is valid
    // throughout the call.
    std::fprintf(stderr, "divrin-server: %s\n%s", problem.toLocal8Bit().constData(), kUsage);
    return 2;
}

int failure(const QString &text)
{
    std::fprintf(stderr, "divrin-server: %s\n", text.toLocal8Bit().constData());
    return 1;
}

void print(const QString &text)
{
    // Written with fputs since the text is data, not a format: a percent sign in a name comes out
    // unchanged.
    std::fputs(text.toLocal8Bit().constData(), stdout);
}

std::unique_ptr<Store> openStore(const Options &o)
{
    // The schema step runs on each call, so even a command that only lists may alter an older
    // database. Commands that must leave the schema alone open the factory's store directly.
    std::unique_ptr<Store> store = storeFactory(o.value("db"))->open();
    prepareSchema(*store, o.value("db"));
    return store;
}

} // namespace divrin::server::cli
