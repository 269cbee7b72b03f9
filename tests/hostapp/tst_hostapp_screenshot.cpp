// --screenshot in-process: the picture of a loaded module, and a list request that fails
// (a scripted server reply) ending it with the module's message as the reason.

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "embeddedtransport.h"
#include "hostsession.h"
#include "hosttestenv.h"
#include "hostwindow.h"
#include "screenshot.h"
#include "zkfa/session.h"

namespace {

// The real server code, except that the list request fails with the given reply.
class FailingList final : public zkfa::Transport
{
public:
    // Owns the real transport and keeps one fixed reply, which is copied out at each list request.
    FailingList(std::unique_ptr<zkfa::Transport> real, zkfa::CallReply reply) : m_real(std::move(real)), m_reply(std::move(reply)) {}
    zkfa::CallReply call(const QString &method, const QString &parameters) override
    {
        // Only Divrin_List is answered here; other methods reach the real server code, so the list
        // is the one thing that fails.
        return method == QLatin1String("Divrin_List") ? m_reply : m_real->call(method, parameters);
    }
    void logout() override { m_real->logout(); }

private:
    std::unique_ptr<zkfa::Transport> m_real;
    zkfa::CallReply m_reply;
};

// findPlugins searches a folder, so the file name is cut from the module's path.
QList<fundhost::PluginFile> realPlugins()
{
    return fundhost::findPlugins(QFileInfo(QStringLiteral(ZK_MODULE_PATH)).absolutePath());
}

TEST(Screenshot, ALoadedModuleIsWrittenAndAFailedListIsTheReason)
{
    hosttest::testHome();
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("demo.db"));
    QString error;
    ASSERT_TRUE(fundhost::loginEmbedded(db, 1, &error)) << error.toStdString();
    {
        // The block destroys the window, and the module in it, before the logout below ends the
        // session they use.
        fundhost::THostWindow window(realPlugins(), {});
        const QString shot = dir.filePath(QStringLiteral("ok.png"));
        ASSERT_TRUE(fundhost::takeScreenshot(window, QStringLiteral("zkdivrin"), shot, &error)) << error.toStdString();
        QImage image(shot);
        // The picture shows the whole host window. A missing or unreadable file would give a null
        // image of size 0 x 0 and fail here too.
        EXPECT_EQ(image.size(), window.size());
        EXPECT_EQ(zk::interactionHook(), nullptr) << "the unattended answers end with the picture";
    }
    zkfa::logout();

    auto real = divrin::server::EmbeddedTransport::open(db, 1, &error);
    ASSERT_TRUE(real) << error.toStdString();
    // The wrapper takes over the opened transport and becomes the session's transport, so the
    // window below logs in nowhere itself.
    ASSERT_TRUE(zkfa::setTransport(std::make_unique<FailingList>(std::move(real), zkfa::CallReply{-1, "数据库忙", {}}), &error));
    {
        fundhost::THostWindow window(realPlugins(), {});
        const QString shot = dir.filePath(QStringLiteral("failed.png"));
        EXPECT_FALSE(fundhost::takeScreenshot(window, QStringLiteral("zkdivrin"), shot, &error));
        // The reply holds only the part after the colon; the prefix shows that the text is the
        // module's own message, passed on as the reason.
        EXPECT_TRUE(error.contains(QStringLiteral("刷新：数据库忙"))) << error.toStdString();
        // A failed run leaves no picture at the path.
        EXPECT_FALSE(QFileInfo::exists(shot));
    }
    zkfa::logout();
}

} // namespace
