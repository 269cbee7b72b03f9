/*
 * Opens workbooks as read-only zip archives through libzip and hands out their parts as
 * decompressing streams. ZipArchive::open finds a part, checks the sizes in its directory entry
 * and only then opens it, passing the stated size to the ZipEntry. ZipEntry::read counts that size
 * down and treats bytes beyond it as damage. readAll is built on both and adds a limit of the
 * caller's. Failures come back as a null, empty or negative result with a text for the operator.
 */
#include "ziparchive.h"

#include <algorithm>

#include <QFile>

#include <zip.h>

namespace zkcommon {

namespace {

// libzip's errors in the operator's language; libzip's own texts are English.
QString zipErrorText(int code)
{
    switch (code) {
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL:
    case ZIP_ER_READ: return QStringLiteral("读取文件出错");
    case ZIP_ER_OPEN: return QStringLiteral("无法打开文件");
    case ZIP_ER_CRC: return QStringLiteral("数据校验和不符");
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA: return QStringLiteral("压缩数据已损坏");
    case ZIP_ER_MEMORY: return QStringLiteral("内存不足");
    case ZIP_ER_COMPNOTSUPP: return QStringLiteral("不支持的压缩方式");
    case ZIP_ER_EOF: return QStringLiteral("文件意外结束");
    case ZIP_ER_NOZIP: return QStringLiteral("不是 zip 压缩包");
    case ZIP_ER_INCONS: return QStringLiteral("压缩包的目录前后不一致");
    case ZIP_ER_MULTIDISK: return QStringLiteral("分卷压缩包");
    case ZIP_ER_EXISTS: return QStringLiteral("压缩包中有重名的部件");
    case ZIP_ER_ENCRNOTSUPP: return QStringLiteral("不支持的加密方式");
    default: return QStringLiteral("压缩包错误 %1").arg(code);
    }
}

QString openErrorText(int code)
{
    // Codes with a message of their own are picked out here, and the rest count as a damaged
    // workbook with zipErrorText as the detail: ZIP_ER_CRC gives the damage text with the checksum
    // message in brackets.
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

// An entry's size as the central directory gives it is believed only within these: no part of
// a workbook is near 4 GiB, and deflate cannot pack more than 1,032 bytes into one.
constexpr zip_uint64_t kMaxEntryBytes = 4ull * 1024 * 1024 * 1024;
// Set a little above deflate's limit of 1,032, so that an honest entry at the limit still passes.
constexpr zip_uint64_t kMaxRatio = 1100;

} // namespace

// Takes over the handle, which must not be null; the destructor discards it.
ZipArchive::ZipArchive(zip *archive) : m_zip(archive) {}

ZipArchive::~ZipArchive()
{
    // Read-only: discarding writes nothing back to the file.
    zip_discard(m_zip);
}

std::unique_ptr<ZipArchive> ZipArchive::openFile(const QString &path, QString *error, bool *notZip)
{
    int code = 0;
    zip *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive) {
        // Written on failure alone, so a caller must not read it after a successful open unless it
        // set the flag itself.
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
    // The 0 tells libzip not to free the buffer. The source reads the caller's bytes in place,
    // hence the rule that they outlive the archive.
    zip_source_t *source = zip_source_buffer_create(data.constData(), zip_uint64_t(data.size()), 0, &zerr);
    zip *archive = source ? zip_open_from_source(source, ZIP_RDONLY, &zerr) : nullptr;
    if (!archive) {
        const int code = zip_error_code_zip(&zerr);
        // An opened archive owns its source, but after a failed open it is still ours to free.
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
    const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0) {
        if (error)
            *error = QStringLiteral("工作簿已损坏（缺少部件 %1）").arg(name);
        return nullptr;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    // Both sizes must be present, since the checks below and the ZipEntry's countdown rest on
    // them.
    if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)
        || !(stat.valid & ZIP_STAT_COMP_SIZE)) {
        if (error)
            *error = QStringLiteral("工作簿已损坏（%1：无法读取部件的目录项）").arg(name);
        return nullptr;
    }
    if (stat.size > kMaxEntryBytes) {
        if (error)
            *error = QStringLiteral("工作簿部件 %1 过大，无法读取").arg(name);
        return nullptr;
    }
    // Entries up to 1 MiB skip the ratio test. Above that, 2 MiB packed into 1,024 bytes gives
    // 2,048 and is refused, while 2,048 bytes gives 1,024 and passes. The maximum with 1 avoids
    // dividing by a zero packed size.
    if (stat.size > 1024 * 1024 && stat.size / std::max<zip_uint64_t>(stat.comp_size, 1) > kMaxRatio) {
        if (error)
            *error = QStringLiteral("工作簿已损坏（%1：压缩比不可信）").arg(name);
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
    // The size fits a qint64 because of the 4 GiB check above. The entry reads through this
    // archive, so use it while the archive exists.
    return std::unique_ptr<ZipEntry>(new ZipEntry(file, name, qint64(stat.size)));
}

std::optional<QByteArray> ZipArchive::readAll(const QString &name, qint64 maxBytes, QString *error)
{
    auto entry = open(name, error);
    if (!entry)
        return std::nullopt;
    QByteArray data;
    constexpr qint64 chunk = 64 * 1024;
    for (;;) {
        // Tested before each further read, so the data overshoots the limit by one chunk at most.
        // With a limit of 100,000, two full chunks make 131,072 and are refused; exactly 100,000
        // would pass.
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
        // Cuts off the unused tail, as a read may return less than a chunk, and at the end
        // nothing.
        data.resize(old + n);
        if (n == 0)
            break;
    }
    return data;
}

ZipEntry::ZipEntry(zip_file *file, const QString &name, qint64 size) : m_file(file), m_name(name), m_left(size) {}

ZipEntry::~ZipEntry()
{
    zip_fclose(m_file);
}

qint64 ZipEntry::read(char *buffer, qint64 size)
{
    // One byte more than is left shows an entry that runs on past its size.
    const qint64 n = zip_fread(m_file, buffer, zip_uint64_t(std::min(size, m_left + 1)));
    // With 10 bytes left and a large buffer, 11 are asked for; getting all 11 proves the overrun.
    // With none left, one byte is still asked for, and a result of 0 is the normal end.
    if (n > m_left) {
        m_overrun = true;
        return -1;
    }
    if (n > 0)
        m_left -= n;
    return n;
}

QString ZipEntry::errorString() const
{
    // An overrun is found here and not by libzip, so it has to be tested before libzip's error is
    // asked for.
    if (m_overrun)
        return QStringLiteral("工作簿已损坏（%1：部件比目录所记的长）").arg(m_name);
    const int code = zip_error_code_zip(zip_file_get_error(m_file));
    return QStringLiteral("工作簿已损坏（%1：%2）").arg(m_name, zipErrorText(code));
}

} // namespace zkcommon
