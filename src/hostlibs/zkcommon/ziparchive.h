#pragma once

#include <memory>
#include <optional>

#include <QByteArray>
#include <QString>

struct zip;
struct zip_file;

namespace zkcommon {

class ZipEntry;

// A zip archive opened read-only (the file is never changed), from a file or from memory.
// Part names are looked up without regard to letter case, as OOXML part names compare; of two
// entries with one name the first is read. Entries are found and sized by the central
// directory, as Excel and LibreOffice find them, whatever the local headers say.
class ZipArchive
{
public:
    // nullptr with *error set: "no zip", damaged, unreadable. *notZip tells the first case.
    static std::unique_ptr<ZipArchive> openFile(const QString &path, QString *error,
                                                bool *notZip = nullptr);
    // The data must outlive the archive.
    static std::unique_ptr<ZipArchive> openBuffer(const QByteArray &data, QString *error,
                                                  bool *notZip = nullptr);
    ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    bool contains(const QString &name) const;
    // nullptr with *error set when the entry is missing, encrypted or cannot be opened.
    std::unique_ptr<ZipEntry> open(const QString &name, QString *error);
    // The whole entry, refused when it holds more than maxBytes (whatever its header says).
    std::optional<QByteArray> readAll(const QString &name, qint64 maxBytes, QString *error);

private:
    explicit ZipArchive(zip *archive);
    zip *m_zip;
};

// One entry being decompressed; read() gives at most size bytes, 0 at the end, -1 on damage
// (an entry that runs on past its size is damage).
class ZipEntry
{
public:
    ~ZipEntry();
    ZipEntry(const ZipEntry &) = delete;
    ZipEntry &operator=(const ZipEntry &) = delete;

    qint64 read(char *buffer, qint64 size);
    QString errorString() const;

private:
    friend class ZipArchive;
    ZipEntry(zip_file *file, const QString &name, qint64 size);
    zip_file *m_file;
    QString m_name;
    qint64 m_left;
    bool m_overrun = false;
};

} // namespace zkcommon
