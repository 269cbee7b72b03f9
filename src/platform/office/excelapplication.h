#pragma once

// The Excel automation members the template writer uses, on our own workbook model. Handles are
// small values, as automation references are; one whose object was deleted, closed or quit
// throws OfficeError, as every failing member does. Indexes, rows and columns count from 1.

#include <memory>

#include <QString>
#include <QVariant>

#include "office_global.h"
#include "officeerror.h"

namespace office {

namespace detail {
struct AppState;
struct BookState;
struct SheetState;
} // namespace detail

enum FileFormat { xlOpenXMLWorkbook = 51, xlExcel8 = 56 };

class ZKOFFICE_EXPORT Range
{
public:
    // Empty QVariant, QString, double, bool, or QDateTime for a date cell.
    QVariant value() const;
    // Numbers, texts, booleans, QDate and QDateTime; an empty value or text clears the cell.
    void setValue(const QVariant &value);

private:
    friend class Worksheet;
    Range(std::shared_ptr<detail::SheetState> sheet, int row, int col);
    std::shared_ptr<detail::SheetState> m_sheet;
    int m_row, m_col;
};

class ZKOFFICE_EXPORT Worksheet
{
public:
    QString name() const;
    void setName(const QString &name);
    void activate();
    void deleteSheet(); // Delete
    Range cells(int row, int col) const;

private:
    friend class Worksheets;
    friend class ExcelApplication;
    explicit Worksheet(std::shared_ptr<detail::SheetState> sheet);
    std::shared_ptr<detail::SheetState> m_sheet;
};

class ZKOFFICE_EXPORT Worksheets
{
public:
    int count() const;
    Worksheet item(int index) const;
    Worksheet item(const QString &name) const;
    // A new sheet before the active one, which it becomes.
    Worksheet add();

private:
    friend class Workbook;
    friend class ExcelApplication;
    explicit Worksheets(std::shared_ptr<detail::BookState> book);
    std::shared_ptr<detail::BookState> m_book;
};

class ZKOFFICE_EXPORT Workbook
{
public:
    Worksheets worksheets() const;
    bool saved() const;
    void setSaved(bool saved);
    // Path alone: the default format of the reported version (below 12 .xls, else .xlsx).
    void saveAs(const QString &path);
    void saveAs(const QString &path, int fileFormat);
    void close();

private:
    friend class Workbooks;
    friend class ExcelApplication;
    explicit Workbook(std::shared_ptr<detail::BookState> book);
    std::shared_ptr<detail::BookState> m_book;
};

class ZKOFFICE_EXPORT Workbooks
{
public:
    Workbook add(); // with the default sheets "Sheet1" to "SheetN"; it becomes the active workbook
    Workbook item(int index) const;
    int count() const;
    void close(); // every workbook, unsaved changes dropped

private:
    friend class ExcelApplication;
    explicit Workbooks(std::shared_ptr<detail::AppState> app);
    std::shared_ptr<detail::AppState> m_app;
};

class ZKOFFICE_EXPORT ExcelApplication
{
public:
    ~ExcelApplication();

    Workbooks workbooks() const;
    Workbook activeWorkbook() const;
    Worksheets worksheets() const;          // of the active workbook
    Range cells(int row, int col) const;    // of the active sheet of the active workbook
    QString version() const;
    bool visible() const;
    void setVisible(bool visible);
    void quit(); // closes everything; any later use throws

private:
    friend std::unique_ptr<ExcelApplication> createApplication(const QString &progId);
    explicit ExcelApplication(std::shared_ptr<detail::AppState> app);
    std::shared_ptr<detail::AppState> m_app;
};

} // namespace office
