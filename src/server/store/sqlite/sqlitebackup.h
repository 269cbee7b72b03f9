#pragma once

#include <QString>

namespace divrin::server {

// Copies a SQLite database with SQLite's online backup, in one read transaction: a consistent
// picture of the moment the copy began, while servers go on writing (WAL). The copy is written
// beside `target` under a temporary name, readable by its owner only, checked for integrity and
// then renamed into place, so that a failed backup leaves nothing behind. An existing `target`
// is refused and kept. Throws StoreError.
void backupSqlite(const QString &source, const QString &target);

} // namespace divrin::server
