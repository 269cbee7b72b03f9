// xlsdump FILE [QUERY]: one line a record, fields "type:value" separated by tabs, then
// "records: N". Exit status 0 when the workbook was read, 1 when not (the reason on standard
// error), 2 for a wrong command line.
//
// No QCoreApplication and only the reader's own libraries: a dump is a short process, and
// Qt's start-up and the host's libraries would be most of it.

#include <cstdio>
#include <cstring>
#include <string>

#include <QString>

#include "recordformat.h"
#include "zkcommon/zkcommon.h"

namespace {

void writeLine(const QString &line, FILE *to)
{
    const QByteArray utf8 = line.toUtf8();
    std::fwrite(utf8.constData(), 1, std::size_t(utf8.size()), to);
    std::fputc('\n', to);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2 || argc > 3 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        writeLine(QStringLiteral("usage: xlsdump FILE [QUERY]   (QUERY default: select * from [$A1:IU65535])"), stderr);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QString query = argc == 3 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("select * from [$A1:IU65535]");

    QString error;
    const auto recordset = zkcommon::readWorkbook(query, path, false, &error);
    if (!recordset) {
        writeLine(error, stderr);
        return 1;
    }
    std::string out;
    constexpr std::size_t kFlushAt = 64 * 1024;
    out.reserve(kFlushAt + 4096);
    const int fields = recordset->fieldCount();
    for (recordset->moveFirst(); !recordset->eof(); recordset->moveNext()) {
        for (int f = 0; f < fields; ++f) {
            if (f > 0)
                out.push_back('\t');
            xlsdump::appendField(out, recordset->value(f));
        }
        out.push_back('\n');
        if (out.size() >= kFlushAt) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    out += "records: " + std::to_string(recordset->recordCount()) + '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
