#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include <QByteArray>
#include <QString>

namespace divrin::server {

struct TableCopy
{
    QString name;
    std::int64_t sourceRows = 0;
    std::int64_t targetRows = 0;
    QByteArray sourceDigest;    // SHA-256, in hex, of the table's rows whatever their order
    QByteArray targetDigest;
    bool matches() const { return sourceRows == targetRows && sourceDigest == targetDigest; }
};

struct CopyReport
{
    std::vector<TableCopy> tables;
    std::map<QString, std::int64_t> counters;   // as Store::counters gives them
    QString error;              // empty when the copy was committed
};

// Copies a whole deployment (every table, the audit and the record numbers included) from one
// database to another, SQLite or PostgreSQL either way (see Server::open for the forms). The
// target must be a new file or a database without a schema; it is written in one transaction
// that is committed only when every table has the same row count and digest on both sides.
// The source is read in one snapshot and left unchanged.
CopyReport copyDeployment(const QString &from, const QString &to);

} // namespace divrin::server
