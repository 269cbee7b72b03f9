// The host window on the embedded server code: the module menu, the current account book, a
// module window in the workspace, a broken module from the menu, switching the operator.

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QMdiArea>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "hostoptions.h"
#include "hostsession.h"
#include "hosttestenv.h"
#include "hostwindow.h"
#include "zkfa/combobook.h"
#include "zkfa/session.h"
#include "zklib/inifile.h"

namespace {

using fundhost::THostWindow;

// These tests drive THostWindow and the login functions against the embedded server code on a
// database of their own. HostWindowTest logs operator 1 in before each test and out after it,
// while its hook records the message boxes. The session and the current account book are
// process-wide, so the login comes before the window is built, and tests without the fixture log
// out themselves. realPlugins supplies the folder of the real module, and listHasRows tells
// whether its list has been filled.
QList<fundhost::PluginFile> realPlugins()
{
    return fundhost::findPlugins(QFileInfo(QStringLiteral(ZK_MODULE_PATH)).absolutePath());
}

// One view with a top-level row is enough, whichever it is; views without a model are passed over.
bool listHasRows(const QWidget *window)
{
    for (const QAbstractItemView *view : window->findChildren<QAbstractItemView *>())
        if (view->model() && view->model()->rowCount() > 0)
            return true;
    return false;
}

class HostWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hosttest::testHome();
        // The data folder does not exist yet in the fresh temporary folder, so the login has to
        // create it along with the database.
        m_db = m_dir.filePath(QStringLiteral("data/demo.db"));
        QString error;
        ASSERT_TRUE(fundhost::loginEmbedded(m_db, 1, &error)) << error.toStdString();
    }
    // Runs after a failed assertion as well, so no session leaks into the next test.
    void TearDown() override { zkfa::logout(); }

    QString db() const { return m_db; }

    // As a member the hook exists before SetUp and until after TearDown, so it covers the login
    // and the logout too.
    hosttest::RecordingHook hook;

private:
    QTemporaryDir m_dir;
    QString m_db;
};

