// The four-eyes road through the host: operator 1 edits a setting in the module, the host
// switches to operator 2, who verifies it; the list follows each step.

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <functional>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "hostoptions.h"
#include "hostsession.h"
#include "hosttestenv.h"
#include "hostwindow.h"
#include "ui/action.h"
#include "zkfa/combobook.h"
#include "zkfa/session.h"
#include "zklib/comboboxvalue.h"

namespace {

using fundhost::THostWindow;

// The module's grid as the operator reads it: rows by security code, cells by column title.
class ListView
{
public:
    // Picks a visible item view whose model has more than 5 columns, which passes over smaller
    // lists; if several qualify, the last one found stays. Without a match m_view remains null, so
    // valid must be asked before the other methods are used.
    explicit ListView(QWidget *module)
    {
        for (QAbstractItemView *view : module->findChildren<QAbstractItemView *>())
            if (view->isVisible() && view->model() && view->model()->columnCount() > 5)
                m_view = view;
    }

    bool valid() const { return m_view != nullptr; }

    int column(const QString &title) const
    {
        // Titles are looked up in the header rather than by fixed numbers, so the tests do not
        // depend on the column order.
        const QAbstractItemModel *model = m_view->model();
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal).toString() == title)
                return c;
        return -1;
    }

    int row(const QString &code) const
    {
        // Finds the code column once, then compares the displayed text row by row; the first match
        // wins and -1 means that the code is not listed.
        const int c = column(QStringLiteral("证券代码"));
        for (int r = 0; r < m_view->model()->rowCount(); ++r)
            if (cell(r, c) == code)
                return r;
        return -1;
    }

    QString cell(int row, int column) const { return m_view->model()->index(row, column).data().toString(); }
    // Looks up row and column afresh on each call, so the answer stays right after the list is
    // reloaded or sorted anew.
    QString cell(const QString &code, const QString &title) const { return cell(row(code), column(title)); }

    // Makes the row current as moving onto it in the grid does (from no row, so that the
    // move always happens).
    void choose(const QString &code) const
    {
        m_view->setCurrentIndex({});
        m_view->setCurrentIndex(m_view->model()->index(row(code), column(QStringLiteral("证券代码"))));
        // Lets events queued by the move be handled before the caller goes on.
        QApplication::processEvents();
    }

private:
    // Belongs to the module's widget tree, so a ListView is good only as long as its module is
    // open.
    QAbstractItemView *m_view = nullptr;
};

// Runs a command of the module once its update handlers have had their say, as they do when
// the application goes idle after the operator's last move.
bool runCommand(QWidget *module, const char *name)
{
    QApplication::processEvents();
    ui::runActionUpdates();
    auto *action = module->findChild<QAction *>(QLatin1String(name));
    // False stands for a missing command as well as a disabled one; the check that the maker
    // cannot verify rests on the disabled case.
    if (!action || !action->isEnabled())
        return false;
    // Directly connected handlers have run when trigger returns, including an editor that the hook
    // answered; processEvents then delivers what they queued.
    action->trigger();
    QApplication::processEvents();
    return true;
}

// Answers the editor: sets its fields as the step asks, then presses OK.
class EditorScript
{
public:
    // Puts itself into the hook as the answer to modal windows. The lambda keeps this, so the
    // script must stay alive and in place while windows may still open through the hook.
    explicit EditorScript(hosttest::RecordingHook &hook)
    {
        hook.modal = [this](QDialog *dialog) {
            shown << QString::fromLatin1(dialog->metaObject()->className());
            // Shown for real, because visibility tells further down whether the OK button closed
            // the dialog.
            dialog->show();
            // With no fill set, the dialog is confirmed with the values it opened with, as the
            // verifying steps need.
            if (fill)
                fill(*dialog);
            if (auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("BBtnOK")))
                ok->click();
            // A dialog still visible after the click did not accept it and counts as 2, the same
            // answer the hook gives for a cancelled window. A closed one has left its own code in
            // result.
            const int result = dialog->isVisible() ? 2 : dialog->result();
            dialog->hide();
            return result;
        };
    }

    static TzkComboBoxValue *field(QDialog &dialog, const char *name)
    {
        return dialog.findChild<TzkComboBoxValue *>(QLatin1String(name));
    }

    // Class names of the dialogs in the order they opened; the test counts them to see that a
    // command opened exactly one.
    QStringList shown;
    std::function<void(QDialog &)> fill;
};

// Turns each recorded box into a failure that quotes its text, then empties the list so that the
// next step is not blamed for the same box.
void expectNoMessages(hosttest::RecordingHook &hook)
{
    for (const auto &box : hook.boxes)
        ADD_FAILURE() << box.caption.toStdString() << ": " << box.text.toStdString();
    hook.boxes.clear();
}

