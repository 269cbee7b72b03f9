#pragma once

// The operator's settings file: one file per operator under the XDG config folder,
// <config>/fundhost/users/<userid>.ini (QSettings IniFormat, "section/key").
// At global scope like the host library's routines.

#include <QString>

#include "data/variant.h"

QString IniFilename();

namespace zk {
// The operator whose file IniFilename names; the service library sets it at login.
void setIniOperator(int userId);
int iniOperator();
} // namespace zk

// True when the key exists; value is then filled ("true"/"false" or a number: 0 false).
bool ReadIniValue(const QString &fileName, const QString &section, const QString &key, bool &value);
bool ReadIniValue(const QString &fileName, const QString &section, const QString &key, QString &value);
bool ReadIniValue(const QString &fileName, const QString &section, const QString &key, data::Variant &value);

// Stores the value's text (Booleans as "true"/"false"); false when the file cannot be written.
bool WriteIniValue(const QString &fileName, const QString &section, const QString &key,
                   const data::Variant &value);
