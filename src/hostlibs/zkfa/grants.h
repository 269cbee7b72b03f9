#pragma once

// Rights of the logged-in operator and run-time look-up of host library procedures, at global
// scope like the host library's routines.

#include <QString>

class QWidget;

// The operator's rights mask for a window ("Host_FormGrant"); the form name is the window's
// objectName, else its class name. 0 on any failure (no rights).
int GetFormGrantFunc(const QWidget *window);
int GetFormGrantFunc(const QString &formName);

// dlopen + dlsym. A Windows name such as "zkCommon.dll" maps to libzkCommon.so in the host's
// library folder (the folder of libzkfaLib.so); other names are tried as given. Null when the
// library or the procedure is missing. Libraries stay loaded for the life of the process.
void *GetLibProcAddress(const QString &libraryName, const QString &procedureName);

template<typename Proc>
Proc GetLibProcAddressAs(const QString &libraryName, const QString &procedureName)
{
    return reinterpret_cast<Proc>(GetLibProcAddress(libraryName, procedureName));
}
