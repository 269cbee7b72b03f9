#pragma once

// The host's report actions for a data grid: export to an .xlsx workbook, and print with a
// preview (or to PDF). Both are actions that a tool button can show.

#include <QPointer>
#include <QString>

#include "ui/action.h"

class QWidget;

class TRepExportExcel : public ui::TAction
{
    Q_OBJECT
public:
    explicit TRepExportExcel(QObject *owner = nullptr);

    QWidget *Grid() const { return m_grid; }
    void SetGrid(QWidget *grid);          // the data grid (ui/grid)
    QString Title() const { return m_title; }
    void SetTitle(const QString &title);  // the first row of the sheet
    QString SheetName() const { return m_sheetName; }
    void SetSheetName(const QString &name);
    bool OpenAfterExport() const { return m_openAfter; }
    void SetOpenAfterExport(bool on);
    bool FilteredOnly() const { return m_filteredOnly; }
    void SetFilteredOnly(bool on);        // only the rows under the data set's filter

    // Asks for a file (save dialog through the interaction hook) and writes it; then opens it,
    // or says where it was written. Failures are shown in a message box. This is the action's
    // execute handler. Rows under the filter keep the text colours the grid's handlers give.
    void ExportInteractive();
    // Writes the workbook without asking. False with *error on failure.
    bool ExportToFile(const QString &fileName, QString *error = nullptr) const;

private:
    QPointer<QWidget> m_grid;
    QString m_title;
    QString m_sheetName;
    bool m_openAfter = false;
    bool m_filteredOnly = false;
};

class TRepPrintAction : public ui::TAction
{
    Q_OBJECT
public:
    explicit TRepPrintAction(QObject *owner = nullptr);

    QWidget *Grid() const { return m_grid; }
    void SetGrid(QWidget *grid);
    QString Title() const { return m_title; }
    void SetTitle(const QString &title);   // printed on every page
    bool FitPageWidth() const { return m_fitWidth; }
    // Columns and their texts scaled to the page width; a grid wider than a portrait page
    // is printed on landscape pages.
    void SetFitPageWidth(bool on);

    // Shows the print preview (a modal window, through the interaction hook). The action's
    // execute handler.
    void PrintInteractive();
    // Prints to a PDF file without asking. False with *error on failure.
    bool PrintToPdf(const QString &fileName, QString *error = nullptr) const;

private:
    QPointer<QWidget> m_grid;
    QString m_title;
    bool m_fitWidth = false;
};
