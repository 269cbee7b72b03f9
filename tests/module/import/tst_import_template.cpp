// The import instructions window and the template workbook: the window's texts, the link and
// its save dialog, the template read back with FreeXL and through the common library, the
// question before overwriting, and the failures that must leave an existing file as it was.

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <freexl.h>

#include "data/recordset.h"
#include "import/zkGddmAddMemoForm.h"
#include "import/zkImport.h"
#include "importtestenv.h"
#include "office/automation.h"
#include "sysparam/zkPubUtils.h"
#include "ui/screen.h"
#include "zklib/interactionhook.h"

using namespace importtest;

namespace {

// Caption shared by the success box and the save-failure box. The flags tell the two apart: 0 for
// success, 48 for a failed save.
const QString kNotice = QStringLiteral("系统提示");
const QString kNoExcel = QStringLiteral(
    "创建 Excel 对象异常，生成Excel文件失败。请确认您的计算机是否安装了 Microsoft Office Excel 程序！");
// Plain text that FreeXL cannot open as a workbook, so a file still holding these bytes was not
// rewritten, and one that reads back as a template was.
const QByteArray kOldContent("the operator's own template, edited by hand");

// What FreeXL reads: the sheet names and every cell that holds something, as "row,col=text".
struct Readback
{
    // Stays false when FreeXL cannot open the file. The lists are then empty, so tests that
    // compare only the cells still fail, because the six titles are missing.
    bool ok = false;
    QStringList sheets;
    // Rows and columns count from 0, row by row within a sheet. The cells of all sheets run
    // together without a sheet name, so any text on a second sheet shows up as an extra entry.
    QStringList cells;
};

// Reads the file with a library independent of the program's own reader, so that a mistake shared
// by the program's writer and reader cannot hide. It opens the file, walks every sheet over its
// full dimensions, keeps the filled cells and sets ok only at the end.
Readback readWithFreexl(const QString &path)
{
    Readback r;
    const void *handle = nullptr;
    // FreeXL takes the path as bytes, and the tests use Chinese file names, so the name goes
    // through Qt's file name encoding.
    if (freexl_open(QFile::encodeName(path).constData(), &handle) != FREEXL_OK)
        return r;
    unsigned int sheetCount = 0;
    freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount);
    for (unsigned short s = 0; s < sheetCount; ++s) {
        const char *name = nullptr;
        freexl_get_worksheet_name(handle, s, &name);
        r.sheets << QString::fromUtf8(name);
        // FreeXL reads dimensions and cell values from the active worksheet, so each sheet has to
        // be selected before either call. Without this the cells of one sheet would be reported
        // for all.
        freexl_select_active_worksheet(handle, s);
        unsigned int rows = 0;
        unsigned short cols = 0;
        freexl_worksheet_dimensions(handle, &rows, &cols);
        for (unsigned int row = 0; row < rows; ++row) {
            for (unsigned short col = 0; col < cols; ++col) {
                FreeXL_CellValue cell;
                // Dimensions describe a rectangle that may hold empty cells. Skipping these keeps
                // the result independent of how large a range the writer declared.
                if (freexl_get_cell_value(handle, row, col, &cell) != FREEXL_OK || cell.type == FREEXL_CELL_NULL)
                    continue;
                // Text is stored either in the cell or in the workbook's shared string table, and
                // both count as text. A number or date gets a marker instead, so a title written
                // with the wrong type fails the comparison.
                const QString text = cell.type == FREEXL_CELL_TEXT || cell.type == FREEXL_CELL_SST_TEXT
                                         ? QString::fromUtf8(cell.value.text_value)
                                         : QStringLiteral("(not a text)");
                // The cell text is put in last, so a percent sign with a digit inside it is not
                // taken for one of the placeholders.
                r.cells << QStringLiteral("%1,%2=%3").arg(row).arg(col).arg(text);
            }
        }
    }
    freexl_close(handle);
    r.ok = true;
    return r;
}

