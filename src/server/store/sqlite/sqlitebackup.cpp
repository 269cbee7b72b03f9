/*
 * Makes a one-file copy of a live SQLite database under a temporary name and puts it into place
 * only once it has passed its checks. Control runs from the tests on source and target through the
 * page copy, the switch of journal mode and the integrity check to the final link. Each connection
 * is owned by a smart pointer, and when copying or checking fails, the half-made file is removed
 * before the error goes on.
 */
#include "sqlitebackup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include <QFileInfo>

#include <sqlite3.h>

#include "storeerror.h"

namespace divrin::server {

namespace {

struct Closer
{
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
using Connection = std::unique_ptr<sqlite3, Closer>;

Connection open(const std::string &path, int flags)
{
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    // SQLite can hand out a handle even when opening fails, so it is owned before rc is looked at,
    // and closed on the throw.
    Connection connection(db);
    if (rc != SQLITE_OK)
        throw StoreError("cannot open database " + path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    sqlite3_busy_timeout(db, 10000);
    return connection;
}

void copy(sqlite3 *from, sqlite3 *to)
{
    sqlite3_backup *backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup)
        throw StoreError(std::string("backup: ") + sqlite3_errmsg(to));
    // All pages in one step: one read transaction, so the copy is one moment of the source.
    const int stepped = sqlite3_backup_step(backup, -1);
    // Finishing is due after a failed step too, as it frees the backup object; only then are the
    // two results looked at.
    const int finished = sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE)
        throw StoreError(std::string("backup: ") + sqlite3_errstr(stepped));
    if (finished != SQLITE_OK)
        throw StoreError(std::string("backup: ") + sqlite3_errmsg(to));
}

void checkIntegrity(sqlite3 *db)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) != SQLITE_OK)
        throw StoreError(std::string("integrity check: ") + sqlite3_errmsg(db));
    std::string first;
    // A sound file gives the single row ok; a damaged one gives a first row that tells the damage,
    // which goes into the error.
    if (sqlite3_step(stmt) == SQLITE_ROW)
        first = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    if (first != "ok")
        throw StoreError("the copy fails the integrity check: " + first);
}

bool hasSettingsSchema(sqlite3 *db)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'divrin_set'", -1,
                           &stmt, nullptr) != SQLITE_OK)
        throw StoreError(std::string("cannot read database: ") + sqlite3_errmsg(db));
    const bool found = sqlite3_step(stmt) == SQLITE_ROW;
    sqlite3_finalize(stmt);
    return found;
}

} // namespace

void backupSqlite(const QString &source, const QString &target)
{
    const std::string from = QFileInfo(source).absoluteFilePath().toStdString();
    const std::string to = QFileInfo(target).absoluteFilePath().toStdString();
    if (QFileInfo::exists(target))
        throw StoreError(to + " already exists; nothing was written");
    if (!QFileInfo(source).isFile())
        throw StoreError("database " + from + " does not exist");

    // Without the create flag, a source that vanishes after the test above is an error and not a
    // new empty database.
    Connection sourceDb = open(from, SQLITE_OPEN_READWRITE);
    if (!hasSettingsSchema(sourceDb.get()))
        throw StoreError("database " + from + " has no settings schema");

    const std::string partial = to + ".partial";
    // A run that was cut off may have left its file here, and the copy has to start from nothing.
    std::remove(partial.c_str());
    try {
        // The copy holds password and session hashes: private from its creation on.
        const mode_t previous = ::umask(077);
        Connection copyDb;
        try {
            copyDb = open(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        } catch (...) {
            ::umask(previous);
            throw;
        }
        ::umask(previous);
        copy(sourceDb.get(), copyDb.get());
        // One self-contained file: the copy takes the source's WAL mark; opened again it can
        // drop it, so that no write-ahead log is needed beside it.
        copyDb = open(partial, SQLITE_OPEN_READWRITE);
        if (sqlite3_exec(copyDb.get(), "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw StoreError(std::string("backup: ") + sqlite3_errmsg(copyDb.get()));
        checkIntegrity(copyDb.get());
        // Closed before the file gets its final name, so that this connection no longer holds it.
        copyDb.reset();
    } catch (...) {
        // The connection to the copy was closed while the stack unwound, so its files can go now.
        std::remove(partial.c_str());
        std::remove((partial + "-journal").c_str());
        throw;
    }
    // A link refuses a target that appeared meanwhile; file systems without links take a rename.
    const bool linked = ::link(partial.c_str(), to.c_str()) == 0;
    // Kept at once, as the remove below may change errno.
    const int linkError = errno;
    if (linked || linkError == EEXIST) {
        std::remove(partial.c_str());
        if (!linked)
            throw StoreError(to + " already exists; nothing was written");
    } else if (std::rename(partial.c_str(), to.c_str()) != 0) {
        std::remove(partial.c_str());
        throw StoreError("cannot write " + to);
    }
}

} // namespace divrin::server
