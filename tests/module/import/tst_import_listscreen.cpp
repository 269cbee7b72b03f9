// The import from the list screen, as the operator runs it: the import action and the
// instructions item of the import button's menu, the screen's review switch in every request,
// the report, and the reload that shows the new settings.

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "data/dataset.h"
#include "import/zkGddmAddMemoForm.h"
#include "importtestenv.h"
#include "listscreen/zkShowDivrinForm.h"
#include "screenwindow.h"
#include "ui/action.h"
#include "zkfa/session.h"
#include "zkfa/waitform.h"

using namespace importtest;

namespace {

int listedRows(TShowDivrinForm &screen)
{
    return screen.AccountListDataSet->recordCount();
}

} // namespace

class TstImportListScreen : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Env::initProgram(); }

    void importFromTheScreen()
    {
        Env env;
        zkfa::setCurrentAccountBook(QStringLiteral("1"));
        screentest::ScreenWindow window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.window()));
        TShowDivrinForm *screen = &window.screen();
        QVERIFY(screen->FVerifyOn);   // the demo's review parameter is "1"
        const int before = listedRows(*screen);

        const QString path = writeWorkbook(env.filePath("screen.xlsx"), Format::Xlsx,
                                           {titleRow(), {1, 4, fund(0).zqdm, 0}, {1, 11, product(0).zqdm, 1, 2, 20250101},
                                            {2, 4, fund(0).zqdm, 1, 1}});
        env.hook().chosenFile = path;
        env.transport().calls.clear();
        // While the server takes the rows, the wait window says so and its bar runs busy.
        QString title, stage;
        bool busy = false;
        env.transport().afterCall = [&](const Call &c) {
            if (c.method != QLatin1String("Divrin_Import"))
                return;
            title = zkfa::waitFormText();
            stage = zkfa::waitFormStageText();
            busy = zkfa::waitFormBusy();
        };
        screen->actImport->trigger();
        env.transport().afterCall = nullptr;
        QCOMPARE(title, QStringLiteral("导入红利再投资频率设置开始，请稍候..."));
        QCOMPARE(stage, QStringLiteral("正在提交3条记录…"));
        QVERIFY(busy);

        QCOMPARE(env.hook().boxes, box(QStringLiteral("文件中共有3条记录，成功导入3条记录"),
                                       QStringLiteral("导入红利再投资频率设置"), 64));
        QCOMPARE(env.transport().callsOf("Divrin_List_Excel").value(0).parameters,
                 QStringLiteral("<Param Verify=\"1\" ztbh=\"0\" sclb=\"3\"/>"));
        QCOMPARE(env.importedItems().count(QStringLiteral("Verify=\"1\"")), 3);
        // The refresh button reloaded the list after the submission; book 1 shows two more.
        const QList<Call> &calls = env.transport().calls;
        QVERIFY(!calls.isEmpty());
        QCOMPARE(calls.last().method, QStringLiteral("Divrin_List"));
        QCOMPARE(listedRows(*screen), before + 2);
        QVERIFY(!QApplication::overrideCursor());
    }

    void instructionsFromTheMenu()
    {
        Env env;
        zkfa::setCurrentAccountBook(QStringLiteral("1"));
        screentest::ScreenWindow window(false);
        TShowDivrinForm &screen = window.screen();
        QStringList shown;
        env.hook().modalScript = [&](QDialog &dialog) {
            shown << QString::fromLatin1(dialog.metaObject()->className());
            static_cast<TzkGddmAddMemoForm &>(dialog).btnClose->click();
        };
        screen.mni2->trigger();
        QCOMPARE(shown, QStringList{"TzkGddmAddMemoForm"});
    }
};

QTEST_MAIN(TstImportListScreen)
#include "tst_import_listscreen.moc"
