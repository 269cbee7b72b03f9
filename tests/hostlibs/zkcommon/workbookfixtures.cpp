/*
 * Loads the shared library under test, calls its ReadExcelFile, turns the values that come back
 * into comparable text, and builds the zip and xlsx files to feed it. A test takes a list of parts
 * from xlsxParts, may alter it, and has writeZip store it; readExcel then goes through the single
 * ZkCommon instance, and describe() renders the recordset. A FileSnapshot taken before and another
 * after the read show whether the file was touched. Failures to load the library or write a zip
 * are thrown as exceptions.
 */
#include "workbookfixtures.h"

#include <charconv>
#include <cstring>
#include <cmath>
#include <stdexcept>

#include <dlfcn.h>

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <zip.h>

namespace fixtures {

ZkCommon::ZkCommon()
{
    // RTLD_NOW resolves the library's functions at once, so an unresolved one fails here with
    // dlerror's text and not in the middle of a test. RTLD_LOCAL keeps its symbols from serving
    // libraries loaded later.
    handle = dlopen(ZKCOMMON_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw std::runtime_error(dlerror());
    readExcelFile = reinterpret_cast<TReadExcelFile>(dlsym(handle, "ReadExcelFile"));
    fillDictionaryToItems = reinterpret_cast<TFillDictionaryToItems>(dlsym(handle, "FillDictionaryToItems"));
}

ZkCommon::~ZkCommon()
{
    if (handle)
        dlclose(handle);
}

ZkCommon &zkCommon()
{
    // Loaded on the first call and kept until the program exits. If the constructor throws, the
    // next call tries again.
    static ZkCommon library;
    return library;
}

ReadResult readExcel(const QString &query, const QString &path, bool header)
{
    ReadResult result;
    // Filled beforehand so that a test expecting no error text after a success proves that the
    // library cleared it.
    result.error = QStringLiteral("left over");
    result.ok = zkCommon().readExcelFile(query.toUtf8().constData(), path.toUtf8().constData(),
                                         header ? 1 : 0, &result.recordset, &result.error) == 1;
    return result;
}

QString describe(const data::Variant &value)
{
    switch (value.type()) {
    case data::VarType::Empty:
        return QStringLiteral("empty:");
    case data::VarType::Null:
        return QStringLiteral("null:");
    case data::VarType::Int:
        return QStringLiteral("num:%1").arg(value.toInt64());
    case data::VarType::Float: {
        char buffer[64];
        // to_chars gives the shortest digits that read back to the same double, in any locale: 0.1
        // is 0.1 and 1e20 is 1e+20. It writes no terminating null, hence the explicit length.
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, value.toDouble());
        return QStringLiteral("float:") + QString::fromLatin1(buffer, r.ptr - buffer);
    }
    case data::VarType::Text:
        return QStringLiteral("text:") + value.toString();
    case data::VarType::Bool:
        return value.toBool() ? QStringLiteral("bool:true") : QStringLiteral("bool:false");
    case data::VarType::Date: {
        // The whole part is days from 1899-12-30, the rest a fraction of a day: 43466.25 gives
        // 2019-01-01 and 0.25 * 86400 = 21600 seconds, 06:00:00. Rounding absorbs the binary error
        // of the fraction, and midnight is shown as a bare date.
        const double ole = value.toOleDate();
        const double days = std::floor(ole);
        const auto seconds = std::lround((ole - days) * 86400.0);
        const QDate date = QDate(1899, 12, 30).addDays(qint64(days));
        if (seconds == 0)
            return QStringLiteral("date:") + date.toString(Qt::ISODate);
        return QStringLiteral("date:%1T%2").arg(date.toString(Qt::ISODate),
                                                QTime(0, 0).addSecs(int(seconds)).toString(Qt::ISODate));
    }
    default:
        return QStringLiteral("other:") + value.toString();
    }
}

std::vector<QStringList> describe(data::Recordset &recordset)
{
    std::vector<QStringList> rows;
    for (recordset.moveFirst(); !recordset.eof(); recordset.moveNext()) {
        QStringList row;
        for (int f = 0; f < recordset.fieldCount(); ++f)
            row.append(describe(recordset.value(f)));
        rows.push_back(row);
    }
    return rows;
}

namespace {

// What one streamed part needs between calls from libzip. The bytes of buffer from offset on are
// still to be delivered; done means the generator must not be called again.
struct GeneratorState
{
    std::function<bool(std::string &)> generator;
    std::string buffer;
    std::size_t offset = 0;
    bool done = false;
};

zip_int64_t generatorSource(void *user, void *data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto *state = static_cast<GeneratorState *>(user);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        return 0;
    case ZIP_SOURCE_READ: {
        zip_uint64_t copied = 0;
        while (copied < len) {
            // The buffer is used up, so the next chunk is fetched. With len 8192 and chunks of
            // 5000, one read takes a whole chunk and 3192 bytes of the next, and offset keeps the
            // place for the following read. Bytes that come with the generator's final false are
            // still delivered before the loop ends.
            if (state->offset == state->buffer.size()) {
                if (state->done)
                    break;
                state->buffer.clear();
                state->offset = 0;
                state->done = !state->generator(state->buffer);
                continue;
            }
            const zip_uint64_t n = std::min<zip_uint64_t>(len - copied, state->buffer.size() - state->offset);
            std::memcpy(static_cast<char *>(data) + copied, state->buffer.data() + state->offset, n);
            copied += n;
            state->offset += n;
        }
        return zip_int64_t(copied);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *st = static_cast<zip_stat_t *>(data);
        // No field is marked valid, so libzip learns the size only by reading to the end.
        zip_stat_init(st);
        return sizeof(*st);
    }
    case ZIP_SOURCE_FREE:
        delete state;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        return -1;
    }
}

} // namespace

