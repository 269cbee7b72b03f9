// The template workbook of TzkGddmAddMemoForm, made through the spreadsheet automation layer.
#include "import/zkGddmAddMemoForm.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryFile>

#include "office/automation.h"
#include "office/excelapplication.h"
#include "office/fileerrors.h"
#include "office/xlsreader.h"
#include "zklib/msgbox.h"

namespace {

void quitQuietly(office::ExcelApplication *excel)
{
    if (!excel)
        return;
    try {
        excel->setVisible(false);
        excel->quit();
    } catch (const office::OfficeError &) {
        // Already gone: nothing left to end.
    }
}

// Excel's version as a number, cut to its whole part.
int majorVersion(const office::ExcelApplication &excel)
{
    bool ok = false;
    const double version = excel.version().toDouble(&ok);
    if (!ok)
        throw office::OfficeError(QStringLiteral("“%1”不是有效的版本号").arg(excel.version()));
    return int(version);
}

// A save that ran out of space can still report success with a cut file: the template's sheet
// must read back with its titles before the file takes the target's place. Other sheets may
// stay beside it (a start-up workbook template of the operator's Excel can bring them).
class TitleSink final : public office::CellSink
{
public:
    void cell(int row, int col, const office::CellValue &value) override
    {
        if (row == 0 && value.type == office::CellType::Text)
            titles.insert(col, value.text);
    }
    QMap<int, QString> titles;
};

void verifySaved(const QString &path, const QString &sheetName, const QStringList &titles)
{
    QString error;
    TitleSink sink;
    const office::SheetRange firstRow{0, 0, 0, int(titles.size()) - 1};
    if (!office::XlsReader::sheetNames(path, &error).contains(sheetName)
        || !office::XlsReader::read(path, sheetName, firstRow, sink, &error) || sink.titles.values() != titles)
        throw office::OfficeError(error.isEmpty() ? QStringLiteral("保存的文件不完整") : error);
}

// Puts the saved file in place of the target in one step, so that the target is either the
// old file or the new one. The saved file was made private (a temporary file); it takes the
// permissions of the file it replaces, or those a new file gets under the process's umask.
void replaceFile(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    struct stat existing {};
    mode_t mode = 0;
    if (::stat(target.constData(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::chmod(source.constData(), mode) != 0 || std::rename(source.constData(), target.constData()) != 0)
        throw office::OfficeError(office::writeErrorText(to, errno));
}

} // namespace

void TzkGddmAddMemoForm::WriteTemplateHeader(office::ExcelApplication &excel, const QString &sheetName)
{
    (void)sheetName;   // the titles go into the active sheet, which is the named one
    const QStringList titles = TemplateTitles();
    for (int col = 1; col <= titles.size(); ++col)
        excel.cells(1, col).setValue(titles.at(col - 1));
}

bool TzkGddmAddMemoForm::SaveImportTemplate(const QString &fileName)
{
    const bool exists = QFileInfo::exists(fileName);
    const QString sheetName = TemplateSheetName();
    std::unique_ptr<office::ExcelApplication> excel;
    try {
        excel = office::createApplication(QStringLiteral("Excel.Application"));
        // The old file is not deleted here: it stays until the new one has been saved.
        if (exists
            && zkMsgBox(QStringLiteral("该文件已经存在，要覆盖吗？"), QStringLiteral("询问"), zk::MbYesNo | zk::MbIconQuestion)
                   != zk::IdYes) {
            quitQuietly(excel.get());
            return false;
        }
        excel->workbooks().add();
        const office::Worksheets sheets = excel->worksheets();
        for (int i = 1; i <= sheets.count(); ++i) {
            if (sheets.item(i).name() == sheetName) {
                zkMsgBox(QStringLiteral("“") + sheetName + QStringLiteral("”已经存在。请检查确认！"));
                excel->activeWorkbook().setSaved(true);
                excel->workbooks().close();
                quitQuietly(excel.get());
                return false;
            }
        }
        office::Worksheet sheet = excel->worksheets().add();
        excel->setVisible(false);
        sheet.setName(sheetName);
        excel->worksheets().item(sheetName).activate();
    } catch (const office::OfficeError &) {
        zkMsgBox(QStringLiteral("创建 Excel 对象异常，生成Excel文件失败。请确认您的计算机是否安装了 Microsoft Office Excel 程序！"));
        quitQuietly(excel.get());
        return false;
    }

    try {
        WriteTemplateHeader(*excel, sheetName);

        // The default sheets go; a workbook that starts with fewer simply has none left to remove.
        try {
            for (const char *name : {"Sheet1", "Sheet2", "Sheet3"}) {
                office::Worksheet sheet = excel->worksheets().item(QString::fromLatin1(name));
                sheet.activate();
                sheet.deleteSheet();
            }
        } catch (const office::OfficeError &) {
        }

        // Saved beside the target first: a failed save leaves an existing file as it was.
        const QFileInfo target(fileName);
        QTemporaryFile temporary(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX.xls").arg(target.completeBaseName())));
        errno = 0;
        if (!temporary.open())
            throw office::OfficeError(office::writeErrorText(fileName, errno));
        temporary.close();
        office::Workbook book = excel->workbooks().item(1);
        try {
            if (majorVersion(*excel) >= 12)
                book.saveAs(temporary.fileName(), office::xlExcel8);
            else
                book.saveAs(temporary.fileName());
            verifySaved(temporary.fileName(), sheetName, TemplateTitles());
        } catch (const office::OfficeError &e) {
            // The operator chose the file, not the hidden one it is written to first.
            QString text = e.message();
            text.replace(QDir::toNativeSeparators(temporary.fileName()), QDir::toNativeSeparators(fileName));
            text.replace(temporary.fileName(), QDir::toNativeSeparators(fileName));
            throw office::OfficeError(text);
        }
        replaceFile(temporary.fileName(), target.absoluteFilePath());
        temporary.setAutoRemove(false);   // it is the target now
        zkMsgBox(QStringLiteral("模板保存成功!\n路径：") + fileName, QStringLiteral("系统提示"), zk::MbOk);
    } catch (const office::OfficeError &e) {
        zkMsgBox(QApplication::activeWindow(), QStringLiteral("模板保存失败\n") + e.message(), QStringLiteral("系统提示"),
                 zk::MbIconWarning);
        quitQuietly(excel.get());
        return false;
    }
    quitQuietly(excel.get());
    return true;
}