// Builds the expected list in the same form as readWithFreexl, from the shared title row: "0,0="
// and the first title, "0,1=" and the second, and so on. Since the lists are compared whole, any
// filled cell beyond row 0 is an error.
QStringList expectedCells()
{
    QStringList cells;
    const Row titles = titleRow();
    for (int c = 0; c < titles.size(); ++c)
        cells << QStringLiteral("0,%1=%2").arg(c).arg(titles[c].toString());
    return cells;
}

// A file that cannot be opened gives "(missing)" and not an empty array, so that a vanished file
// and one truncated to nothing look different in a failed comparison.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// Replaces whatever the file held. The content is flushed and the file closed when f goes out of
// scope, so callers can use the path at once. A failed QVERIFY marks the test as failed but
// returns only from this helper, not from the calling test.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// A folder of its own for the files a test writes, away from the database's.
QString outFolder(Env &env)
{
    const QString dir = env.filePath(QStringLiteral("out"));
    QDir().mkpath(dir);
    return dir;
}

// Lists hidden files as well, so that a temporary file with a leading dot is noticed. Folders are
// left out: a folder standing at the target path does not appear.
QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Files may not grow past `bytes` while it lives, so that a save fails on the way.
class FileSizeLimit
{
public:
    // Lowers the limit for the whole process, so it also hits files unrelated to the save. Keep
    // the object's life as short as the call under test.
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default the kernel ends a process that writes past the limit with SIGXFSZ. With the
        // signal ignored, the write fails with an error the program can report. The signal stays
        // ignored after the object is gone; only the limit is put back.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        // Only the soft limit goes down. The hard limit is kept, because an ordinary process could
        // not raise it again and the destructor could not restore the old value.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }

private:
    rlimit m_old{};
};

} // namespace

