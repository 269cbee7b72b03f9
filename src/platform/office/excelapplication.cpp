/*
 * Keeps an in-memory Excel-like object model, with applications, workbooks, sheets and cells held
 * as plain state and no Excel process started by this code. createApplication makes an AppState,
 * which owns its BookStates, which own their SheetStates; back references are weak, so there are
 * no ownership cycles. The public objects are thin handles sharing that state, so two handles to
 * one sheet see each other's changes. A handle can outlive what it refers to, so methods first
 * check the running, open or alive flag and throw OfficeError when it is cleared. Cell data stays
 * in ModelSheet until saveAs hands copies to the xls or xlsx writer.
 */
#include "excelapplication.h"

#include <algorithm>
#include <vector>

#include <QDateTime>

#include "automation.h"
#include "workbookmodel_p.h"

namespace office {

namespace detail {

// Range and Worksheet handles share ownership of this, so it can outlast its removal from the
// book; alive tells them that the sheet has gone.
struct SheetState {
    ModelSheet model;
    std::weak_ptr<BookState> book;
    bool alive = true;
};

// The order of sheets is the tab order and the order in which they are saved.
struct BookState {
    std::vector<std::shared_ptr<SheetState>> sheets;
    std::weak_ptr<SheetState> active;
    std::weak_ptr<AppState> app;
    // Only ever increases, so the number of a deleted sheet is not handed out again.
    int nextSheetNumber = 1;
    // Starts true, so a new workbook counts as saved until a cell, a name or the set of sheets
    // changes.
    bool saved = true;
    bool open = true;
};

struct AppState {
    AutomationSettings settings;
    std::vector<std::shared_ptr<BookState>> books;
    std::weak_ptr<BookState> active;
    bool visible = false;
    bool running = true;
};

} // namespace detail

using detail::AppState;
using detail::BookState;
using detail::SheetState;

namespace {

// Limits of an .xlsx sheet; Worksheet::cells applies them whatever format the book is later saved
// in.
constexpr int kMaxRows = 1048576;
constexpr int kMaxCols = 16384;

[[noreturn]] void fail(const QString &text) { throw OfficeError(text); }

AppState &running(const std::shared_ptr<AppState> &app)
{
    if (!app->running)
        fail(QStringLiteral("Excel 已退出，对象不再可用"));
    return *app;
}

BookState &openBook(const std::shared_ptr<BookState> &book)
{
    if (!book->open)
        fail(QStringLiteral("工作簿已关闭，对象不再可用"));
    return *book;
}

// Closing a book clears alive on its sheets too, so this one check also covers handles into a
// closed workbook.
SheetState &liveSheet(const std::shared_ptr<SheetState> &sheet)
{
    if (!sheet->alive)
        fail(QStringLiteral("工作表已删除，对象不再可用"));
    return *sheet;
}

// The book may already be gone while a sheet handle remains; then there is nothing to mark.
void touch(SheetState &sheet)
{
    if (auto book = sheet.book.lock())
        book->saved = false;
}

// Clears the flags but does not take the book out of the application's list; callers do that.
// Unsaved changes are dropped without a question.
void closeBook(BookState &book)
{
    book.open = false;
    for (auto &s : book.sheets)
        s->alive = false;
}

std::shared_ptr<BookState> activeBook(const std::shared_ptr<AppState> &app)
{
    running(app);
    auto book = app->active.lock();
    if (!book || !book->open)
        fail(QStringLiteral("没有活动的工作簿"));
    return book;
}

// Sheet names that differ only in case count as the same name, as in Excel.
bool sheetNameUsed(const BookState &book, const QString &name)
{
    return std::any_of(book.sheets.begin(), book.sheets.end(),
                       [&](const auto &s) { return s->model.name.compare(name, Qt::CaseInsensitive) == 0; });
}

// Tries numbers until one is free. In a book that already has a sheet called "sheet1" and a
// counter at 1, the first try clashes and the result is Sheet2, leaving the counter at 3.
QString freeSheetName(BookState &book)
{
    for (;;) {
        const QString name = QStringLiteral("Sheet%1").arg(book.nextSheetNumber++);
        if (!sheetNameUsed(book, name))
            return name;
    }
}

// Day zero of OLE dates. Kept in UTC so that each day is exactly 86400000 ms and daylight saving
// cannot shift a time.
const QDateTime &oleEpoch()
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return epoch;
}

} // namespace

// --- Range ---

Range::Range(std::shared_ptr<SheetState> sheet, int row, int col)
    : m_sheet(std::move(sheet)), m_row(row), m_col(col)
{
}

