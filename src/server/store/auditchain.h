#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

namespace divrin::server {

class Store;
struct AuditEntry;
struct LoginEvent;

// The audit is a chain per table: each row carries (vc_digest) the SHA-256 over the previous
// row's digest and the digest of its own values, written in the transaction that writes the
// row; the table audit_chain keeps each chain's last digest and its length. A row edited,
// deleted or inserted afterwards breaks the chain at that row or the one after it.

// A chained table and the columns its rows' digests cover, in order.
struct ChainedTable
{
    const char *name;
    std::vector<const char *> columns;
};
const std::vector<ChainedTable> &chainedTables();

// A row's values as Store::readTable gives them (nullopt for NULL).
using ChainValues = std::vector<std::optional<QByteArray>>;
// The values an audit_log or login_audit row's digest covers, in their columns' order and as
// Store::readTable gives them back: both stores chain these, so that a copy keeps every digest.
ChainValues chainValues(const AuditEntry &entry);
ChainValues chainValues(const LoginEvent &event);
// SHA-256 (32 bytes) of the values, each told apart from the next and NULL from empty.
QByteArray valuesDigest(const ChainValues &values);
// The chain's digest (64 hex digits) after `previous` (hex; empty before the first row).
QByteArray nextDigest(const QByteArray &previous, const QByteArray &valuesDigest);

// What audit_chain says of one chain.
struct ChainHead
{
    QString table;
    QByteArray digest;        // hex; empty for a chain without rows
    std::int64_t rows = 0;
};
std::vector<ChainHead> chainHeads(Store &store);

// Follows every chain from its first row: the first row where each breaks ("audit_log row 17:
// …"), and a chain shorter or longer than its head says. Inside the caller's transaction.
std::vector<QString> auditChainProblems(Store &store);

} // namespace divrin::server
