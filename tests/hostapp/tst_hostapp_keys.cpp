// The module's keys as the operator presses them in the host's workspace: the list frame's
// shortcuts reach it inside the workspace tab. (The list screen takes Ctrl+F away from its find
// command, as its layout has it; the tool button remains.)

#include <QAbstractItemView>
#include <QApplication>
#include <QFileInfo>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "hostsession.h"
#include "hosttestenv.h"
#include "hostwindow.h"
#include "zkfa/session.h"

namespace {

class HostKeysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hosttest::testHome();
        QString error;
        ASSERT_TRUE(fundhost::loginEmbedded(m_dir.filePath(QStringLiteral("demo.db")), 1, &error))
            << error.toStdString();
    }
    void TearDown() override { zkfa::logout(); }

    hosttest::RecordingHook hook;

private:
    QTemporaryDir m_dir;
};

TEST_F(HostKeysTest, ListShortcutsOpenTheirWindows)
{
    struct Case { const char *name; int key; Qt::KeyboardModifiers modifiers; const char *window; };
    const Case cases[] = {
        {"Ins", Qt::Key_Insert, Qt::NoModifier, "红利转投资频率设置"},
        {"Enter", Qt::Key_Return, Qt::NoModifier, "红利转投资频率设置"},
    };
    fundhost::THostWindow window(fundhost::findPlugins(QFileInfo(QStringLiteral(ZK_MODULE_PATH)).absolutePath()), {});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QString error;
    QWidget *module = window.openModule(QStringLiteral("zkdivrin"), &error);
    ASSERT_NE(module, nullptr) << error.toStdString();
    QAbstractItemView *grid = nullptr;
    for (QAbstractItemView *view : module->findChildren<QAbstractItemView *>())
        if (view->objectName() == QLatin1String("DBGridEh1"))
            grid = view;
    ASSERT_NE(grid, nullptr);
    window.activateWindow();
    grid->setFocus();
    for (const Case &c : cases) {
        QStringList shown;
        hook.modal = [&](QDialog *dialog) {
            shown << dialog->windowTitle();
            return 2;
        };
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(c.key), c.modifiers);
        EXPECT_EQ(shown.join(','), QString::fromUtf8(c.window)) << c.name;
    }
}

} // namespace