// A cell absent from the map reads as an invalid QVariant. Handles count rows and columns from 1
// and the model from 0, hence the subtraction.
QVariant Range::value() const
{
    const SheetState &s = liveSheet(m_sheet);
    const auto it = s.model.cells.find(ModelSheet::key(m_row - 1, m_col - 1));
    if (it == s.model.cells.end())
        return {};
    const CellValue &v = it->second.value;
    switch (v.type) {
    case CellType::Number: return v.number;
    case CellType::Text:
    case CellType::Error: return v.text;
    case CellType::Bool: return v.boolean;
    // The whole part counts days and the fraction is the time of day: 1.5 gives 1899-12-31 12:00
    // UTC. Rounding to the nearest millisecond absorbs the error of the binary fraction.
    case CellType::Date: return oleEpoch().addMSecs(qint64(std::llround(v.number * 86400000.0)));
    case CellType::Empty: break;
    }
    return {};
}

// Builds a fresh cell and replaces the old one whole, so a number written over a date also loses
// the date format. An unsupported type or an overlong text throws before the model is touched.
void Range::setValue(const QVariant &value)
{
    SheetState &s = liveSheet(m_sheet);
    const uint64_t key = ModelSheet::key(m_row - 1, m_col - 1);
    ModelCell cell;
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        break;
    case QMetaType::Bool:
        cell.value.type = CellType::Bool;
        cell.value.boolean = value.toBool();
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        cell.value.type = CellType::Number;
        cell.value.number = value.toDouble();
        break;
    case QMetaType::QDate:
        cell.value.type = CellType::Date;
        // A day count without time: 1900-03-01 becomes 61, the serial number Excel uses. It reads
        // back through value() as a QDateTime at midnight UTC.
        cell.value.number = double(QDate(1899, 12, 30).daysTo(value.toDate()));
        cell.format = QStringLiteral("yyyy/m/d");
        break;
    case QMetaType::QDateTime: {
        QDateTime dt = value.toDateTime();
        // Relabels the time as UTC without converting it: 09:00 local stays 09:00. Converting
        // instead would shift the stored fraction by the local offset.
        dt.setTimeSpec(Qt::UTC); // the wall-clock time is what the cell shows
        cell.value.type = CellType::Date;
        cell.value.number = double(oleEpoch().msecsTo(dt)) / 86400000.0;
        cell.format = QStringLiteral("yyyy/m/d h:mm");
        break;
    }
    case QMetaType::QString:
    case QMetaType::QChar:
    case QMetaType::QByteArray:
        cell.value.text = value.toString();
        if (cell.value.text.size() > 32767)
            fail(QStringLiteral("单元格文本超过 32767 个字符"));
        cell.value.type = cell.value.text.isEmpty() ? CellType::Empty : CellType::Text;
        break;
    default:
        fail(QStringLiteral("不支持的单元格值类型（%1）").arg(QString::fromLatin1(value.typeName())));
    }
    // Empty cells are not stored, so writing an empty string or an invalid QVariant removes the
    // entry.
    if (cell.value.type == CellType::Empty)
        s.model.cells.erase(key);
    else
        s.model.cells[key] = cell;
    touch(s);
}

// --- Worksheet ---

Worksheet::Worksheet(std::shared_ptr<SheetState> sheet)
    : m_sheet(std::move(sheet))
{
}

QString Worksheet::name() const
{
    return liveSheet(m_sheet).model.name;
}

// Setting the identical name leaves the saved flag alone. The sheet is left out of the duplicate
// check, so changing just the case, "data" to "Data", is allowed.
void Worksheet::setName(const QString &name)
{
    SheetState &s = liveSheet(m_sheet);
    if (s.model.name == name)
        return;
    const QString problem = sheetNameProblem(name);
    if (!problem.isEmpty())
        fail(problem);
    auto book = s.book.lock();
    for (const auto &other : book->sheets)
        if (other != m_sheet && other->model.name.compare(name, Qt::CaseInsensitive) == 0)
            fail(QStringLiteral("不能将工作表命名为“%1”：该名称已被同一工作簿中的另一张工作表使用").arg(name));
    s.model.name = name;
    touch(s);
}

// Also makes the sheet's workbook the active one, so that ExcelApplication::cells then addresses
// this sheet. The saved flag does not change.
void Worksheet::activate()
{
    SheetState &s = liveSheet(m_sheet);
    auto book = s.book.lock();
    book->active = m_sheet;
    if (auto app = book->app.lock())
        app->active = book;
}

// The last remaining sheet cannot be deleted, which keeps a book from becoming empty.
void Worksheet::deleteSheet()
{
    SheetState &s = liveSheet(m_sheet);
    auto book = s.book.lock();
    if (book->sheets.size() <= 1)
        fail(QStringLiteral("工作簿内至少应含有一张可视工作表"));
    const auto it = std::find(book->sheets.begin(), book->sheets.end(), m_sheet);
    const size_t index = size_t(it - book->sheets.begin());
    book->sheets.erase(it);
    // The handle still holds the state, so s stays valid after the erase; other handles to the
    // sheet now fail in liveSheet.
    s.alive = false;
    // Excel activates the next sheet, or the one before when the last went.
    if (book->active.lock() == m_sheet || book->active.expired())
        book->active = book->sheets[std::min(index, book->sheets.size() - 1)];
    book->saved = false;
}

