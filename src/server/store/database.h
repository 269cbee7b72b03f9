#pragma once

#include <memory>

#include <QString>

namespace divrin::server {

class Store;
class StoreFactory;

// What --db names: a SQLite file by its path, or a PostgreSQL database by a postgresql:// (or
// postgres://) URL.
bool isPostgresUrl(const QString &database);

// The factory for the database. create: a SQLite file that does not exist is made (a
// PostgreSQL database must exist; init only fills it). busyTimeoutMs bounds waits for locks.
std::unique_ptr<StoreFactory> storeFactory(const QString &database, int busyTimeoutMs = 10000, bool create = false);

// Throws StoreError when the database has no settings schema or a newer one than this
// program knows (Store::schemaVersion against kSchemaVersion). database: for the message.
void requireKnownSchema(Store &store, const QString &database);
// requireKnownSchema, then an older schema is brought up to date (Store::upgradeSchema).
void prepareSchema(Store &store, const QString &database);

// The database as messages name it: the path, or the URL without its password.
QString databaseName(const QString &database);

} // namespace divrin::server
