#pragma once

#include <utility>
#include <vector>

#include <QString>

namespace divrin::server {

class Store;

struct InitOptions
{
    bool demo = false;
    int demoRows = 0;            // extra committed settings for benchmarks, spread over books and securities
    int demoBook = 0;            // 1..5: those settings all in this book instead
    QString paramCipherKey;      // generated when empty and the demo needs one
    QString password;            // every demo operator's password; empty: the operator's ID as text
    bool review = true;          // without demo: the review parameter "1" (on) or "0"
};

struct InitResult
{
    QString paramCipherKey;
    std::vector<std::pair<int, QString>> passwords;   // operator ID, password given
};

// The system's code lists that the module's pick lists show: "证券类别" and "交易市场".
void seedCodeLists(Store &store);

// Creates the schema and the code lists, in one transaction, in a new database file or an
// empty PostgreSQL database (a postgresql:// URL). Without demo that is all but the review
// parameter (options.review): operators, books and securities come from the administration
// commands. With demo set, the demo data: five account books, three operators, the
// dictionaries, about forty securities, settings in every change state and the review
// parameter "1" enciphered in mode 2. Throws StoreError when the file exists or the database
// holds a schema already, leaving it untouched.
InitResult initDatabase(const QString &database, const InitOptions &options);

// initDatabase with the demo data, then the key into the server's configuration file beside
// the database and, when deskConfigPath is given, into that desk configuration. Gives an error
// text, empty on success.
QString initDemoDeployment(const QString &dbPath, const InitOptions &options, const QString &serverConfigPath,
                           const QString &deskConfigPath, InitResult *result);

} // namespace divrin::server
