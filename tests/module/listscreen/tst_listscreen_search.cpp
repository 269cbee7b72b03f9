// The list screen's search bar, select-mode button and maintenance notes, driven by keys and
// clicks on the demo data of book 1.
#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include "listscreen/GzzxtjFrm.h"
#include "listscreen/zkShowDivrinForm.h"
#include "screentestenv.h"
#include "zklib/comboboxvalue.h"

using namespace screentest;

namespace {

QString currentCode(const TShowDivrinForm &s)
{
    return s.AccountListDataSet->fieldByName("vc_zqdm").asString();
}

void typeSearch(TShowDivrinForm &s, const QString &text)
{
    s.edtCodePos->setFocus();
    s.edtCodePos->selectAll();
    QTest::keyClick(s.edtCodePos, Qt::Key_Backspace);
    // Latin characters as keys, Chinese ones as the input method commits them; each one a change.
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(s.edtCodePos, c.toLatin1());
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(s.edtCodePos, &commit);
        }
    }
}

void chooseField(TShowDivrinForm &s, int index)
{
    s.cbbPosType->setFocus();
    while (s.cbbPosType->ItemIndex() != index)
        QTest::keyClick(s.cbbPosType, s.cbbPosType->ItemIndex() < index ? Qt::Key_Down : Qt::Key_Up);
}

} // namespace

class TestListScreenSearch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Env::initProgram(); }

    void locateAndFilter_data();
    void locateAndFilter();
    void filterToLocateShowsAll();
    void filterClearsSelection();
    void wildcardsAreTypedCharacters();
    void clickingTheCheckedModeSearchesNotAgain();
    void selectModeButtonAndMenu();
    void maintenanceNotes_data();
    void maintenanceNotes();
    void maintenanceNotesCentredOnMainForm();
};

void TestListScreenSearch::locateAndFilter_data()
{
    QTest::addColumn<int>("field");        // 0 code, 1 name
    QTest::addColumn<bool>("filter");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("current");  // security code of the current record
    QTest::newRow("locate code, blanks around") << 0 << false << " 06 " << 7 << "000621";
    QTest::newRow("locate code anywhere") << 0 << false << "8" << 7 << "000686";
    QTest::newRow("locate name") << 1 << false << "天天" << 7 << "001134";
    QTest::newRow("locate nothing keeps current") << 0 << false << "5" << 7 << "000330";
    QTest::newRow("filter code") << 0 << true << "0397" << 2 << "000397";
    QTest::newRow("filter name") << 1 << true << "货币" << 2 << "000686";
    QTest::newRow("filter nothing") << 0 << true << "zz" << 0 << "";
}

void TestListScreenSearch::locateAndFilter()
{
    QFETCH(int, field);
    QFETCH(bool, filter);
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(QString, current);
    Env env;
    env.login(1);
    ScreenWindow w;
    TShowDivrinForm &s = w.screen();
    QCOMPARE(s.AccountListDataSet->recordCount(), 7);
    QCOMPARE(currentCode(s), QString("000330"));

    chooseField(s, field);
    QCOMPARE(s.cbbPosType->Value(), QString(field == 0 ? "VC_ZQDM" : "VC_ZQJC"));
    if (filter)
        QTest::mouseClick(s.rbFilter, Qt::LeftButton);
    typeSearch(s, text);
    QCOMPARE(s.AccountListDataSet->recordCount(), count);
    if (count > 0)
        QCOMPARE(currentCode(s), current);
    // Clearing the box shows every record again.
    typeSearch(s, "");
    QCOMPARE(s.AccountListDataSet->recordCount(), 7);
}

void TestListScreenSearch::filterToLocateShowsAll()
{
    Env env;
    env.login(1);
    ScreenWindow w;
    TShowDivrinForm &s = w.screen();
    chooseField(s, 1);
    QTest::mouseClick(s.rbFilter, Qt::LeftButton);
    typeSearch(s, "货币");
    QCOMPARE(s.AccountListDataSet->recordCount(), 2);
    // The mode change applies the same text at once: everything visible, the first match current.
    QTest::mouseClick(s.rbPos, Qt::LeftButton);
    QCOMPARE(s.AccountListDataSet->recordCount(), 7);
    QCOMPARE(currentCode(s), QString("000686"));
    // So does a change of the field: "货币" is no code, so the current record stays.
    chooseField(s, 0);
    QCOMPARE(s.AccountListDataSet->recordCount(), 7);
    QCOMPARE(currentCode(s), QString("000686"));
}

