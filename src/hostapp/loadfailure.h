#pragma once

// Why a library cannot be loaded, in the operator's words: no library at all, damaged, built
// for another system. The loader's own text ("invalid ELF header", "undefined symbol") goes
// after the reason as the detail. A library cut short is told before dlopen sees it: the
// loader faults (SIGBUS) on segments that lie past the end of the file.

#include <QString>

namespace fundhost {

// Empty unless the file is a library of this system cut short (its headers or segments past
// the end of the file), which dlopen must not be given; else that reason.
QString truncatedLibraryReason(const QString &path);

// The cause of a failed dlopen of path, from the file's header and the loader's text.
QString loadFailureReason(const QString &path, const QString &loaderText);

} // namespace fundhost
