// Fuzz target of the .xls readers: the bytes as a compound file, and as a bare workbook stream,
// each stream read by the BIFF8 reader and by the reader of the older formats (BIFF2-7), to the
// last cell of every sheet. Any input must end in true or false, never a crash.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "office/biff8workbook_p.h"
#include "office/compoundfile.h"
#include "office/oldbiffworkbook_p.h"

namespace {

class CountingSink final : public office::CellSink
{
public:
    void cell(int row, int col, const office::CellValue &value) override
    {
        total += row + col + int(value.text.size());
    }
    long total = 0;
};

template <typename Book, typename... Name>
void readAllSheets(QByteArrayView stream, Name... name)
{
    Book book;
    QString error;
    if (!book.open(stream, name..., &error))
        return;
    CountingSink sink;
    for (int i = 0; i < book.worksheetNames().size(); ++i)
        book.readSheet(i, office::SheetRange{0, 65535, 0, 255}, sink, &error);
}

void readStream(QByteArrayView stream)
{
    readAllSheets<office::Biff8Workbook>(stream);
    readAllSheets<office::OldBiffWorkbook>(stream, QStringLiteral("Sheet1"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    office::CompoundFileReader compound;
    QString error;
    if (compound.open(bytes, &error)) {
        QByteArrayView stream;
        QByteArray storage;
        for (const QString &name : compound.streamNames())
            if (compound.stream(name, &stream, &storage, &error))
                readStream(stream);
    } else {
        readStream(bytes);
    }
    return 0;
}
