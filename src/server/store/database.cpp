/*
 * Decides from the form of the name whether a database is PostgreSQL or a SQLite file, and builds
 * the matching store factory. An opened store is checked by its schema version: 0 and versions
 * above kSchemaVersion end in a StoreError. Older versions pass the check, and prepareSchema then
 * upgrades them.
 */
#include "database.h"

#include "pgconnection.h"
#include "pgstore.h"
#include "sqlitestore.h"
#include "storeerror.h"

namespace divrin::server {

bool isPostgresUrl(const QString &database)
{
    return database.startsWith(u"postgresql://") || database.startsWith(u"postgres://");
}

std::unique_ptr<StoreFactory> storeFactory(const QString &database, int busyTimeoutMs, bool create)
{
    if (isPostgresUrl(database))
        return std::make_unique<PgStoreFactory>(database, busyTimeoutMs);
    return std::make_unique<SqliteStoreFactory>(database, busyTimeoutMs, create);
}

QString databaseName(const QString &database)
{
    return isPostgresUrl(database) ? redactedUrl(database) : database;
}

void requireKnownSchema(Store &store, const QString &database)
{
    const int version = store.schemaVersion();
    const std::string name = databaseName(database).toStdString();
    if (version == 0)
        throw StoreError("database " + name + " has no settings schema; run divrin-server init first");
    if (version > kSchemaVersion)
        throw StoreError("database " + name + " has schema version " + std::to_string(version)
                         + ", newer than the version " + std::to_string(kSchemaVersion)
                         + " this divrin-server knows; use a newer divrin-server");
}

void prepareSchema(Store &store, const QString &database)
{
    // The check comes first, so that upgradeSchema runs neither on a database without a schema nor
    // on a newer one.
    requireKnownSchema(store, database);
    store.upgradeSchema();
}

} // namespace divrin::server