// Most tests follow one pattern: set the automation settings, create an Env, prepare the answers
// its hook will give, call the window or SaveImportTemplate, then compare the recorded boxes and
// the files on disk. The hook stands between the program and the user, so message boxes are
// compared as whole lists, which also checks their order and that no further box appeared.
class TstImportTemplate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Env::initProgram();
        // Fixes the scale, so that the pixel sizes and positions compared below do not depend on
        // the screen the tests run on.
        ui::setPixelsPerInchOverride(96);
    }
    // Runs after every test function and data row, failed ones included. The automation state
    // lives outside Env, so without this a version such as "abc" or a switched-off Excel would
    // carry over into the next test.
    void cleanup()
    {
        office::setAutomationAvailable(true);
        office::setAutomationSettings({});
    }

    void savesTheTemplate_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("defaultSheets");
        QTest::addColumn<QStringList>("startupSheets");   // of a start-up workbook template
        QTest::addColumn<QStringList>("sheets");          // in the saved file
        const QStringList data{QStringLiteral("红利转投资频率设置数据")};
        // However many default sheets a new workbook has, one, two or three, the saved file keeps
        // only the template's own.
        QTest::newRow("Excel 2016, three default sheets") << "16.0" << 3 << QStringList() << data;
        QTest::newRow("Excel 2016, one default sheet") << "16.0" << 1 << QStringList() << data;
        QTest::newRow("Excel 2007, two default sheets") << "12.0" << 2 << QStringList() << data;
        QTest::newRow("Excel 2003 saves by the path alone") << "11.0" << 3 << QStringList() << data;
        // Only "Sheet1" to "Sheet3" go, in that order, until the first is missing.
        QTest::newRow("a start-up sheet of the operator's stays")
            << "16.0" << 3 << QStringList{"说明", "Sheet1"} << data + QStringList{"说明"};
        // The search for default sheets ends at once because "Sheet1" is missing, so "Sheet2" and
        // "Sheet3" stay, behind the template's sheet: three sheets in the saved file.
        QTest::newRow("without Sheet1 no default sheet goes")
            << "16.0" << 3 << QStringList{"Sheet2", "Sheet3"} << data + QStringList{"Sheet2", "Sheet3"};
    }

    // Checks one successful save from several sides: the message, the file signature, the content
    // through two readers, and the folder. The settings have to be in place before the save.
    void savesTheTemplate()
    {
        QFETCH(QString, version);
        QFETCH(int, defaultSheets);
        QFETCH(QStringList, startupSheets);
        QFETCH(QStringList, sheets);
        office::setAutomationSettings({version, defaultSheets, startupSheets});
        Env env;
        const QString path = outFolder(env) + "/模板.xls";
        QVERIFY(TzkGddmAddMemoForm::SaveImportTemplate(path));
        // The whole list is compared, so this also shows that no overwrite question comes up for a
        // new file.
        QCOMPARE(env.hook().boxes, box(QStringLiteral("模板保存成功!\n路径：") + path, kNotice, 0));

        // Excel 97-2003: a compound file, with the one sheet and the six titles.
        QVERIFY(contentOf(path).startsWith(QByteArray::fromHex("d0cf11e0a1b11ae1")));
        const Readback back = readWithFreexl(path);
        QVERIFY(back.ok);
        // The order counts too: the template's sheet comes first and any sheet that stayed follows
        // it.
        QCOMPARE(back.sheets, sheets);
        QCOMPARE(back.cells, expectedCells());

        // The common library's reader gives the titles as the one record.
        std::shared_ptr<data::Recordset> records;
        QString error;
        // The title row comes back as data, not as field names, which is why one record with six
        // fields is expected from a template without entries.
        QVERIFY2(ReadExcelToRecordset("select * from [$A1:IU65535]", path, false, records, error), qPrintable(error));
        QCOMPARE(records->recordCount(), 1);
        QCOMPARE(records->fieldCount(), 6);
        records->moveFirst();
        for (int c = 0; c < 6; ++c)
            QCOMPARE(records->value(c).toString(), titleRow().at(c).toString());
        // Nothing is left beside it.
        QCOMPARE(filesIn(outFolder(env)), QStringList{"模板.xls"});
    }

    // Filled in nowhere, the template imports as a file without data.
    void templateImportsAsNoData()
    {
        Env env;
        const QString path = env.filePath("empty-template.xls");
        QVERIFY(TzkGddmAddMemoForm::SaveImportTemplate(path));
        // Drops the box of the successful save, so that the comparison sees only what the import
        // itself reports.
        env.hook().boxes.clear();
        env.runImport(path);
        QCOMPARE(env.hook().boxes, box(path + QStringLiteral("文件没有数据！"), QString(), 0));
    }

    // Two saves to the same path, first refused and then allowed. Answer 7 makes the save return
    // false and leave the bytes alone; answer 6 lets it go on. In both cases the question is the
    // first box.
    void overwriteAsksFirst()
    {
        Env env;
        const QString path = env.filePath("existing.xls");
        const Box question{QStringLiteral("该文件已经存在，要覆盖吗？"), QStringLiteral("询问"), 36};

        writeFile(path, kOldContent);
        env.hook().answers.insert(QStringLiteral("询问"), 7);
        QVERIFY(!TzkGddmAddMemoForm::SaveImportTemplate(path));
        QCOMPARE(env.hook().boxes, QList<Box>{question});
        QCOMPARE(contentOf(path), kOldContent);

        env.hook().boxes.clear();
        env.hook().answers.insert(QStringLiteral("询问"), 6);
        QVERIFY(TzkGddmAddMemoForm::SaveImportTemplate(path));
        QCOMPARE(env.hook().boxes, (QList<Box>{question, {QStringLiteral("模板保存成功!\n路径：") + path, kNotice, 0}}));
        // The old bytes were no workbook, so getting the titles back proves the content was
        // replaced and not added to.
        QCOMPARE(readWithFreexl(path).cells, expectedCells());
    }

    // The file dialog leaves the question of overwriting to the template's own (asked once).
    void theSaveDialogDoesNotAskAboutOverwriting()
    {
        Env env;
        zk::setInteractionHook(nullptr);   // the real dialog, to see what it is asked to do
        TzkGddmAddMemoForm form;
        bool seen = false;
        // Starts at the failing value, so a dialog that was never found cannot pass as one that
        // does not confirm.
        bool confirms = true;
        QTimer poll;
        // Label1Click blocks while the dialog is open. The timer still fires in the dialog's own
        // event loop, which makes it the place to inspect the dialog. Rejecting it there lets
        // Label1Click return; without that the test would wait forever.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                seen = true;
                confirms = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
                dialog->reject();
            }
        });
        poll.start(20);
        form.Label1Click();
        poll.stop();
        // Restored before the checks, because a failing QVERIFY leaves the function at once and
        // would skip it.
        zk::setInteractionHook(&env.hook());
        QVERIFY(seen);
        QVERIFY(!confirms);
        QVERIFY(env.hook().boxes.isEmpty());
    }

    // A new template gets the permissions of any new file under the umask; one written over an
    // existing file keeps that file's.
    void savedTemplateKeepsOrdinaryPermissions()
    {
        Env env;
        const QString fresh = outFolder(env) + "/new.xls";
        const QString existing = outFolder(env) + "/existing.xls";
        writeFile(existing, kOldContent);
        // These flags are mode 0640, the value the file must still have after it is overwritten.
        QVERIFY(QFile::setPermissions(existing, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        env.hook().answers.insert(QStringLiteral("询问"), 6);
        // The umask belongs to the whole process. The old one is kept and set back before the
        // first check, so a failing check cannot leave a changed mask for later tests.
        const mode_t old = ::umask(022);
        const bool savedNew = TzkGddmAddMemoForm::SaveImportTemplate(fresh);
        ::umask(027);
        const bool savedOver = TzkGddmAddMemoForm::SaveImportTemplate(existing);
        ::umask(old);
        QVERIFY(savedNew && savedOver);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(fresh).constData(), &info), 0);
        // An ordinary new file asks for 0666, and the umask 022 takes away the write bits of group
        // and others: 0644. The & 0777 removes the file type bits that st_mode also carries.
        QCOMPARE(int(info.st_mode & 0777), 0644);
        QCOMPARE(::stat(QFile::encodeName(existing).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 0777), 0640);
        QCOMPARE(readWithFreexl(existing).cells, expectedCells());
    }

    // However the save fails, an existing file stays as it was and nothing is left beside it.
    void failedSaveKeepsTheOldFile_data()
    {
        // The cause selects what the test body prepares: "size" limits file growth during the
        // save, "version" sets a version text that is no number, and "folder" puts a directory at
        // the target path itself.
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<QString>("cause");
        QTest::newRow("disk refuses the bytes, over a file") << true << "size";
        QTest::newRow("disk refuses the bytes, new file") << false << "size";
        QTest::newRow("a version that is no number") << true << "version";
        QTest::newRow("a folder in the way") << false << "folder";
    }

    void failedSaveKeepsTheOldFile()
    {
        QFETCH(bool, fileExists);
        QFETCH(QString, cause);
        Env env;
        const QString path = outFolder(env) + "/kept.xls";
        if (fileExists)
            writeFile(path, kOldContent);
        // Creating a folder below the target path turns kept.xls itself into a directory, and one
        // that is not empty, so it can neither be opened as a file nor simply removed.
        if (cause == "folder")
            QVERIFY(QDir().mkpath(path + "/inside"));
        if (cause == "version")
            office::setAutomationSettings({QStringLiteral("abc"), 3, {}});
        // Allows the overwrite, so that the save gets past the question and on to the failure
        // under test.
        env.hook().answers.insert(QStringLiteral("询问"), 6);
        // Taken after the preparation, so an existing file belongs to the expected state and
        // anything more in the later listing was left by the save.
        const QStringList before = filesIn(outFolder(env));

        bool saved = true;
        {
            // The optional lets the limit apply to one cause only, and the block ends it right
            // after the save, before the checks read files or the test log grows.
            std::optional<FileSizeLimit> limit;
            if (cause == "size")
                limit.emplace(1024);
            saved = TzkGddmAddMemoForm::SaveImportTemplate(path);
        }
        QVERIFY(!saved);
        // The failure message comes last; over an existing file the question precedes it. With no
        // box at all, value() gives a default Box for index -1, and the comparisons below fail
        // instead of the program crashing.
        const Box last = env.hook().boxes.value(env.hook().boxes.size() - 1);
        QCOMPARE(last.caption, kNotice);
        QCOMPARE(last.flags, 48);
        // The fixed first line is six characters and a line break, 7 in all, so a longer text
        // means that a cause follows it.
        QVERIFY2(last.text.startsWith(QStringLiteral("模板保存失败\n")) && last.text.size() > 7, qPrintable(last.text));
        if (cause == "version")
            QCOMPARE(last.text, QStringLiteral("模板保存失败\n“abc”不是有效的版本号"));
        // The cause in Chinese, and the file the operator chose, not the one written first.
        if (cause == "size")
            QCOMPARE(last.text, QStringLiteral("模板保存失败\n无法写入文件“%1”：文件超过了允许的大小").arg(path));
        // A "/." in the text would be the path of a hidden temporary file, which means nothing to
        // the operator. The second text is "unknown error", which would hide the cause.
        QVERIFY2(!last.text.contains(QLatin1String("/.")) && !last.text.contains(QStringLiteral("未知错误")),
                 qPrintable(last.text));
        if (fileExists)
            QCOMPARE(contentOf(path), kOldContent);
        if (cause == "folder")
            QVERIFY(QFileInfo(path + "/inside").isDir());
        // The listing includes hidden files, so a temporary file that was not removed makes it
        // differ.
        QCOMPARE(filesIn(outFolder(env)), before);
    }

    // A new workbook that already holds a sheet of the template's name (from the operator's
    // start-up template): the message, nothing written, an existing file left as it was.
    void sheetAlreadyInTheNewWorkbook_data()
    {
        QTest::addColumn<QStringList>("startupSheets");
        QTest::addColumn<bool>("fileExists");
        QTest::newRow("the only sheet, new file") << QStringList{"红利转投资频率设置数据"} << false;
        // Here the clash is with the second sheet, so checking only the first sheet of the new
        // workbook would not be enough.
        QTest::newRow("the second sheet, over a file") << QStringList{"Sheet1", "红利转投资频率设置数据"} << true;
    }

    void sheetAlreadyInTheNewWorkbook()
    {
        QFETCH(QStringList, startupSheets);
        QFETCH(bool, fileExists);
        office::setAutomationSettings({QStringLiteral("16.0"), 3, startupSheets});
        Env env;
        const QString path = outFolder(env) + "/模板.xls";
        if (fileExists)
            writeFile(path, kOldContent);
        env.hook().answers.insert(QStringLiteral("询问"), 6);
        QVERIFY(!TzkGddmAddMemoForm::SaveImportTemplate(path));

        // The question is expected only over an existing file, and before the clash is reported.
        // The clash message differs from a failed save: it has no caption and its flags are 0, not
        // 48.
        QList<Box> expected;
        if (fileExists)
            expected << Box{QStringLiteral("该文件已经存在，要覆盖吗？"), QStringLiteral("询问"), 36};
        expected << Box{QStringLiteral("“红利转投资频率设置数据”已经存在。请检查确认！"), {}, 0};
        QCOMPARE(env.hook().boxes, expected);
        QCOMPARE(filesIn(outFolder(env)), fileExists ? QStringList{"模板.xls"} : QStringList());
        if (fileExists)
            QCOMPARE(contentOf(path), kOldContent);
    }

    void withoutExcel()
    {
        Env env;
        office::setAutomationAvailable(false);
        const QString fresh = env.filePath("fresh.xls"), old = env.filePath("old.xls");
        writeFile(old, kOldContent);
        QVERIFY(!TzkGddmAddMemoForm::SaveImportTemplate(fresh));
        QVERIFY(!TzkGddmAddMemoForm::SaveImportTemplate(old));
        // Two equal boxes, one for each call. No overwrite question appears for the existing file,
        // so the lack of Excel is reported before the user is asked anything.
        QCOMPARE(env.hook().boxes, (QList<Box>{{kNoExcel, {}, 0}, {kNoExcel, {}, 0}}));
        QVERIFY(!QFileInfo::exists(fresh));
        QCOMPARE(contentOf(old), kOldContent);
    }

    // The layout at 96 pixels per inch, and the place: over the host's main window, also when
    // another window is the active one.
    void layoutAndPlace()
    {
        Env env;
        QMainWindow host;
        host.setGeometry(100, 80, 1000, 700);
        host.show();
        QWidget other;
        other.setGeometry(0, 0, 200, 100);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        // Makes the other window the active one, so that a dialog centred on the active window
        // would miss the host's centre by far more than the tolerance below.
        QApplication::setActiveWindow(&other);
        // Set near the end of the script. A failing check inside the lambda returns only from the
        // lambda, so this flag shows that the script ran and got through all its checks.
        bool checked = false;
        env.hook().modalScript = [&](QDialog &dialog) {
            auto &form = static_cast<TzkGddmAddMemoForm &>(dialog);
            // Equal minimum and maximum sizes mean the window cannot be resized.
            QCOMPARE(form.minimumSize(), QSize(635, 386));
            QCOMPARE(form.maximumSize(), QSize(635, 386));
            // Geometry is relative to the parent widget, so the button's rectangle counts from the
            // bottom panel. The three bands fill the window without a gap: 48 + 289 = 337, where
            // the bottom panel starts, and 337 + 49 = 386.
            const std::pair<QWidget *, QRect> places[] = {
                {form.pnlTop, {0, 0, 635, 48}},      {form.imgIcon, {8, 4, 32, 40}},
                {form.pnlBottom, {0, 337, 635, 49}}, {form.btnClose, {550, 12, 75, 29}},
                {form.RichEdit1, {0, 48, 635, 289}},
            };
            for (const auto &[widget, rect] : places)
                QCOMPARE(widget->geometry(), rect);
            const std::pair<QLabel *, QPoint> labels[] = {
                {form.lb_Caption, {53, 8}}, {form.lb_Content, {78, 28}}, {form.Label1, {539, 24}}};
            for (const auto &[label, at] : labels) {
                QCOMPARE(label->pos(), at);
                QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(label->text()));   // not cut off
            }
            // The link starts at x = 539 and the window is 635 wide, so at most 96 pixels are left
            // for its text.
            QVERIFY(form.Label1->geometry().right() < 635);
            // The casts give both list elements the same type, which the initializer list needs.
            for (QWidget *top : {static_cast<QWidget *>(form.pnlTop), static_cast<QWidget *>(form.lb_Content)}) {
                QCOMPARE(top->font().family(), QStringLiteral("宋体"));
                QCOMPARE(top->font().pixelSize(), 12);
            }
            QCOMPARE(form.RichEdit1->font().family(), QStringLiteral("MS Sans Serif"));
            QCOMPARE(form.RichEdit1->font().pixelSize(), 13);
            QCOMPARE(form.RichEdit1->frameShape(), QFrame::NoFrame);
            QVERIFY(!form.btnClose->icon().isNull());
            // Within the frames' few pixels.
            QVERIFY((form.frameGeometry().center() - host.frameGeometry().center()).manhattanLength() <= 6);
            checked = true;
            form.btnClose->click();
        };
        QVERIFY(!ShowImportMemo());
        QVERIFY(checked);
    }

    // Drives the open window through its whole use. The link is clicked three times: cancelled,
    // with a file chosen, and cancelled again to see which folder is offered. The order matters,
    // since the third click depends on the folder remembered from the second.
    void theWindow()
    {
        Env env;
        int shown = 0;
        env.hook().modalScript = [&](QDialog &dialog) {
            ++shown;
            auto *form = qobject_cast<TzkGddmAddMemoForm *>(&dialog);
            QVERIFY(form);
            QCOMPARE(form->windowTitle(), QStringLiteral("导入说明"));
            QCOMPARE(form->size(), QSize(635, 386));
            QCOMPARE(form->lb_Caption->text(), QStringLiteral("红利再投导入说明"));
            QVERIFY(form->lb_Caption->font().bold());
            QCOMPARE(form->lb_Content->text(), QStringLiteral("说明信息"));
            QCOMPARE(form->Label1->text(), QStringLiteral("导入模板下载"));
            QVERIFY(form->Label1->font().underline());
            QCOMPARE(form->Label1->palette().color(QPalette::WindowText), QColor(Qt::blue));
            QCOMPARE(form->btnClose->text(), QStringLiteral("关闭"));
            QVERIFY(form->RichEdit1->isReadOnly());
            QCOMPARE(form->RichEdit1->toPlainText().split('\n'), TzkGddmAddMemoForm::InstructionLines());
            QCOMPARE(TzkGddmAddMemoForm::InstructionLines().size(), 15);
            // Index 3 is the fourth line. The blanks at both ends are part of the text and must
            // match.
            QCOMPARE(TzkGddmAddMemoForm::InstructionLines().at(3),
                     QStringLiteral("    第02列 -----证券类别     4-基金,11-理财产品,例如：11         "));
            QVERIFY(TzkGddmAddMemoForm::InstructionLines().at(8).isEmpty());
            // All fifteen lines fit the area: no scrollbar, nothing hidden below it.
            QApplication::processEvents();
            QVERIFY(!form->RichEdit1->verticalScrollBar()->isVisible());
            QVERIFY(!form->RichEdit1->horizontalScrollBar()->isVisible());
            QCOMPARE(form->RichEdit1->document()->blockCount(), 15);
            // A scroll bar can also be absent because it is switched off, so the height of the
            // text is compared with the visible area as well.
            QVERIFY(form->RichEdit1->document()->size().height() <= form->RichEdit1->viewport()->height());

            // The link: the save dialog, cancelled, writes nothing.
            QTest::mouseClick(form->Label1, Qt::LeftButton);
            // No file has been chosen in the hook yet, so this dialog counts as cancelled.
            QCOMPARE(env.hook().dialogs.size(), 1);
            QCOMPARE(env.hook().dialogs[0].caption, QStringLiteral("选择文件存放路径"));
            // The template's name, in the folder used last (the home folder before any).
            const QString templateName = QStringLiteral("红利转投资频率设置导入模板.xls");
            QCOMPARE(QFileInfo(env.hook().dialogs[0].dir).fileName(), templateName);
            QVERIFY(QFileInfo(env.hook().dialogs[0].dir).isAbsolute());
            QCOMPARE(env.hook().dialogs[0].filter, QStringLiteral("Excel文件 (*.xls)"));
            QVERIFY(env.hook().boxes.isEmpty());

            // Chosen, the template is written there.
            env.hook().chosenFile = env.filePath("下载.xls");
            QTest::mouseClick(form->Label1, Qt::LeftButton);
            QCOMPARE(readWithFreexl(env.hook().chosenFile).cells, expectedCells());
            // Saving the template does not close the instructions; the operator can go on reading.
            QVERIFY(form->isVisible());
            // The next time the dialog opens in the folder chosen then.
            env.hook().chosenFile.clear();
            QTest::mouseClick(form->Label1, Qt::LeftButton);
            // The suggestion joins the last folder with the template's own name, not with the name
            // "下载.xls" that was chosen there.
            QCOMPARE(env.hook().dialogs.last().dir, QDir(env.filePath("")).filePath(templateName));

            QTest::mouseClick(form->btnClose, Qt::LeftButton);
            QVERIFY(!form->isVisible());
        };
        QVERIFY(!ShowImportMemo());
        // The script ran once, so its checks were not skipped and the window was not opened a
        // second time.
        QCOMPARE(shown, 1);

        // Escape closes it too.
        env.hook().modalScript = [&](QDialog &dialog) {
            QTest::keyClick(&dialog, Qt::Key_Escape);
            QVERIFY(!dialog.isVisible());
        };
        // Closing by Escape gives the same result as the button: false.
        QVERIFY(!ShowImportMemo());
    }
};

QTEST_MAIN(TstImportTemplate)
#include "tst_import_template.moc"
