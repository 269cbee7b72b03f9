#pragma once

#include <optional>

#include <QString>

// The other readers of the same files, each timed over a full read of the first sheet.
// nullopt when the reader is not installed (or fails on the file), so that it is skipped.
namespace peers {

std::optional<double> openpyxlSeconds(const QString &xlsx, qint64 *cells);
std::optional<double> xlsx2csvSeconds(const QString &xlsx, qint64 *bytes);
std::optional<double> xlrdSeconds(const QString &xls, qint64 *cells);
std::optional<double> freexlSeconds(const QString &xls, qint64 *cells);

} // namespace peers
