#pragma once

#include <string>

#include "data/variant.h"

namespace xlsdump {

// Appends one field as "type:value" in UTF-8: null:, num:4 / num:4.5 (shortest decimal form),
// text: with tabs and line breaks as \t, \n and \r, date:yyyy-mm-dd or yyyy-mm-ddThh:mm:ss,
// bool:true/false. A date outside the years 1 to 9999 prints its OLE day number.
void appendField(std::string &out, const data::Variant &value);

} // namespace xlsdump
