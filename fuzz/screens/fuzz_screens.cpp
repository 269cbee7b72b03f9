// Fuzz target for what the module makes of the server's replies: every input is the rowset of
// a "Divrin_List" and a "Divrin_Item" reply. The list screen reloads with it, runs its update
// handlers and paints; the editor loads it in edit and verify mode. The real server code
// answers every other call, on a demo database in a temporary folder. Whatever the reply,
// nothing may crash, and a list the screen took must carry its key.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "editor/zkDivrinSet.h"
#include "embeddedtransport.h"
#include "listscreen/zkShowDivrinForm.h"
#include "ui/action.h"
#include "ui/faultbarrier.h"
#include "zkfa/session.h"
#include "zklib/interactionhook.h"

namespace {

// Boxes are answered OK, file dialogs cancelled, modal windows closed unshown.
class QuietHook final : public zk::InteractionHook
{
public:
    int messageBox(const QString &, const QString &, int) override { return 1; }
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
    int execModal(QDialog *) override { return 2; }
};

// The fuzz input as the rowset of the two loading methods; the server for the rest.
class FuzzedReplies final : public zkfa::Transport
{
public:
    explicit FuzzedReplies(std::unique_ptr<zkfa::Transport> real) : m_real(std::move(real)) {}
    zkfa::CallReply call(const QString &method, const QString &parameters) override
    {
        if (method == QLatin1String("Divrin_List") || method == QLatin1String("Divrin_Item"))
            return {1, {}, input};
        return m_real->call(method, parameters);
    }
    void logout() override { m_real->logout(); }

    QByteArray input;

private:
    std::unique_ptr<zkfa::Transport> m_real;
};

struct World
{
    std::unique_ptr<QApplication> app;
    QTemporaryDir dir;
    QuietHook hook;
    FuzzedReplies *replies = nullptr;
    std::unique_ptr<QWidget> window;
    TShowDivrinForm *screen = nullptr;

    World()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The host's configuration and the operator's settings go into the temporary folder.
        for (const char *home : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            qputenv(home, dir.path().toLocal8Bit());
        qputenv("FUNDHOST_CONFIG", dir.filePath(QStringLiteral("fundhost.conf")).toLocal8Bit());
        static int argc = 1;
        static char name[] = "fuzz_screens";
        static char *argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        zk::setInteractionHook(&hook);
        ui::setFaultReporter([](const QString &, const QString &) {});
        QString error;
        auto real = divrin::server::EmbeddedTransport::open(dir.filePath(QStringLiteral("demo.db")), 1, &error);
        if (!real)
            qFatal("demo database: %s", qPrintable(error));
        auto fuzzed = std::make_unique<FuzzedReplies>(std::move(real));
        replies = fuzzed.get();
        if (!zkfa::setTransport(std::move(fuzzed), &error))
            qFatal("login: %s", qPrintable(error));
        zkfa::setCurrentAccountBook(QStringLiteral("1"));
        window = std::make_unique<QWidget>();
        window->resize(900, 400);
        auto *layout = new QVBoxLayout(window.get());
        screen = new TShowDivrinForm(window.get());
        layout->addWidget(screen);
        window->show();
        // Once through every road before the first input, so that what the libraries keep for
        // the process (fonts, styles) is not taken for a leak of an input.
        for (int i = 0; i < 2; ++i)
            run(QByteArray());
    }

    void run(const QByteArray &reply);
};

World &world()
{
    static World *w = new World;   // lives for the process, as the host's window does
    return *w;
}

} // namespace

void World::run(const QByteArray &reply)
{
    replies->input = reply;

    // As the refresh button, the idle run and a paint do it.
    ui::guarded(QStringLiteral("刷新"), [&] { screen->ListFrame->ReloadData(); });
    ui::runActionUpdates();
    (void)screen->ListFrame->DBGridEh1->grab();
    const data::DataSet *ds = screen->AccountListDataSet;
    if (ds->active() && !ds->findField(QStringLiteral("l_bh")))
        std::abort();   // a list without its key must have been refused

    // As the edit and verify commands open the editor.
    ui::guarded(QStringLiteral("修改"), [] { ShowEditorEdit(data::Variant(1), false); });
    ui::guarded(QStringLiteral("复核"), [] { ShowEditorVerify(data::Variant(1)); });
    QCoreApplication::processEvents();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size)
{
    world().run(QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(size)));
    return 0;
}
