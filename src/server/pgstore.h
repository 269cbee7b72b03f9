#pragma once

#include <memory>

#include <QString>

#include "store.h"

namespace divrin::server {

// Opens connections to one PostgreSQL database (a postgresql:// URL or a libpq connection
// string). Write transactions are serializable: when two servers change the same settings at
// once, the database undoes one of them (StoreError::conflict) and the caller runs it again.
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
