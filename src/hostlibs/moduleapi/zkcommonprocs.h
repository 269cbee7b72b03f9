#pragma once

// The procedures of the host's common library "zkCommon.dll" (libzkCommon.so), reached at
// run time with GetLibProcAddress. C linkage in the library.

#include <memory>

#include <QString>
#include <QStringList>

#include "data/recordset.h"

// Fills the two lists with the dictionary's values and texts; returns the number of entries.
using TFillDictionaryToItems = int (*)(const char *dictName /*UTF-8*/, QStringList *values,
                                       QStringList *texts);
// Reads a workbook with a query; 1 on success with *recordset filled, else *error.
using TReadExcelFile = unsigned char (*)(const char *query, const char *fileName /*UTF-8*/,
                                         unsigned char flag,
                                         std::shared_ptr<data::Recordset> *recordset,
                                         QString *error);

inline constexpr const char *kZkCommonLibrary = "zkCommon.dll";
