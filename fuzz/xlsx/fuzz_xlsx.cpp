// libFuzzer target for the .xlsx reader: any bytes as a workbook, read as the import reads it.
#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "recordsetbuilder.h"
#include "xlsxreader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size)
{
    const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), qsizetype(size));
    const office::SheetRange range{0, 65534, 0, 254};
    zkcommon::RecordsetBuilder builder(range, false);
    QString error;
    if (zkcommon::XlsxReader::readData(data, QString(), range, builder, &error))
        builder.take();
    return 0;
}
