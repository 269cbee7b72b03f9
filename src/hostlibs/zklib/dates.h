#pragma once

// Date routines of the host library (OLE dates: days since 30 December 1899), at global scope.

#include <QString>

#include "data/variant.h"

using TDateTime = double;

// Null/Empty and what is no date give 0; texts go through zkStrToDateTime.
TDateTime zkVarToDateTime(const data::Variant &value);
// Accepts eight digits yyyymmdd, yyyy-mm-dd, yyyy/m/d, yyyy.m.d (with an optional time
// hh:mm[:ss]), and the short date format; anything else gives defaultDate.
TDateTime zkStrToDateTime(const QString &text, TDateTime defaultDate);
// Eight digits yyyymmdd; the zero date gives "18991230".
QString zkDateToStr(TDateTime date);
// "hh:mm:ss".
QString zkTimeToStr(TDateTime time);