void TestListScreenSearch::filterClearsSelection()
{
    Env env;
    env.login(1);
    ScreenWindow w;
    TShowDivrinForm &s = w.screen();
    s.N_MultiSelect->trigger();
    const QList<qint64> keys = listedKeys(s);
    clickRecord(s, keys[3], Qt::ControlModifier);
    QCOMPARE(s.ListFrame->Selected().Count(), 2);
    QTest::mouseClick(s.rbFilter, Qt::LeftButton);
    QTest::keyClicks(s.edtCodePos, "0");
    QCOMPARE(s.ListFrame->Selected().Count(), 0);
    clickRecord(s, listedKeys(s).first(), Qt::ControlModifier);
    QCOMPARE(s.ListFrame->Selected().Count(), 1);
    QTest::keyClicks(s.edtCodePos, "0");
    QCOMPARE(s.ListFrame->Selected().Count(), 0);
}

// The operator types characters: % and * among them match themselves, so no code or name of
// the demo list holds them and the filter shows nothing; locating finds nothing and stays.
void TestListScreenSearch::wildcardsAreTypedCharacters()
{
    Env env;
    env.login(1);
    ScreenWindow w;
    TShowDivrinForm &s = w.screen();
    for (bool filter : {true, false}) {
        QTest::mouseClick(filter ? s.rbFilter : s.rbPos, Qt::LeftButton);
        for (const char *text : {"z%", "0%3", "0*3", "%", "*", "'", "0'3%", "[0]"}) {
            typeSearch(s, QString::fromUtf8(text));
            QVERIFY2(s.AccountListDataSet->recordCount() == (filter ? 0 : 7), text);
        }
        // A text that matches keeps matching with a wildcard removed again.
        typeSearch(s, QStringLiteral("0397"));
        QCOMPARE(s.AccountListDataSet->recordCount(), filter ? 2 : 7);
        QCOMPARE(currentCode(s), QStringLiteral("000397"));
    }
    QVERIFY(env.hook().boxes.isEmpty());
}

// A click on the mode button that is already checked changes nothing: the current record,
// moved by hand since the last search, stays.
void TestListScreenSearch::clickingTheCheckedModeSearchesNotAgain()
{
    Env env;
    env.login(1);
    ScreenWindow w;
    TShowDivrinForm &s = w.screen();
    typeSearch(s, QStringLiteral("0397"));
    QCOMPARE(currentCode(s), QStringLiteral("000397"));
    s.AccountListDataSet->first();
    const QString moved = currentCode(s);
    QVERIFY(moved != QStringLiteral("000397"));
    QTest::mouseClick(s.rbPos, Qt::LeftButton);
    QCOMPARE(currentCode(s), moved);
    // Switching to the filter and back searches each time.
    QTest::mouseClick(s.rbFilter, Qt::LeftButton);
    QCOMPARE(s.AccountListDataSet->recordCount(), 2);
    QTest::mouseClick(s.rbFilter, Qt::LeftButton);
    QCOMPARE(s.AccountListDataSet->recordCount(), 2);
    QTest::mouseClick(s.rbPos, Qt::LeftButton);
    QCOMPARE(s.AccountListDataSet->recordCount(), 7);
    QCOMPARE(currentCode(s), QStringLiteral("000397"));
}

