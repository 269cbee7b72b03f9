#pragma once

// File dialog filters written as the host's dialogs take them ("Text|*.a;*.b|Text2|*.c"),
// turned into Qt's form ("Text (*.a *.b);;Text2 (*.c)").

#include <QString>

namespace zkimport {

QString qtDialogFilter(const QString &filter);

} // namespace zkimport
