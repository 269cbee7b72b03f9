// The find dialog, driven through the controls library's interaction hook.
#include <functional>

#include <QtTest>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include "fixture.h"
#include "listframe/zkFindDialog.h"
#include "zklib/comboboxvalue.h"
#include "zklib/interactionhook.h"

using fixture::Harness;

namespace {

// Answers modal windows with a script that works the dialog as an operator would.
class ScriptedHook final : public zk::InteractionHook
{
public:
    // Runs while the dialog is on screen. When it is empty the dialog just opens and closes.
    std::function<void(QDialog *)> script;
    // Counts each modal dialog, with or without a script, so a test can also show that none was
    // opened.
    int modals = 0;
    int messageBox(const QString &, const QString &, int) override { return 1; }
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
    // Starts no event loop of its own: the dialog is shown, the script works it directly, and it
    // is hidden again. The call that opened the dialog thus returns with the script finished, and
    // the test can check the outcome on its next line.
    int execModal(QDialog *dialog) override
    {
        ++modals;
        dialog->show();
        if (script)
            script(dialog);
        dialog->hide();
        return 2;
    }
};

// One search as the operator enters it. A null text leaves the edit field untouched, and zero
// presses only opens the dialog.
struct Find
{
    QString text;
    QString scope;   // item text, "" for the first
    int presses;
};

} // namespace

// Lets the expected positions travel through the test data table as a column.
Q_DECLARE_METATYPE(QList<int>)

class TestListFrameFind : public QObject
{
    Q_OBJECT
    ScriptedHook hook;
    // The scope texts offered by the dialog that runFind opened last.
    QStringList offered;

    // Types the text, picks the scope and presses the find button `presses` times, recording
    // the record number after each press.
    QList<int> runFind(Harness &h, const Find &find)
    {
        QList<int> positions;
        // The script refers to locals of runFind, which works because Execute below runs it before
        // the function returns. A later opening therefore needs a script of its own, set
        // beforehand.
        hook.script = [&](QDialog *dialog) {
            auto *edit = dialog->findChild<QLineEdit *>("FEdit");
            auto *combo = dialog->findChild<TzkComboBoxValue *>("FComboBox");
            auto *button = dialog->findChild<QPushButton *>("FFindButton");
            offered = combo->Items();
            if (!find.text.isNull()) {
                // Selecting first makes the typed text replace a remembered one instead of being
                // added to it.
                edit->selectAll();
                QTest::keyClicks(edit, find.text);
            }
            if (!find.scope.isEmpty())
                combo->SetItemIndex(int(combo->Items().indexOf(find.scope)));
            for (int i = 0; i < find.presses; ++i) {
                QTest::mouseClick(button, Qt::LeftButton);
                positions << h.dataSet.recNo();
            }
        };
        // Goes through the action, as the menu and the shortcut do, so the frame builds the dialog
        // and remembers its input in the usual way.
        h.frame->acFind->Execute();
        return positions;
    }

private slots:
    void initTestCase() { zk::setInteractionHook(&hook); }
    // The hook is a member of this test object, so it is taken out again before the object goes
    // away.
    void cleanupTestCase() { zk::setInteractionHook(nullptr); }
    void init() { ui::runActionUpdates(); }

