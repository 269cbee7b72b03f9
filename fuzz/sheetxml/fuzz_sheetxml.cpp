// libFuzzer target for the sheet scanner: any bytes as the worksheet part of a stored zip, read
// with the scanner and with expat. A scanner stricter or looser than expat is allowed (it reads
// what Excel reads); two successful reads that disagree on a cell abort.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QStringList>

#include "texts.h"
#include "xlsxsheet.h"
#include "ziparchive.h"

namespace {

// Bitwise CRC-32 with the reflected polynomial, as zip stores it for an entry. Empty data gives 0,
// the inverse of the all-ones start.
quint32 crc32Of(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= quint8(c);
        // The subtraction makes a mask of the low bit: 1 gives 0xFFFFFFFF and applies the
        // polynomial, 0 leaves a plain shift.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Low byte first, as zip orders its numbers: 0x04034b50 through put32 comes out as 50 4B 03 04.
void put16(QByteArray &out, quint32 v)
{
    out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}

void put32(QByteArray &out, quint32 v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// One stored entry "s.xml" and its central directory.
QByteArray storedZip(const QByteArray &part)
{
    const QByteArray name("s.xml");
    const quint32 crc = crc32Of(part);
    QByteArray zip;
    // Local header and central record share the fields from the version needed onwards, so one
    // lambda writes both.
    const auto header = [&](bool central) {
        put32(zip, central ? 0x02014b50 : 0x04034b50);
        if (central)
            put16(zip, 20);
        put16(zip, 10);
        put16(zip, 0);   // flags
        put16(zip, 0);   // stored
        put32(zip, 0);   // time and date
        put32(zip, crc);
        put32(zip, quint32(part.size()));
        put32(zip, quint32(part.size()));
        put16(zip, quint32(name.size()));
        put16(zip, 0);
        if (central) {
            put16(zip, 0);
            put16(zip, 0);
            put16(zip, 0);
            put32(zip, 0);
            put32(zip, 0);   // the local header's offset
        }
        zip.append(name);
    };
    header(false);
    zip.append(part);
    // Taken before the central record is appended, because the end record needs its offset and
    // length. A 100-byte part puts it at 30 + 5 + 100 = 135, with a length of 46 + 5 = 51.
    const auto directory = quint32(zip.size());
    header(true);
    const auto directorySize = quint32(zip.size()) - directory;
    put32(zip, 0x06054b50);
    put32(zip, 0);
    put16(zip, 1);
    put16(zip, 1);
    put32(zip, directorySize);
    put32(zip, directory);
    put16(zip, 0);
    return zip;
}

// Turns each call into text in the order it came, so a different order or announced size also
// counts as a disagreement.
struct Recorder final : office::CellSink
{
    QStringList cells;
    void cell(int row, int col, const office::CellValue &v) override
    {
        // Seventeen digits keep two different doubles from printing alike.
        cells.append(QStringLiteral("%1,%2,%3,%4,%5,%6")
                         .arg(row).arg(col).arg(int(v.type)).arg(v.number, 0, 'g', 17).arg(v.text).arg(v.boolean));
    }
    void expectSize(int rows, int columns) override { cells.append(QStringLiteral("size %1 %2").arg(rows).arg(columns)); }
};

// Strings, styles and range are fixed and the budget is new for each call, so two calls on one zip
// differ only in the reading mode. If the archive does not open, cells stays untouched.
bool read(const QByteArray &zip, zkcommon::XmlReading reading, QStringList *cells)
{
    QString error;
    auto archive = zkcommon::ZipArchive::openBuffer(zip, &error);
    if (!archive)
        return false;
    const std::vector<QString> strings{QStringLiteral("a"), QStringLiteral("b")};
    const std::vector<zkcommon::NumberShown> styles{zkcommon::NumberShown::Number, zkcommon::NumberShown::Date,
                                                    zkcommon::NumberShown::Duration};
    zkcommon::TextBudget budget;
    const zkcommon::XlsxSheetContext context{strings, styles, false, budget};
    Recorder recorder;
    const bool ok = zkcommon::readXlsxSheet(*archive, QStringLiteral("s.xml"), {0, 65534, 0, 254}, context, recorder,
                                            &error, reading);
    *cells = recorder.cells;
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size)
{
    const QByteArray zip = storedZip(QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(size)));
    QStringList scanned, parsed;
    const bool scannerRead = read(zip, zkcommon::XmlReading::Scanner, &scanned);
    const bool expatRead = read(zip, zkcommon::XmlReading::Expat, &parsed);
    // A failed reading may hold only the cells up to its failure, so lists are compared only when
    // both succeed.
    if (scannerRead && expatRead && scanned != parsed)
        std::abort();
    return 0;
}