Range Worksheet::cells(int row, int col) const
{
    liveSheet(m_sheet);
    if (row < 1 || row > kMaxRows || col < 1 || col > kMaxCols)
        fail(QStringLiteral("单元格位置无效（行 %1，列 %2）").arg(row).arg(col));
    return Range(m_sheet, row, col);
}

// --- Worksheets ---

Worksheets::Worksheets(std::shared_ptr<BookState> book)
    : m_book(std::move(book))
{
}

int Worksheets::count() const
{
    return int(openBook(m_book).sheets.size());
}

// Indexes start at 1. The test for index < 1 comes first, so a negative value never reaches the
// unsigned conversion.
Worksheet Worksheets::item(int index) const
{
    BookState &b = openBook(m_book);
    if (index < 1 || size_t(index) > b.sheets.size())
        fail(QStringLiteral("下标越界：没有第 %1 张工作表").arg(index));
    return Worksheet(b.sheets[size_t(index - 1)]);
}

Worksheet Worksheets::item(const QString &name) const
{
    BookState &b = openBook(m_book);
    for (const auto &s : b.sheets)
        if (s->model.name.compare(name, Qt::CaseInsensitive) == 0)
            return Worksheet(s);
    fail(QStringLiteral("下标越界：没有名为“%1”的工作表").arg(name));
}

// Inserts before the active sheet and activates the new one: A, B with B active becomes A, Sheet1,
// B. Without a live active sheet, find yields end() and the sheet is appended.
Worksheet Worksheets::add()
{
    BookState &b = openBook(m_book);
    auto sheet = std::make_shared<SheetState>();
    sheet->model.name = freeSheetName(b);
    sheet->book = m_book;
    auto at = std::find(b.sheets.begin(), b.sheets.end(), b.active.lock());
    b.sheets.insert(at, sheet);
    b.active = sheet;
    b.saved = false;
    return Worksheet(sheet);
}

// --- Workbook ---

Workbook::Workbook(std::shared_ptr<BookState> book)
    : m_book(std::move(book))
{
}

Worksheets Workbook::worksheets() const
{
    openBook(m_book);
    return Worksheets(m_book);
}

bool Workbook::saved() const
{
    return openBook(m_book).saved;
}

void Workbook::setSaved(bool saved)
{
    openBook(m_book).saved = saved;
}

// Picks the format from the application version, not from the extension in path: "11.0" gives xls,
// "12.0" and later xlsx. A version that is not a number converts to 0 and so gives xls; if the
// application state is gone, 16 is assumed.
void Workbook::saveAs(const QString &path)
{
    const auto app = openBook(m_book).app.lock();
    const int major = app ? int(app->settings.version.toDouble()) : 16;
    saveAs(path, major < 12 ? xlExcel8 : xlOpenXMLWorkbook);
}

void Workbook::saveAs(const QString &path, int fileFormat)
{
    BookState &b = openBook(m_book);
    if (path.isEmpty())
        fail(QStringLiteral("文件名不能为空"));
    ModelWorkbook model;
    for (const auto &s : b.sheets)
        model.sheets.push_back(s->model);
    QString error;
    bool ok = false;
    switch (fileFormat) {
    case xlExcel8: ok = saveXls(model, path, &error); break;
    case xlOpenXMLWorkbook: ok = saveXlsx(model, path, &error); break;
    default: fail(QStringLiteral("不支持的文件格式 %1").arg(fileFormat));
    }
    if (!ok)
        fail(error);
    // Reached only after a successful write, so a failed save leaves the book marked as it was.
    b.saved = true;
}

// m_book keeps the state alive while it leaves the list. If it was active, the last book in the
// list takes over, or none when the list is empty.
void Workbook::close()
{
    BookState &b = openBook(m_book);
    closeBook(b);
    if (auto app = b.app.lock()) {
        std::erase(app->books, m_book);
        if (app->active.lock() == m_book)
            app->active = app->books.empty() ? std::weak_ptr<BookState>() : app->books.back();
    }
}

// --- Workbooks ---

Workbooks::Workbooks(std::shared_ptr<AppState> app)
    : m_app(std::move(app))
{
}

