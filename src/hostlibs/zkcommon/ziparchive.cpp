/*
 * Wraps libzip for reading: an archive is opened from a file or from memory, entries are found by
 * name without regard to case, and their data is unpacked piece by piece. ZipArchive and ZipEntry
 * each own one libzip handle and release it in the destructor; an entry reads through its archive,
 * so it must not be used after the archive is gone. Failures become messages for the user, with an
 * optional flag for input that is no zip at all.
 */
#include "ziparchive.h"

#include <QFile>

#include <zip.h>

namespace zkcommon {

namespace {

QString zipErrorText(int code)
{
    // The message belongs to the error object, so it is copied into a QString before
    // zip_error_fini.
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

QString openErrorText(int code)
{
    switch (code) {
    case ZIP_ER_NOENT:
        return QStringLiteral("文件不存在");
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
        return QStringLiteral("无法读取文件（%1）").arg(zipErrorText(code));
    case ZIP_ER_NOZIP:
        return QStringLiteral("文件不是 Excel 工作簿");
    default:
        return QStringLiteral("工作簿已损坏（%1）").arg(zipErrorText(code));
    }
}

} // namespace

ZipArchive::ZipArchive(zip *archive) : m_zip(archive) {}

ZipArchive::~ZipArchive()
{
    // Read-only: discarding writes nothing back to the file.
    zip_discard(m_zip);
}

std::unique_ptr<ZipArchive> ZipArchive::openFile(const QString &path, QString *error, bool *notZip)
{
    int code = 0;
    // ZIP_CHECKCONS asks libzip for extra consistency checks, so some damaged archives fail here
    // rather than at a later read.
    zip *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive) {
        // notZip is written only on failure, so the caller has to give it a starting value.
        if (notZip)
            *notZip = code == ZIP_ER_NOZIP;
        if (error)
            *error = openErrorText(code);
        return nullptr;
    }
    return std::unique_ptr<ZipArchive>(new ZipArchive(archive));
}

std::unique_ptr<ZipArchive> ZipArchive::openBuffer(const QByteArray &data, QString *error, bool *notZip)
{
    zip_error_t zerr;
    zip_error_init(&zerr);
    // The 0 leaves the bytes with the caller: libzip neither copies nor frees them, so data must
    // stay alive and unchanged as long as the archive is in use.
    zip_source_t *source = zip_source_buffer_create(data.constData(), zip_uint64_t(data.size()), 0, &zerr);
    zip *archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zerr) : nullptr;
    if (!archive) {
        // The archive takes over the source only when opening succeeds; after a failure it still
        // has to be freed here. The code is read before zerr is cleared.
        const int code = zip_error_code_zip(&zerr);
        if (source)
            zip_source_free(source);
        zip_error_fini(&zerr);
        if (notZip)
            *notZip = code == ZIP_ER_NOZIP;
        if (error)
            *error = openErrorText(code);
        return nullptr;
    }
    zip_error_fini(&zerr);
    return std::unique_ptr<ZipArchive>(new ZipArchive(archive));
}

bool ZipArchive::contains(const QString &name) const
{
    return zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
}

std::unique_ptr<ZipEntry> ZipArchive::open(const QString &name, QString *error)
{
    // Uses the same flag as contains, so a name found there can also be located here.
    const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0) {
        if (error)
            *error = QStringLiteral("工作簿已损坏（缺少部件 %1）").arg(name);
        return nullptr;
    }
    zip_file *file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!file) {
        const int code = zip_error_code_zip(zip_get_error(m_zip));
        if (error) {
            if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP)
                *error = QStringLiteral("工作簿已加密，无法读取");
            else
                *error = QStringLiteral("工作簿已损坏（%1：%2）").arg(name, zipErrorText(code));
        }
        return nullptr;
    }
    return std::unique_ptr<ZipEntry>(new ZipEntry(file, name));
}

std::optional<QByteArray> ZipArchive::readAll(const QString &name, qint64 maxBytes, QString *error)
{
    auto entry = open(name, error);
    if (!entry)
        return std::nullopt;
    QByteArray data;
    constexpr qint64 chunk = 64 * 1024;
    for (;;) {
        // Counts unpacked bytes, not the size the archive declares. With a limit of 100 KB, two
        // full chunks of 64 KB make 128 KB and the part is refused; a part of exactly maxBytes
        // passes.
        if (data.size() > maxBytes) {
            if (error)
                *error = QStringLiteral("工作簿部件 %1 过大，无法读取").arg(name);
            return std::nullopt;
        }
        const qsizetype old = data.size();
        data.resize(old + chunk);
        const qint64 n = entry->read(data.data() + old, chunk);
        if (n < 0) {
            if (error)
                *error = entry->errorString();
            return std::nullopt;
        }
        // Cuts off what the read did not fill. A short read is not the end, only 0 is. An empty
        // entry gives an empty array, not nullopt.
        data.resize(old + n);
        if (n == 0)
            break;
    }
    return data;
}

ZipEntry::ZipEntry(zip_file *file, const QString &name) : m_file(file), m_name(name) {}

ZipEntry::~ZipEntry()
{
    zip_fclose(m_file);
}

qint64 ZipEntry::read(char *buffer, qint64 size)
{
    // Gives the number of bytes read, 0 at the end and -1 on error, after which errorString has
    // the reason.
    return zip_fread(m_file, buffer, zip_uint64_t(size));
}

QString ZipEntry::errorString() const
{
    const int code = zip_error_code_zip(zip_file_get_error(m_file));
    return QStringLiteral("工作簿已损坏（%1：%2）").arg(m_name, zipErrorText(code));
}

} // namespace zkcommon
