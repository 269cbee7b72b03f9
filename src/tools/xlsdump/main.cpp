// xlsdump FILE [QUERY]: one line a record, fields "type:value" separated by tabs, then
// "records: N". Exit status 0 when the workbook was read, 1 when not (the reason on standard
// error), 2 for a wrong command line.

#include <cstdio>

#include <QCoreApplication>
#include <QStringList>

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
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 3 || args.at(1) == u"--help" || args.at(1) == u"-h") {
        writeLine(QStringLiteral("usage: xlsdump FILE [QUERY]   (QUERY default: select * from [$A1:IU65535])"), stderr);
        return 2;
    }
    const QString query = args.size() == 3 ? args.at(2) : QStringLiteral("select * from [$A1:IU65535]");

    QString error;
    const auto recordset = zkcommon::readWorkbook(query, args.at(1), false, &error);
    if (!recordset) {
        writeLine(error, stderr);
        return 1;
    }
    QStringList fields;
    for (recordset->moveFirst(); !recordset->eof(); recordset->moveNext()) {
        fields.clear();
        for (int f = 0; f < recordset->fieldCount(); ++f)
            fields.append(xlsdump::formatField(recordset->value(f)));
        writeLine(fields.join(u'\t'), stdout);
    }
    writeLine(QStringLiteral("records: %1").arg(recordset->recordCount()), stdout);
    return 0;
}
