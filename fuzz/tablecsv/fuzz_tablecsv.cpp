// Fuzz target for the CSV files of divrin-server load: whatever comes in, the reader gives a
// table or an error text, never both; a table's rows come in ascending lines after its header,
// none without a value.
#include <cstdint>
#include <cstdlib>

#include <QByteArray>

#include "tablefile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const std::optional<divrin::server::TableFile> table = divrin::server::parseCsv(bytes, &error);
    if (table.has_value() == !error.isEmpty())
        std::abort();
    if (!table)
        return 0;
    int last = 1;
    for (const divrin::server::FileRow &row : table->rows) {
        bool value = false;
        for (const QString &cell : row.cells)
            value = value || !cell.isEmpty();
        if (row.line <= last || !value)
            std::abort();
        last = row.line;
    }
    return 0;
}
