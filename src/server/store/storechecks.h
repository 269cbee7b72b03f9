#pragma once

#include <cstdint>
#include <vector>

#include <QString>

namespace divrin::server {

// A rule of the data that every store keeps, as a query that counts the rows breaking it.
// The queries are plain SQL of both SQLite and PostgreSQL, without parameters.
struct ConsistencyRule
{
    const char *problem;    // what a breaking row is
    const char *countSql;   // SELECT COUNT(*) of the breaking rows
};

const std::vector<ConsistencyRule> &consistencyRules();

// The text a check reports for `count` rows breaking the rule.
QString consistencyProblem(const ConsistencyRule &rule, std::int64_t count);

} // namespace divrin::server
