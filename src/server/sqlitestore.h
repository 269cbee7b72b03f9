#pragma once

#include <memory>

#include <QString>

#include "store.h"

namespace divrin::server {

// Opens connections to one SQLite file (WAL, busy timeout). Several servers may share it.
class SqliteStoreFactory final : public StoreFactory
{
public:
    explicit SqliteStoreFactory(QString path, int busyTimeoutMs = 10000);
    std::unique_ptr<Store> open() override;

private:
    QString m_path;
    int m_busyTimeoutMs;
};

} // namespace divrin::server
