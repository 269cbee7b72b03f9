#pragma once

#include <vector>

#include <QString>

namespace divrin::server {

class Store;

// What check --deep adds to the database's own check: every audit chain followed from its first
// row, and every setting's committed and pending values against the after-values of its last
// audit row. The problems name the record or the row; none when all agree. In one read
// transaction of its own.
std::vector<QString> deepProblems(Store &store);

} // namespace divrin::server