    void search_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<int>("presses");
        QTest::addColumn<QList<int>>("positions");
        // The search begins after the current record: from 5 it finds 6 and 7, then runs past the
        // last record and goes on from the first, finding 1.
        QTest::newRow("all columns, wraps") << 5 << "600" << "" << 3 << QList<int>{6, 7, 1};
        QTest::newRow("blanks trimmed") << 1 << "  600003 " << "" << 1 << QList<int>{4};
        // Record 6 is the only match. The search goes once round and ends where it began, so a
        // second press gives 6 again.
        QTest::newRow("only in current: stays") << 6 << "zeta" << "" << 2 << QList<int>{6, 6};
        QTest::newRow("case respected") << 1 << "gamma" << "" << 1 << QList<int>{1};
        QTest::newRow("case exact") << 1 << "GAMMA" << "" << 1 << QList<int>{3};
        // Limited to the name column the first hit is record 4; the codes, where record 2 already
        // contains "600", are left out.
        QTest::newRow("one column") << 1 << "60" << "证券名称" << 1 << QList<int>{4};
        // The next rows show that a number is matched both as displayed and as stored: "1,234.5"
        // and "1234.5" find the same record.
        QTest::newRow("displayed decimal") << 1 << "12.500" << "比例" << 1 << QList<int>{4};
        QTest::newRow("plain value") << 1 << "1234.5" << "比例" << 1 << QList<int>{6};
        QTest::newRow("grouped display") << 1 << "1,234.5" << "比例" << 1 << QList<int>{6};
        QTest::newRow("empty text does nothing") << 2 << "" << "" << 1 << QList<int>{2};
        QTest::newRow("from last to first") << 8 << "Alpha" << "" << 1 << QList<int>{1};
    }
    void search()
    {
        Harness h;
        h.dataSet.setRecNo(FETCH(int, start));
        const QList<int> positions = runFind(h, {FETCH(QString, text), FETCH(QString, scope), FETCH(int, presses)});
        QCOMPARE(positions, FETCH(QList<int>, positions));
        QCOMPARE(offered, (QStringList{"<全部>", "编号", "证券代码", "证券名称", "比例"}));
    }

    void remembersTextAndColumn()
    {
        Harness h;
        runFind(h, {"600", "证券代码", 1});
        // Starting from record 1, the next code with "600" is in record 2; the second dialog goes
        // on from there and reaches 4.
        QCOMPARE(h.dataSet.recNo(), 2);
        QString shownText, shownScope;
        // Nothing is typed this time, so what the script reads is what the frame remembered, and
        // Enter searches with it.
        hook.script = [&](QDialog *dialog) {
            shownText = dialog->findChild<QLineEdit *>("FEdit")->text();
            auto *combo = dialog->findChild<TzkComboBoxValue *>("FComboBox");
            shownScope = combo->Items().value(combo->ItemIndex());
            QTest::keyClick(dialog->findChild<QLineEdit *>("FEdit"), Qt::Key_Return);   // the default button
        };
        h.frame->acFind->Execute();
        QCOMPARE(shownText, QString("600"));
        QCOMPARE(shownScope, QString("证券代码"));
        QCOMPARE(h.dataSet.recNo(), 4);

        // The remembered column is hidden since: first item, empty text.
        h.frame->FindColumn("vc_zqdm", false)->setVisible(false);
        // The same script runs again and overwrites both captured texts with what the dialog shows
        // now.
        h.frame->acFind->Execute();
        QCOMPARE(shownText, QString());
        QCOMPARE(shownScope, QString("<全部>"));
    }

    // The column is remembered by its field: after switching to multi-select (a check-box
    // column in front) the search goes on in the same column.
    void remembersTheColumnAcrossSelectModes()
    {
        Harness h;
        runFind(h, {"600", "证券代码", 1});
        QCOMPARE(h.dataSet.recNo(), 2);
        h.frame->SetMultiSelect(true);
        QString shownScope;
        hook.script = [&](QDialog *dialog) {
            auto *combo = dialog->findChild<TzkComboBoxValue *>("FComboBox");
            shownScope = combo->Items().value(combo->ItemIndex());
            QTest::keyClick(dialog->findChild<QLineEdit *>("FEdit"), Qt::Key_Return);
        };
        h.frame->acFind->Execute();
        QCOMPARE(shownScope, QString("证券代码"));
        QCOMPARE(h.dataSet.recNo(), 4);
    }

    void scopeItems()
    {
        Harness h;
        h.frame->SetMultiSelect(true);
        h.frame->SetVerifyEnabled(true);
        // The selection and status columns are not hidden here, yet they are missing from the
        // offered items: they cannot be searched.
        for (const char *field : {"l_bh", "vc_zqjc", "n_rate", "VC_MAKER", "VC_FHR"})
            h.frame->FindColumn(field, false)->setVisible(false);
        runFind(h, {"", "", 0});
        QCOMPARE(offered, QStringList{"证券代码"});   // one column: no "<全部>"
    }

    void disabledFind()
    {
        Harness h;
        h.frame->SetFindEnabled(false);
        QVERIFY(!h.frame->FindEnabled());
        // Enabled states are brought up to date by the action updates, so these have to run after
        // each change of the switch, before the state or the shortcut is tried.
        ui::runActionUpdates();
        QVERIFY(h.frame->acFind->Visible() && !h.frame->acFind->Enabled());
        // The hook is shared by the tests of this class, so the count starts anew here.
        hook.modals = 0;
        h.grid()->setFocus();
        QTest::keyClick(h.grid(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(hook.modals, 0);
        h.frame->SetFindEnabled(true);
        ui::runActionUpdates();
        hook.script = nullptr;
        QTest::keyClick(h.grid(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(hook.modals, 1);
    }

    void dialogLayoutInDialogUnits()
    {
        QWidget owner;
        owner.setFont(QFont("Noto Sans CJK SC", 9));
        TzkFindDialog dialog(&owner);
        const QFontMetrics metrics(dialog.FForm->font());
        // The average letter width over the 52 letters, in whole pixels. Together with the font
        // height it is the base for dialog units.
        const int cx = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52;
        const int cy = metrics.height();
        // A horizontal unit is a quarter of the letter width and a vertical one an eighth of the
        // height. With cx = 6, ux(50) is 75; with cy = 13, uy(14) is 22.75, rounded to 23.
        auto ux = [&](int n) { return int(std::lround(n * cx / 4.0)); };
        auto uy = [&](int n) { return int(std::lround(n * cy / 8.0)); };
        QCOMPARE(dialog.FForm->windowTitle(), QString("查找"));
        QCOMPARE(dialog.FForm->width(), ux(180));
        // The height is taken from the widget itself, since only the position and the width are
        // laid out in dialog units.
        QCOMPARE(dialog.FEdit->geometry(), QRect(ux(48), uy(12) - 4, ux(124), dialog.FEdit->height()));
        QCOMPARE(dialog.FEdit->maxLength(), 255);
        QCOMPARE(dialog.FComboBox->x(), ux(48));
        // QRect::bottom() is the last pixel row inside the rectangle, so 1 is added to get the
        // edge below it; the gap of 12 is in plain pixels.
        QCOMPARE(dialog.FComboBox->y(), dialog.FEdit->geometry().bottom() + 1 + 12);
        QCOMPARE(dialog.FFindButton->geometry(),
                 QRect(ux(63), dialog.FComboBox->geometry().bottom() + 1 + 15, ux(50), uy(14)));
        QCOMPARE(dialog.FCancelButton->geometry().left(), ux(117));
        QCOMPARE(dialog.FForm->height(), dialog.FCancelButton->geometry().bottom() + 1 + 13);
        QVERIFY(dialog.FFindButton->isDefault());
    }
};

QTEST_MAIN(TestListFrameFind)
#include "tst_listframe_find.moc"
