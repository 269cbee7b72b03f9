#pragma once

#include <memory>

#include <QString>

#include "store.h"

namespace divrin::server {

// Opens connections to one SQLite file (WAL, busy timeout). Several servers may share it.
// Only a factory made with `create` makes a missing file; the others fail on it.
class SqliteStoreFactory final : public StoreFactory
{
public:
    explicit SqliteStoreFactory(QString path, int busyTimeoutMs = 10000, bool create = false);
    std::unique_ptr<Store> open() override;

private:
    QString m_path;
    int m_busyTimeoutMs;
    bool m_create;
};

} // namespace divrin::server
