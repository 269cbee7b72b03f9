#pragma once

// BIFF5 and older workbooks, which our reader leaves to FreeXL.

#include <QString>
#include <QStringList>

#include "workbookcells.h"

namespace office::freexl {

bool sheetNames(const QString &path, QStringList *names, QString *error);
bool read(const QString &path, const QString &sheetName, const SheetRange &range, CellSink &sink,
          QString *error);

} // namespace office::freexl