Workbook Workbooks::add()
{
    AppState &a = running(m_app);
    auto book = std::make_shared<BookState>();
    book->app = m_app;
    // Startup names, when given, decide the number of sheets and sheetsInNewWorkbook is ignored.
    // Both ways stay within 255 sheets.
    const QStringList &startup = a.settings.startupSheetNames;
    const int count = startup.isEmpty() ? std::clamp(a.settings.sheetsInNewWorkbook, 1, 255)
                                        : int(std::min<qsizetype>(startup.size(), 255));
    for (int i = 0; i < count; ++i) {
        auto sheet = std::make_shared<SheetState>();
        const QString wanted = i < startup.size() ? startup.at(i) : QString();
        // An unusable or repeated name falls back to a numbered one instead of failing: "Data",
        // "data" gives Data and Sheet1.
        sheet->model.name = sheetNameProblem(wanted).isEmpty() && !sheetNameUsed(*book, wanted)
                                ? wanted
                                : freeSheetName(*book);
        sheet->book = book;
        book->sheets.push_back(sheet);
    }
    book->active = book->sheets.front();
    a.books.push_back(book);
    a.active = book;
    return Workbook(book);
}

Workbook Workbooks::item(int index) const
{
    AppState &a = running(m_app);
    if (index < 1 || size_t(index) > a.books.size())
        fail(QStringLiteral("下标越界：没有第 %1 个工作簿").arg(index));
    return Workbook(a.books[size_t(index - 1)]);
}

int Workbooks::count() const
{
    return int(running(m_app).books.size());
}

// Closes the books but leaves the application running, so add() still works afterwards.
void Workbooks::close()
{
    AppState &a = running(m_app);
    for (auto &b : a.books)
        closeBook(*b);
    a.books.clear();
    a.active.reset();
}

// --- ExcelApplication ---

ExcelApplication::ExcelApplication(std::shared_ptr<AppState> app)
    : m_app(std::move(app))
{
}

ExcelApplication::~ExcelApplication() = default;

Workbooks ExcelApplication::workbooks() const
{
    running(m_app);
    return Workbooks(m_app);
}

Workbook ExcelApplication::activeWorkbook() const
{
    return Workbook(activeBook(m_app));
}

Worksheets ExcelApplication::worksheets() const
{
    return Worksheets(activeBook(m_app));
}

// Goes through Worksheet::cells so that the position gets the same range check.
Range ExcelApplication::cells(int row, int col) const
{
    auto book = activeBook(m_app);
    auto sheet = book->active.lock();
    if (!sheet || !sheet->alive)
        fail(QStringLiteral("没有活动的工作表"));
    return Worksheet(sheet).cells(row, col);
}

QString ExcelApplication::version() const
{
    return running(m_app).settings.version;
}

bool ExcelApplication::visible() const
{
    return running(m_app).visible;
}

void ExcelApplication::setVisible(bool visible)
{
    running(m_app).visible = visible;
}

// After this, calls through handles to the application fail in running(), a second quit()
// included.
void ExcelApplication::quit()
{
    AppState &a = running(m_app);
    for (auto &b : a.books)
        closeBook(*b);
    a.books.clear();
    a.active.reset();
    a.running = false;
}

// --- starting ---

namespace {

struct Switch {
    bool available = true;
    AutomationSettings settings;
};

// Process-wide state, created on first use, so it is ready even when called during static
// initialization elsewhere.
Switch &processSwitch()
{
    static Switch s;
    return s;
}

} // namespace

void setAutomationAvailable(bool available)
{
    processSwitch().available = available;
}

// Both conditions must hold. The environment variable can only turn automation off, and just with
// the exact value 0; unset leaves the switch to decide.
bool automationAvailable()
{
    return processSwitch().available && qEnvironmentVariable("ZK_OFFICE_AUTOMATION") != QLatin1String("0");
}

void setAutomationSettings(const AutomationSettings &settings)
{
    processSwitch().settings = settings;
}

AutomationSettings automationSettings()
{
    return processSwitch().settings;
}

// Accepts the ProgID in any case, with surrounding spaces, and with a version suffix such as
// "Excel.Application.16". The suffix is not evaluated: version() reports what the settings say.
std::unique_ptr<ExcelApplication> createApplication(const QString &progId)
{
    const QString id = progId.trimmed();
    const bool excel = id.compare(QLatin1String("Excel.Application"), Qt::CaseInsensitive) == 0
                       || id.startsWith(QLatin1String("Excel.Application."), Qt::CaseInsensitive);
    if (!excel)
        fail(QStringLiteral("无效的类字符串“%1”").arg(progId));
    if (!automationAvailable())
        fail(QStringLiteral("无法创建 OLE 对象“%1”：本机没有可用的 Excel 自动化服务").arg(progId));
    auto app = std::make_shared<AppState>();
    // A copy, so later calls to setAutomationSettings affect applications created afterwards but
    // not this one.
    app->settings = processSwitch().settings;
    return std::unique_ptr<ExcelApplication>(new ExcelApplication(app));
}

} // namespace office
