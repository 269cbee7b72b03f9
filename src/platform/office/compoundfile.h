#pragma once

// Compound file (OLE2 structured storage) reading and writing, as far as workbooks need it:
// streams directly under the root storage.

#include <memory>
#include <utility>

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include "office_global.h"

namespace office {

class ZKOFFICE_EXPORT CompoundFileReader
{
public:
    CompoundFileReader();
    ~CompoundFileReader();

    static bool hasSignature(QByteArrayView file);

    // The reader keeps pointers into file: the bytes must outlive it.
    bool open(QByteArrayView file, QString *error);
    QStringList streamNames() const;
    bool hasStream(const QString &name) const;
    // A stream's bytes: a view into the file when its sectors follow each other, else a copy
    // made in storage. Names compare case-insensitively, as the format asks.
    bool stream(const QString &name, QByteArrayView *out, QByteArray *storage, QString *error) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// A compound file of 512-byte sectors holding the streams under its root, in order; streams
// below 4096 bytes go to the mini stream as the format requires.
ZKOFFICE_EXPORT QByteArray buildCompoundFile(const QList<std::pair<QString, QByteArray>> &streams);

} // namespace office