void writeZip(const QString &path, const std::vector<Part> &parts)
{
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        throw std::runtime_error("cannot create the zip");
    for (const Part &part : parts) {
        zip_source_t *source = nullptr;
        if (part.generator) {
            // The source owns the state, which is deleted on ZIP_SOURCE_FREE. The buffer source
            // below neither copies nor frees the text, so parts must stay unchanged until
            // zip_close.
            source = zip_source_function(archive, generatorSource, new GeneratorState{part.generator, {}, 0, false});
        } else {
            source = zip_source_buffer(archive, part.text.data(), part.text.size(), 0);
        }
        const zip_int64_t index = zip_file_add(archive, part.name.c_str(), source, ZIP_FL_OVERWRITE);
        if (index < 0)
            throw std::runtime_error("cannot add a part");
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
    }
    // libzip reads the sources and writes the file here, so generators run now and write errors
    // show up now.
    if (zip_close(archive) != 0)
        throw std::runtime_error("cannot write the zip");
}

std::vector<Part> xlsxParts(const std::vector<std::pair<std::string, std::string>> &sheets,
                            const std::string &sharedStrings, const std::string &styles, bool date1904)
{
    const std::string ns = R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
    const std::string rns = R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
    const std::string relType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    std::vector<Part> parts;
    parts.push_back({"[Content_Types].xml",
                     R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)",
                     {}});
    parts.push_back({"_rels/.rels",
                     R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                     R"(<Relationship Id="rId1" Type=")" + relType + R"(officeDocument" Target="xl/workbook.xml"/></Relationships>)",
                     {}});
    std::string workbook = "<?xml version=\"1.0\"?><workbook" + ns + rns + ">";
    if (date1904)
        workbook += R"(<workbookPr date1904="1"/>)";
    workbook += "<sheets>";
    std::string rels = R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    // Workbook entry, relationship and part are tied by the same number: the first sheet gets rId1
    // and worksheets/sheet1.xml, and the name Sheet1 if none is given. Names and contents go in
    // unescaped, so they must already be valid XML.
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        const std::string name = sheets[i].first.empty() ? "Sheet" + n : sheets[i].first;
        workbook += "<sheet name=\"" + name + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + relType + "worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        parts.push_back({"xl/worksheets/sheet" + n + ".xml",
                         "<?xml version=\"1.0\"?><worksheet" + ns + "><sheetData>" + sheets[i].second + "</sheetData></worksheet>",
                         {}});
    }
    workbook += "</sheets></workbook>";
    if (!sharedStrings.empty()) {
        rels += "<Relationship Id=\"rIdS\" Type=\"" + relType + "sharedStrings\" Target=\"sharedStrings.xml\"/>";
        parts.push_back({"xl/sharedStrings.xml", "<?xml version=\"1.0\"?><sst" + ns + ">" + sharedStrings + "</sst>", {}});
    }
    if (!styles.empty()) {
        rels += "<Relationship Id=\"rIdT\" Type=\"" + relType + "styles\" Target=\"styles.xml\"/>";
        parts.push_back({"xl/styles.xml", "<?xml version=\"1.0\"?><styleSheet" + ns + ">" + styles + "</styleSheet>", {}});
    }
    rels += "</Relationships>";
    parts.push_back({"xl/workbook.xml", workbook, {}});
    parts.push_back({"xl/_rels/workbook.xml.rels", rels, {}});
    return parts;
}

FileSnapshot::FileSnapshot(const QString &path)
{
    QFile file(path);
    exists = file.exists();
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // The time catches a rewrite with identical bytes, which the content alone would miss.
    modified = QFileInfo(path).lastModified().toMSecsSinceEpoch();
}

} // namespace fixtures