TEST(HostSession, EmbeddedLoginSeedsTheDefaultDatabaseOnceAndRefusesAnUnknownOperator)
{
    hosttest::testHome();
    const QString db = fundhost::defaultDatabasePath();
    // A database left by an earlier run would hide whether the login creates one, so the test
    // starts without it.
    QFile::remove(db);
    QString error;
    ASSERT_TRUE(fundhost::loginEmbedded(db, 2, &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(db));
    EXPECT_EQ(CurrentUserID(), 2);
    EXPECT_EQ(zkfa::currentUserName(), QStringLiteral("李四"));
    // The new deployment's key is where the host reads it.
    EXPECT_FALSE(QSettings(zkfa::hostConfigPath(), QSettings::IniFormat).value("Security/ParamCipherKey").toString().isEmpty());
    zkfa::logout();

    // This login opens the database made by the first one, now as another operator.
    ASSERT_TRUE(fundhost::loginEmbedded(db, 1, &error));
    EXPECT_EQ(CurrentUserID(), 1);
    zkfa::logout();

    // No operator 99 exists. The refusal must leave no half-open session: the user ID is 0 and no
    // transport stays installed.
    EXPECT_FALSE(fundhost::loginEmbedded(db, 99, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(CurrentUserID(), 0);
    EXPECT_EQ(zkfa::transport(), nullptr);

    EXPECT_FALSE(fundhost::loginEmbedded(QFileInfo(db).absolutePath(), 1, &error)) << "a folder is no database";
    EXPECT_TRUE(error.contains(QStringLiteral("文件夹"))) << error.toStdString();
}

TEST(HostSession, ADeadServerGivesTheReason)
{
    QString error;
    // Port 1 on the local machine stands for a server that does not answer; the address has to
    // appear in the message.
    EXPECT_FALSE(fundhost::loginServer(QStringLiteral("http://127.0.0.1:1"), 1, QStringLiteral("1"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("http://127.0.0.1:1"))) << error.toStdString();
    EXPECT_EQ(zkfa::transport(), nullptr);
}

TEST_F(HostWindowTest, OpensTheModuleOnTheCurrentBookWithoutItsCategoryTree)
{
    THostWindow window(realPlugins(), {});
    // The menu's actions are found by object name: module_ followed by the plug-in's name.
    EXPECT_NE(window.findChild<QAction *>(QStringLiteral("module_zkdivrin")), nullptr);
    const QStringList books = window.bookChooser()->BookCodes();
    ASSERT_FALSE(books.isEmpty());
    // Nobody has chosen a book yet: the window itself makes the first one current, and its chooser
    // agrees.
    EXPECT_EQ(CurrentAccountBook(), books.first());
    EXPECT_EQ(window.bookChooser()->Value(), books.first());
    EXPECT_TRUE(window.operatorText().contains(QStringLiteral("1 张三")));

    window.show();
    QString error;
    QWidget *module = window.openModule(QStringLiteral("zkdivrin"), &error);
    ASSERT_NE(module, nullptr) << error.toStdString();
    // Lets the pending events run before visibility and content are checked.
    QApplication::processEvents();
    EXPECT_TRUE(module->isVisible());
    EXPECT_EQ(window.workspace()->subWindowList().size(), 1);
    // A child of a hidden window also counts as not visible, so this says something only because
    // the module was found visible above.
    EXPECT_FALSE(module->findChild<QWidget *>(QStringLiteral("Panel_YWLB"))->isVisible());
    EXPECT_TRUE(listHasRows(module));

    EXPECT_EQ(window.openModule(QStringLiteral("zkdivrin"), &error), module) << "one window a module";
    EXPECT_EQ(window.openModule(QStringLiteral("nosuch"), &error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("nosuch")));
    // openModule called directly reports an unknown module through error alone; the message box
    // belongs to the menu, as the broken module's test shows.
    EXPECT_TRUE(hook.boxes.isEmpty());
}

TEST_F(HostWindowTest, ChoosingABookMakesItTheCurrentOne)
{
    THostWindow window(realPlugins(), {});
    TzkComboBook *books = window.bookChooser();
    ASSERT_GE(books->count(), 2);
    // activated stands for the user's own choice and is not emitted when code changes the index,
    // so the test emits it. Index 1 is the second book; the first is current already and would
    // prove nothing.
    emit books->activated(1);
    EXPECT_EQ(CurrentAccountBook(), books->BookCodes().at(1));
}

TEST_F(HostWindowTest, ABrokenModuleFromTheMenuIsReportedAndTheHostGoesOn)
{
    QTemporaryDir plugins;
    QFile junk(plugins.filePath(QStringLiteral("libzkjunk.so")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a library");
    junk.close();
    ASSERT_TRUE(QFile::link(QStringLiteral(ZK_MODULE_PATH), plugins.filePath(QStringLiteral("libzkdivrin.so"))));

    THostWindow window(fundhost::findPlugins(plugins.path()), {});
    window.show();
    // Triggering the action takes the menu's path, where no caller receives an error text and the
    // failure has to be shown.
    window.findChild<QAction *>(QStringLiteral("module_zkjunk"))->trigger();
    ASSERT_EQ(hook.boxes.size(), 1);
    EXPECT_EQ(hook.boxes[0].caption, QStringLiteral("打开模块"));
    EXPECT_EQ(hook.boxes[0].flags, 16);
    EXPECT_TRUE(hook.boxes[0].text.contains(QStringLiteral("zkjunk")));
    EXPECT_TRUE(window.moduleWindows().isEmpty());

    window.findChild<QAction *>(QStringLiteral("module_zkdivrin"))->trigger();
    EXPECT_EQ(window.moduleWindows().size(), 1);
    // The count is still the one box from the broken module, so the good one opened without a
    // message.
    EXPECT_EQ(hook.boxes.size(), 1);
}

TEST_F(HostWindowTest, SwitchingTheOperatorFreesTheModuleWindowsFirstAndLogsInTheOther)
{
    int askedFor = 0;
    // switchOperator calls this to log in the next operator, passing the previous one's ID; the
    // result tells whether the login succeeded.
    THostWindow window(realPlugins(), [this, &askedFor](QWidget *, int previous) {
        askedFor = previous;
        QString error;
        return fundhost::loginEmbedded(db(), 2, &error);
    });
    window.show();
    QString error;
    // A QPointer becomes null when its widget is destroyed, which makes the freeing visible after
    // the switch.
    QPointer<QWidget> first = window.openModule(QStringLiteral("zkdivrin"), &error);
    ASSERT_TRUE(first) << error.toStdString();
    const QString operatorOneIni = IniFilename();
    // The folder of operator 1's settings is emptied while the module is open, so whatever is
    // found there later was written during the switch.
    QDir users = QFileInfo(operatorOneIni).dir();
    for (const QString &file : users.entryList(QDir::Files))
        users.remove(file);

    ASSERT_TRUE(window.switchOperator());
    EXPECT_FALSE(first) << "freed at once, not later";
    EXPECT_EQ(askedFor, 1);
    EXPECT_EQ(CurrentUserID(), 2);
    EXPECT_TRUE(window.operatorText().contains(QStringLiteral("2 李四")));
    EXPECT_TRUE(window.moduleWindows().isEmpty());
    // The list screen stored operator 1's select mode while operator 1 was still logged in.
    EXPECT_TRUE(QSettings(operatorOneIni, QSettings::IniFormat).contains(QStringLiteral("DivrinIni/SelectOption")));
    // The settings file follows the current operator. Operator 2's does not exist yet, so the
    // closing module wrote nothing under the new login.
    EXPECT_NE(IniFilename(), operatorOneIni);
    EXPECT_FALSE(QFileInfo::exists(IniFilename()));

    QWidget *second = window.openModule(QStringLiteral("zkdivrin"), &error);
    ASSERT_NE(second, nullptr) << error.toStdString();
    EXPECT_TRUE(listHasRows(second));
}

TEST_F(HostWindowTest, ARefusedSwitchLeavesNobodyLoggedIn)
{
    // The callback refuses at once. The old session has ended by then and is not restored, so
    // user, books and current book are all empty.
    THostWindow window(realPlugins(), [](QWidget *, int) { return false; });
    EXPECT_FALSE(window.switchOperator());
    EXPECT_EQ(CurrentUserID(), 0);
    EXPECT_TRUE(window.operatorText().contains(QStringLiteral("未登录")));
    EXPECT_TRUE(window.bookChooser()->BookCodes().isEmpty());
    EXPECT_TRUE(CurrentAccountBook().isEmpty());
}

} // namespace

namespace {

TEST(HostSession, TheEmbeddedOperatorIsAskedForAndAnUnknownOneIsRefusedWithAMessage)
{
    hosttest::testHome();
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("demo.db"));
    hosttest::RecordingHook hook;
    // The hook holds this by reference, so setting it to 99 further down changes what the same
    // hook enters.
    int answer = 2;
    int suggested = 0;
    // Takes the user's place at each modal dialog: it fills in the number and its return value is
    // the dialog's result. Dialogs other than the input dialog are answered with 2.
    hook.modal = [&](QDialog *dialog) {
        auto *input = qobject_cast<QInputDialog *>(dialog);
        if (!input)
            return 2;
        // Read before the answer is entered, this is still the number the dialog proposed, the
        // third argument of askEmbeddedOperator.
        suggested = input->intValue();
        EXPECT_EQ(input->okButtonText(), QStringLiteral("确定"));
        EXPECT_EQ(input->cancelButtonText(), QStringLiteral("取消"));
        input->setIntValue(answer);
        // The cast gives both return statements the type int, which a lambda with a deduced return
        // type requires.
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(fundhost::askEmbeddedOperator(nullptr, db, 1));
    EXPECT_EQ(suggested, 1);
    EXPECT_EQ(CurrentUserID(), 2);
    zkfa::logout();

    answer = 99;
    EXPECT_FALSE(fundhost::askEmbeddedOperator(nullptr, db, 2));
    ASSERT_EQ(hook.boxes.size(), 1);
    EXPECT_EQ(hook.boxes[0].caption, QStringLiteral("切换操作员"));
    EXPECT_EQ(hook.boxes[0].flags, 16);
    EXPECT_EQ(CurrentUserID(), 0);

    // With the dialog rejected there is no login attempt to report, so the box count stays at 1.
    hook.modal = [](QDialog *) { return int(QDialog::Rejected); };
    EXPECT_FALSE(fundhost::askEmbeddedOperator(nullptr, db, 1));
    EXPECT_EQ(hook.boxes.size(), 1) << "cancelling shows nothing";
}

} // namespace
