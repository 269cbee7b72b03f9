#pragma once

#include <QString>

#include "data/variant.h"

namespace xlsdump {

// One field as "type:value": null:, num:4 / num:4.5 (shortest decimal form), text: with tabs
// and line breaks as \t, \n and \r, date:yyyy-mm-dd or yyyy-mm-ddThh:mm:ss, bool:true/false.
QString formatField(const data::Variant &value);

} // namespace xlsdump
