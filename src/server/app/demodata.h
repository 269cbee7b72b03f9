#pragma once

#include <utility>
#include <vector>

#include <QString>

namespace divrin::server {

struct InitOptions
{
    bool demo = false;
    int demoRows = 0;            // extra committed settings for benchmarks, spread over books and securities
    int demoBook = 0;            // 1..5: those settings all in this book instead
    QString paramCipherKey;      // generated when empty and the demo needs one
    QString password;            // every demo operator's password; empty: the operator's ID as text
};

struct InitResult
{
    QString paramCipherKey;
    std::vector<std::pair<int, QString>> passwords;   // operator ID, password given
};

// Creates the schema, in one transaction, in a new database file or an empty PostgreSQL
// database (a postgresql:// URL) and, with demo set, the demo data: five account books, three
// operators, the dictionaries, about forty securities, settings in every change state and the
// review parameter "1" enciphered in mode 2. Throws StoreError when the file exists or the
// database holds a schema already, leaving it untouched.
InitResult initDatabase(const QString &database, const InitOptions &options);

// initDatabase with the demo data, then the key into the server's configuration file beside
// the database and into the host's configuration file. Gives an error text, empty on success.
QString initDemoDeployment(const QString &dbPath, const InitOptions &options, const QString &serverConfigPath,
                           InitResult *result);

} // namespace divrin::server