// Walks one database through both roles: operator 1 adds one setting and edits another, fails to
// verify his own edit, then operator 2 verifies both. The steps build on each other, so ASSERT_
// guards what the next ones need and EXPECT_ the details.
TEST(FourEyes, OperatorOneAddsAndEditsOperatorTwoVerifiesAndTheListFollows)
{
    hosttest::testHome();
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("demo.db"));
    QString error;
    ASSERT_TRUE(fundhost::loginEmbedded(db, 1, &error)) << error.toStdString();
    hosttest::RecordingHook hook;
    EditorScript editor(hook);
    // The callback is the login for the switch of operators: it signs in operator 2 on the same
    // database without asking, and gives false if that fails.
    THostWindow window(fundhost::findPlugins(QFileInfo(QStringLiteral(ZK_MODULE_PATH)).absolutePath()),
                       [&db](QWidget *, int) {
                           QString why;
                           return fundhost::loginEmbedded(db, 2, &why);
                       });
    window.show();
    const QString edited = QStringLiteral("000330");

    QWidget *module = window.openModule(QStringLiteral("zkdivrin"), &error);
    ASSERT_NE(module, nullptr) << error.toStdString();
    ListView list(module);
    ASSERT_TRUE(list.valid());
    // The demo data must list 000330 with reinvestment on and no pending state, or the later
    // changes would prove nothing.
    ASSERT_GE(list.row(edited), 0);
    ASSERT_EQ(list.cell(edited, QStringLiteral("是否转投")), QStringLiteral("是"));
    ASSERT_EQ(list.cell(edited, QStringLiteral("状态")), QString());

    // Operator 1 adds a setting, daily reinvestment, for a security the book has none for.
    QString added;
    editor.fill = [&](QDialog &dialog) {
        auto *book = dialog.findChild<TzkComboBook *>(QStringLiteral("cbbZtbh"));
        // A failed ASSERT_ leaves only this lambda. The script would still press OK, so the test
        // checks added again after the command.
        ASSERT_TRUE(book);
        book->SetValue(CurrentAccountBook());
        TzkComboBoxValue *zqdm = EditorScript::field(dialog, "cbbZqdm");
        ASSERT_TRUE(zqdm);
        const QStringList items = zqdm->Items();
        // Takes the first security not yet in the list and stops as soon as added is set. The code
        // is the item's text up to the first space: "000330 Name" gives 000330.
        for (int i = 0; i < items.size() && added.isEmpty(); ++i) {
            const QString code = items[i].section(QLatin1Char(' '), 0, 0);
            if (list.row(code) < 0) {
                zqdm->SetItemIndex(i);
                added = code;
            }
        }
        EditorScript::field(dialog, "cbbSfzt")->SetValue(QStringLiteral("1"));
        EditorScript::field(dialog, "cbbZtms")->SetValue(QStringLiteral("1"));
    };
    ASSERT_TRUE(runCommand(module, "acAdd"));
    ASSERT_EQ(editor.shown.size(), 1);
    ASSERT_FALSE(added.isEmpty());
    expectNoMessages(hook);
    // The state column shows a change that awaits verification: 新增 for an added setting, 修改 for an
    // edited one, empty once verified.
    EXPECT_EQ(list.cell(added, QStringLiteral("状态")), QStringLiteral("新增"));
    EXPECT_EQ(list.cell(added, QStringLiteral("转投模式")), QStringLiteral("每日转投"));
    EXPECT_EQ(list.cell(added, QStringLiteral("修改人")), QStringLiteral("张三"));

    // Operator 1 edits another: reinvestment off.
    editor.fill = [](QDialog &dialog) { EditorScript::field(dialog, "cbbSfzt")->SetValue(QStringLiteral("0")); };
    // The add may have left another row current, so the row to edit is chosen explicitly.
    list.choose(edited);
    ASSERT_TRUE(runCommand(module, "acEdit"));
    ASSERT_EQ(editor.shown.size(), 2);
    expectNoMessages(hook);
    EXPECT_EQ(list.cell(edited, QStringLiteral("状态")), QStringLiteral("修改"));
    EXPECT_EQ(list.cell(edited, QStringLiteral("是否转投")), QStringLiteral("否"));
    EXPECT_EQ(list.cell(edited, QStringLiteral("修改人")), QStringLiteral("张三"));
    // Chosen again so that the refusal below concerns this very row and not a missing selection.
    list.choose(edited);
    EXPECT_FALSE(runCommand(module, "acVerify")) << "the maker cannot verify his own change";

    // Operator 2 verifies both.
    ASSERT_TRUE(window.switchOperator());
    module = window.openModule(QStringLiteral("zkdivrin"), &error);
    ASSERT_NE(module, nullptr) << error.toStdString();
    // The first ListView points into operator 1's module, so the module opened for operator 2
    // needs a view of its own.
    ListView checked(module);
    ASSERT_TRUE(checked.valid());
    // From here on the script only presses OK, which confirms the values operator 1 entered.
    editor.fill = nullptr;
    for (const QString &code : {added, edited}) {
        SCOPED_TRACE(code.toStdString());
        // The state must be pending beforehand, so that finding it empty afterwards shows the
        // effect of the verification.
        EXPECT_NE(checked.cell(code, QStringLiteral("状态")), QString());
        checked.choose(code);
        // Counted per round, since shown still holds the dialogs of the earlier steps.
        const auto before = editor.shown.size();
        ASSERT_TRUE(runCommand(module, "acVerify"));
        EXPECT_EQ(editor.shown.size(), before + 1);
        expectNoMessages(hook);
        EXPECT_EQ(checked.cell(code, QStringLiteral("状态")), QString());
        EXPECT_EQ(checked.cell(code, QStringLiteral("复核人")), QStringLiteral("李四"));
    }
    // Verification must keep the values operator 1 entered and clear only the pending state.
    EXPECT_EQ(checked.cell(edited, QStringLiteral("是否转投")), QStringLiteral("否"));
    EXPECT_EQ(checked.cell(added, QStringLiteral("转投模式")), QStringLiteral("每日转投"));

    // The modules are closed while the session still exists; only then does the logout end it.
    window.closeModules();
    zkfa::logout();
}

} // namespace
