#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "xmlscanner.h"

namespace zkcommon {

class TextBudget;
class ZipArchive;

// The shared string table, streamed: rich-text runs are joined, phonetic guides left out.
std::optional<std::vector<QString>> readSharedStrings(ZipArchive &archive, const QString &part,
                                                      TextBudget &budget, QString *error,
                                                      XmlReading reading = XmlReading::Scanner);

} // namespace zkcommon
