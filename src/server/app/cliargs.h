#pragma once

// What every command of divrin-server shares: its options, its messages and its database.
#include <map>
#include <memory>
#include <optional>

#include <QString>
#include <QStringList>

namespace divrin::server {
class Store;
}

namespace divrin::server::cli {

struct Options
{
    std::map<QString, QString> values;
    bool has(const char *name) const { return values.count(QString::fromLatin1(name)) != 0; }
    QString value(const char *name) const
    {
        const auto it = values.find(QString::fromLatin1(name));
        return it == values.end() ? QString() : it->second;
    }
    // A whole number above 0, nullopt when the option is missing or of another form.
    std::optional<int> positive(const char *name) const;
};

// --name value pairs; the names in `flags` take no value. --db may come from --config's
// Server/Database.
bool parseOptions(const QStringList &args, const QStringList &flags, Options *out, QString *problem);

// --config, else the configuration beside the database.
QString configPath(const Options &o);

// The problem and the usage text on standard error; gives the exit code 2.
int usage(const QString &problem);
// The text on standard error; gives the exit code 1.
int failure(const QString &text);
// Text on standard output, in the terminal's encoding.
void print(const QString &text);

// The database of --db, its schema brought up to date. Throws StoreError.
std::unique_ptr<Store> openStore(const Options &o);

} // namespace divrin::server::cli