void TestListScreenSearch::selectModeButtonAndMenu()
{
    Env env;
    env.login(1);
    ScreenWindow w;
    TShowDivrinForm &s = w.screen();
    // The frame's mode, the ticks and the caption, which must agree: "multi" or "single".
    auto mode = [&]() -> QString {
        const bool multi = s.ListFrame->MultiSelect();
        if (s.N_MultiSelect->isChecked() != multi || s.N_SingleSelect->isChecked() == multi
            || s.btnSelectOption->text() != (multi ? "多选" : "单选"))
            return "inconsistent";
        return multi ? "multi" : "single";
    };
    auto clickButton = [&] { QTest::mouseClick(s.btnSelectOption, Qt::LeftButton, {}, QPoint(8, 8)); };

    QCOMPARE(mode(), QString("single"));
    clickButton();
    QCOMPARE(mode(), QString("multi"));
    QCOMPARE(s.ListFrame->Selected().Count(), 1);
    clickButton();
    QCOMPARE(mode(), QString("single"));
    // Choosing the item of the mode in force keeps it.
    s.N_SingleSelect->trigger();
    QCOMPARE(mode(), QString("single"));
    s.N_MultiSelect->trigger();
    QCOMPARE(mode(), QString("multi"));
    s.N_MultiSelect->trigger();
    QCOMPARE(mode(), QString("multi"));
    s.N_SingleSelect->trigger();
    QCOMPARE(mode(), QString("single"));
}

void TestListScreenSearch::maintenanceNotes_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("close button") << false;
    QTest::newRow("Escape") << true;
}

void TestListScreenSearch::maintenanceNotes()
{
    QFETCH(bool, byEscape);
    Env env;
    env.login(1);
    ScreenWindow w;
    bool closed = false;
    int result = -1;
    env.hook().script = [&](QDialog &dialog) {
        auto *notes = qobject_cast<TGzzxtjFrm *>(&dialog);
        QVERIFY(notes);
        QCOMPARE(notes->windowTitle(), QString("红利再投资频率设置说明"));
        QCOMPARE(notes->size(), QSize(642, 207));
        QCOMPARE(notes->lb_Caption->text(), QString("红利再投资频率设置说明"));
        QVERIFY(notes->lb_Caption->font().bold());
        QCOMPARE(notes->lb_Content->text(), QString("说明"));
        QCOMPARE(notes->Panel3->height(), 48);
        QCOMPARE(notes->pnl4->height(), 49);
        QCOMPARE(notes->Image1->size(), QSize(32, 40));
        QCOMPARE(notes->btnClose->text(), QString("关闭"));
        QCOMPARE(notes->RichEdit2->frameShape(), QFrame::NoFrame);
        QCOMPARE(notes->RichEdit2->parentWidget(), notes->pnl2);
        QCOMPARE(notes->RichEdit2->toPlainText().split('\n'),
                 QStringList({"可以按券设置红利转投资模式、是否转投、转投日期；",
                              "未在此模块设置券的转投信息，则未设置券依照系统参数“复利型货币基金自动红利再投”进行处理。"}));
        QVERIFY(!notes->pnl2->isEnabled());
        if (byEscape)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(notes->btnClose, Qt::LeftButton);
        closed = !dialog.isVisible();
        result = notes->ModalResult();
    };
    QTest::mouseClick(w.screen().lblSysm, Qt::LeftButton);
    QCOMPARE(env.hook().modalClasses, QStringList{"TGzzxtjFrm"});
    QVERIFY(closed);
    QCOMPARE(result, int(ui::mrCancel));
}

// The notes open without an owner: they centre on the main form even when another window is
// the active one.
void TestListScreenSearch::maintenanceNotesCentredOnMainForm()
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
    QApplication::setActiveWindow(&other);
    QPoint offset(-1, -1);
    env.hook().script = [&](QDialog &dialog) {
        offset = dialog.frameGeometry().center() - host.frameGeometry().center();
        QTest::keyClick(&dialog, Qt::Key_Escape);
    };
    TGzzxtjFrm notes;
    notes.ShowModal();
    QCOMPARE(env.hook().modalClasses, QStringList{"TGzzxtjFrm"});
    // Within the frames' few pixels.
    QVERIFY2(offset.manhattanLength() <= 6, qPrintable(QString("%1,%2").arg(offset.x()).arg(offset.y())));
}

QTEST_MAIN(TestListScreenSearch)
#include "tst_listscreen_search.moc"
