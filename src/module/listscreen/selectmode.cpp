/*
 * Keeps one boolean in the operator's settings file, read and written under the same section and
 * key, so that the next screen finds what the last one stored.
 */
#include "listscreen/selectmode.h"

#include "data/variant.h"
#include "zklib/inifile.h"

namespace {

constexpr const char *kIniSection = "DivrinIni";
constexpr const char *kIniKey = "SelectOption";

} // namespace

std::optional<bool> storedSingleSelect()
{
    bool single = true;
    if (!ReadIniValue(IniFilename(), kIniSection, kIniKey, single))
        return std::nullopt;
    return single;
}

void storeSingleSelect(bool single)
{
    WriteIniValue(IniFilename(), kIniSection, kIniKey, data::Variant(single));
}
