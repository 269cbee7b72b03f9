#pragma once

#include <memory>

#include <QString>

#include "store.h"

namespace divrin::server {

// Opens connections to one PostgreSQL database (a postgresql:// URL or a libpq connection
// string). Any number of servers may share it: a write transaction holds, with the database's
// transaction locks, the records and the books and securities it read for its checks, so that
// two servers changing the same settings take turns (see PgStore in pgstore.cpp). A deadlock
// the database breaks is a StoreError::conflict, which the caller runs again.
class PgStoreFactory final : public StoreFactory
{
public:
    explicit PgStoreFactory(QString url, int lockTimeoutMs = 10000);
    std::unique_ptr<Store> open() override;

private:
    QString m_url;
    int m_lockTimeoutMs;
};

} // namespace divrin::server
