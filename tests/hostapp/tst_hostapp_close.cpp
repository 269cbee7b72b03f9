// The module's 关闭 inside the host: it closes the module's own window and its workspace tab;
// the host's main window stays open.

#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "hostsession.h"
#include "hosttestenv.h"
#include "hostwindow.h"
#include "zkfa/session.h"

TEST(HostClose, TheModulesCloseCommandClosesItsTabAndNotTheHost)
{
    hosttest::testHome();
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(fundhost::loginEmbedded(dir.filePath(QStringLiteral("demo.db")), 1, &error)) << error.toStdString();
    hosttest::RecordingHook hook;
    {
        fundhost::THostWindow window(fundhost::findPlugins(QFileInfo(QStringLiteral(ZK_MODULE_PATH)).absolutePath()), {});
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QPointer<QWidget> module = window.openModule(QStringLiteral("zkdivrin"), &error);
        ASSERT_TRUE(module) << error.toStdString();
        QToolButton *close = module->findChild<QToolButton *>(QStringLiteral("tbtnClose"));
        ASSERT_NE(close, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return close->isEnabled(); }));
        QTest::mouseClick(close, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !module; }));   // freed with its tab
        EXPECT_TRUE(window.workspace()->subWindowList().isEmpty());
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(hook.boxes.isEmpty());
        // The module opens again as new.
        EXPECT_NE(window.openModule(QStringLiteral("zkdivrin"), &error), nullptr) << error.toStdString();
    }
    zkfa::logout();
}
