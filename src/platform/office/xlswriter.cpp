/*
 * Collects cells in memory and turns them into a BIFF8 stream or an .xls file on request. A sheet
 * has to be added first, and the index addSheet returns, counted from 0, is what the setters take.
 * The typed setters all go through setCell, so a bad position throws before the model changes.
 * workbookStream throws on failure, while save returns false with a text; both leave the model as
 * it is, so cells can be added and saved again.
 */
#include "xlswriter.h"

#include "officeerror.h"
#include "workbookmodel_p.h"

namespace office {

struct XlsWriter::Private {
    ModelWorkbook book;

    // The reference holds only until the next addSheet, whose push_back may move the sheets.
    ModelSheet &sheet(int index, int row, int col)
    {
        if (index < 0 || size_t(index) >= book.sheets.size())
            throw OfficeError(QStringLiteral("工作表序号 %1 不存在").arg(index));
        if (row < 0 || row >= 65536 || col < 0 || col >= 256)
            throw OfficeError(QStringLiteral("单元格位置（行 %1，列 %2）超出 Excel 97-2003 工作表范围").arg(row).arg(col));
        return book.sheets[size_t(index)];
    }
};

XlsWriter::XlsWriter()
    : d(std::make_unique<Private>())
{
}

// Defined here because unique_ptr needs the complete Private to delete it.
XlsWriter::~XlsWriter() = default;

int XlsWriter::addSheet(const QString &name)
{
    const QString problem = sheetNameProblem(name);
    if (!problem.isEmpty())
        throw OfficeError(problem);
    // Excel ignores case in sheet names, so "data" is refused after "Data".
    for (const ModelSheet &s : d->book.sheets)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            throw OfficeError(QStringLiteral("工作表名称“%1”已被使用").arg(name));
    d->book.sheets.push_back({name, {}});
    return int(d->book.sheets.size()) - 1;
}

int XlsWriter::sheetCount() const
{
    return int(d->book.sheets.size());
}

void XlsWriter::setCell(int sheet, int row, int col, const CellValue &value)
{
    ModelSheet &s = d->sheet(sheet, row, col);
    // Only the type Empty removes a cell; a Text value with an empty string is stored.
    if (value.type == CellType::Empty) {
        s.cells.erase(ModelSheet::key(row, col));
        return;
    }
    // Checked before the map is touched, so a refused text leaves the old cell in place.
    if (value.type == CellType::Text && value.text.size() > 32767)
        throw OfficeError(QStringLiteral("单元格文本超过 32767 个字符"));
    ModelCell &cell = s.cells[ModelSheet::key(row, col)];
    cell.value = value;
    cell.format = value.type == CellType::Date ? QStringLiteral("yyyy-mm-dd") : QString();
}

void XlsWriter::setText(int sheet, int row, int col, const QString &text)
{
    CellValue v;
    v.type = CellType::Text;
    v.text = text;
    setCell(sheet, row, col, v);
}

void XlsWriter::setNumber(int sheet, int row, int col, double value)
{
    CellValue v;
    v.type = CellType::Number;
    v.number = value;
    setCell(sheet, row, col, v);
}

void XlsWriter::setDate(int sheet, int row, int col, double oleDate, const QString &format)
{
    CellValue v;
    v.type = CellType::Date;
    v.number = oleDate;
    setCell(sheet, row, col, v);
    // setCell has just stored the cell with the default format, so the caller's format has to be
    // set after it. A bad sheet index or position has already thrown there.
    d->book.sheets[size_t(sheet)].cells[ModelSheet::key(row, col)].format = format;
}

void XlsWriter::setBool(int sheet, int row, int col, bool value)
{
    CellValue v;
    v.type = CellType::Bool;
    v.boolean = value;
    setCell(sheet, row, col, v);
}

QByteArray XlsWriter::workbookStream() const
{
    QByteArray stream;
    QString error;
    if (!buildBiff8Stream(d->book, &stream, &error))
        throw OfficeError(error);
    return stream;
}

bool XlsWriter::save(const QString &path, QString *error) const
{
    QString problem;
    if (!saveXls(d->book, path, &problem)) {
        if (error)
            *error = problem;
        return false;
    }
    return true;
}

} // namespace office
