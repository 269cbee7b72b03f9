// The module through its boundary only: dlopen, the export, IModuleForm, the published
// property and message 1594, with the list screen loading from the real server code.

#include <cstring>
#include <dlfcn.h>

#include <cstdint>
#include <memory>

#include <QAbstractItemView>
#include <QApplication>
#include <QFrame>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "embeddedtransport.h"
#include "moduleapi/moduleboundary.h"
#include "shell/zkdivrinForm.h"
#include "ui/frame.h"
#include "zkfa/session.h"

namespace {

// Tests a form module from the host's side: the suite loads the library once, looks up its
// exported function, and calls that for a new window in most tests. Behaviour is then checked
// through the interface, the Qt property system, child widgets found by object name, and a custom
// event that the window relays to frames in its client panel. Recording widgets append to a log
// owned by the test, and the log's order is what the relay tests check. The server transport and
// account book are set in the suite setup before the library is loaded, and list screens opened by
// showing a window depend on both.
struct Received
{
    QObject *frame;
    qintptr wParam;
    qintptr lParam;
};

// A frame that notes each message 1594 it gets, in the order they come.
class RecordingFrame final : public ui::TFrame
{
public:
    // The log belongs to the test, and the frame holds a bare pointer to it, so no message may be
    // sent once the log has gone out of scope. With deleteSelf the frame asks for its own deletion
    // on the first message.
    RecordingFrame(QWidget *parent, QList<Received> *log, bool deleteSelf = false)
        : ui::TFrame(parent), m_log(log), m_deleteSelf(deleteSelf) {}

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == TModuleMessageEvent::kType) {
            const auto *m = static_cast<TModuleMessageEvent *>(e);
            m_log->append({this, m->WParam, m->LParam});
            // deleteLater only queues the deletion, so the frame stays valid for the rest of this
            // event and for the relay that is still running.
            if (m_deleteSelf)
                deleteLater();
            // Returning true here ends the handling, so ui::TFrame never sees the message.
            return true;
        }
        return ui::TFrame::event(e);
    }

private:
    QList<Received> *m_log;
    bool m_deleteSelf;
};

// A plain widget in the client panel: no frame, so it must get nothing.
class RecordingWidget final : public QWidget
{
public:
    RecordingWidget(QWidget *parent, QList<Received> *log) : QWidget(parent), m_log(log) {}

protected:
    // Any entry from here makes the log longer than the tests expect, so a message that reaches a
    // plain widget shows up as a failure. The zeros carry no information.
    bool event(QEvent *e) override
    {
        if (e->type() == TModuleMessageEvent::kType)
            m_log->append({this, 0, 0});
        return QWidget::event(e);
    }

private:
    QList<Received> *m_log;
};

class ShellTest : public ::testing::Test
{
protected:
    // Runs once for the suite. The environment variables are set before the transport is opened
    // and the module loaded, so that code reading them gets paths inside the temporary directory
    // rather than the user's own settings.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        qputenv("FUNDHOST_CONFIG", s_dir->filePath(QStringLiteral("fundhost.conf")).toUtf8());
        qputenv("XDG_CONFIG_HOME", s_dir->filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", s_dir->filePath(QStringLiteral("data")).toUtf8());
        QString error;
        auto transport = divrin::server::EmbeddedTransport::open(s_dir->filePath(QStringLiteral("demo.db")), 1, &error);
        ASSERT_TRUE(transport) << error.toStdString();
        ASSERT_TRUE(zkfa::setTransport(std::move(transport), &error)) << error.toStdString();
        zkfa::setCurrentAccountBook(QStringLiteral("1"));

        // RTLD_NOW resolves undefined functions at load time, so a missing one fails here with a
        // dlerror text and not in the middle of a test. RTLD_LOCAL keeps the module's symbols out
        // of the lookup for libraries loaded later.
        s_library = dlopen(ZK_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(s_library, nullptr) << dlerror();
        s_export = reinterpret_cast<TModuleFormFunc>(dlsym(s_library, "zkdivrinForm"));
        ASSERT_NE(s_export, nullptr);
    }

    static void TearDownTestSuite()
    {
        // The session is ended before the directory is removed, because the database file opened
        // by the transport lies in it.
        zkfa::logout();
        delete s_dir;
    }

    // A new window as the host gets it; freed by the test like the host frees it.
    std::unique_ptr<QWidget> newWindow(std::int32_t *result = nullptr)
    {
        return std::unique_ptr<QWidget>(s_export(u"zkdivrin", 0, result));
    }

    static QWidget *client(QWidget *window) { return window->findChild<QWidget *>(QStringLiteral("PanelClient")); }

    static QList<ui::TFrame *> screensOf(QWidget *window)
    {
        // Direct children only: a frame nested inside a screen must not count as a screen of its
        // own.
        return client(window)->findChildren<ui::TFrame *>(Qt::FindDirectChildrenOnly);
    }

    static inline QTemporaryDir *s_dir = nullptr;
    static inline void *s_library = nullptr;
    static inline TModuleFormFunc s_export = nullptr;
};

TEST_F(ShellTest, ExportWritesZeroOnlyThroughAGivenPointerAndReturnsAnUnshownWindow)
{
    for (const bool withResult : {false, true}) {
        SCOPED_TRACE(withResult ? "result pointer" : "null result pointer");
        // Any start value other than 0 would do: it shows whether the export wrote to the
        // variable. Without a pointer it must still be 4711 afterwards.
        std::int32_t result = 4711;
        auto window = newWindow(withResult ? &result : nullptr);
        ASSERT_TRUE(window);
        EXPECT_EQ(result, withResult ? 0 : 4711);
        EXPECT_FALSE(window->isVisible());
        // A parent would delete the window as well, which would clash with the unique_ptr that
        // owns it here.
        EXPECT_EQ(window->parent(), nullptr);
        EXPECT_NE(qobject_cast<IModuleForm *>(window.get()), nullptr);
        EXPECT_TRUE(screensOf(window.get()).isEmpty()) << "the list screen waits for the first show";
    }
}

TEST_F(ShellTest, InterfaceQueryByIdentifierAndReferenceCountsThatDoNotFreeTheWindow)
{
    auto window = newWindow();
    IModuleForm *form = qobject_cast<IModuleForm *>(window.get());
    ASSERT_NE(form, nullptr);
    // The comparison is with the interface pointer and not the window pointer, since the interface
    // part of the object can lie at another address than the QWidget.
    EXPECT_EQ(window->qt_metacast("{49ABFB68-728E-467A-95FF-FA0C042DD4B4}"), static_cast<void *>(form));

    void *found = nullptr;
    EXPECT_EQ(form->QueryInterface(IModuleForm_iid, &found), 0);
    EXPECT_EQ(found, static_cast<void *>(form));
    // Starts from a non-null value, so the null afterwards proves that a failed query clears the
    // output.
    found = window.get();
    EXPECT_EQ(form->QueryInterface("{00000000-0000-0000-C000-000000000046}", &found), IModuleForm::kNoInterface);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(form->QueryInterface(nullptr, &found), IModuleForm::kNoInterface);

    QPointer<QWidget> alive(window.get());
    // One AddRef against two Release calls: a real reference count would drop below its starting
    // value, yet the window must live on until its owner deletes it.
    form->AddRef();
    form->Release();
    form->Release();
    QApplication::processEvents();
    EXPECT_TRUE(alive);
}

TEST_F(ShellTest, VerifyEnabledReadsFalseByNameAndCannotBeWritten)
{
    auto window = newWindow();
    const QVariant value = window->property("VerifyEnabled");
    // A name with no property gives an invalid QVariant, which toBool would also turn into false,
    // so validity is checked first.
    ASSERT_TRUE(value.isValid());
    EXPECT_EQ(value.typeId(), QMetaType::Bool);
    EXPECT_FALSE(value.toBool());
    const QMetaObject *meta = window->metaObject();
    const QMetaProperty property = meta->property(meta->indexOfProperty("VerifyEnabled"));
    EXPECT_TRUE(property.isReadable());
    EXPECT_FALSE(property.isWritable());
    EXPECT_FALSE(window->setProperty("VerifyEnabled", true));
    EXPECT_FALSE(window->property("VerifyEnabled").toBool());
}

TEST_F(ShellTest, FirstShowCreatesOneLoadedListScreenAndLaterShowsNoSecond)
{
    auto window = newWindow();
    window->show();
    QApplication::processEvents();
    QList<ui::TFrame *> screens = screensOf(window.get());
    ASSERT_EQ(screens.size(), 1);
    ui::TFrame *screen = screens.first();
    EXPECT_STREQ(screen->metaObject()->className(), "TShowDivrinForm");
    EXPECT_TRUE(screen->isVisible());
    // The geometry is in the panel's coordinates and the panel's rect starts at 0,0, so equality
    // means the screen covers it exactly.
    EXPECT_EQ(screen->geometry(), client(window.get())->rect()) << "the screen fills the client panel";

    // Loaded on the host's current account book.
    bool rows = false;
    for (const QAbstractItemView *view : screen->findChildren<QAbstractItemView *>())
        rows = rows || (view->model() && view->model()->rowCount() > 0);
    EXPECT_TRUE(rows);

    // Hiding and showing again delivers a second show event. The same pointer afterwards proves
    // that the first screen was kept, not replaced by a new one.
    window->hide();
    window->show();
    QApplication::processEvents();
    screens = screensOf(window.get());
    ASSERT_EQ(screens.size(), 1);
    EXPECT_EQ(screens.first(), screen);
}

TEST_F(ShellTest, MessageRelayReachesFramesFromTheLastDownWithOnlyTheFirstGettingZero)
{
    struct Case
    {
        const char *name;
        qintptr wParam;
        int frames;
        bool relayed;
    };
    const Case cases[] = {
        {"relay, two frames", 9999, 2, true},
        {"relay, three frames", 9999, 3, true},
        {"relay, no frame", 9999, 0, true},
        {"another WParam", 9998, 2, false},
        {"WParam 0", 0, 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto window = newWindow();
        QList<Received> log;
        QList<QObject *> frames;
        QWidget *panel = client(window.get());
        // Plain widgets stand before and after the frames, so the relay meets a non-frame at both
        // ends. The last one must neither be logged nor use up the zero meant for the first frame.
        new RecordingWidget(panel, &log);
        for (int i = 0; i < c.frames; ++i)
            frames.append(new RecordingFrame(panel, &log));
        new RecordingWidget(panel, &log);

        TModuleMessageEvent message(c.wParam, 77);
        // sendEvent delivers synchronously, so the log is complete when it returns and the event
        // can live on the stack.
        EXPECT_TRUE(QApplication::sendEvent(window.get(), &message)) << "the window consumes the message";

        if (!c.relayed || frames.isEmpty()) {
            EXPECT_TRUE(log.isEmpty());
            continue;
        }
        ASSERT_EQ(log.size(), frames.size());
        for (qsizetype i = 0; i < log.size(); ++i) {
            // With three frames made in the order 0, 1, 2, the log holds 2, 1, 0 with LParam 0, 1,
            // 1. The 77 sent with the message must not come through.
            EXPECT_EQ(log[i].frame, frames[frames.size() - 1 - i]);
            EXPECT_EQ(log[i].wParam, 9999);
            EXPECT_EQ(log[i].lParam, i == 0 ? 0 : 1);
        }
    }
}

TEST_F(ShellTest, MessageRelayFollowsTheFrontOrderAndSurvivesAFrameThatGoes)
{
    auto window = newWindow();
    QList<Received> log;
    QWidget *panel = client(window.get());
    auto *first = new RecordingFrame(panel, &log);
    auto *second = new RecordingFrame(panel, &log, true);
    // raise moves the frame to the end of the parent's child list, so the order becomes second,
    // first, and the relay starts with first.
    first->raise();   // brought to the front: now the last control
    TModuleMessageEvent message(9999, 0);
    QApplication::sendEvent(window.get(), &message);
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].frame, first);
    EXPECT_EQ(log[1].frame, second);
    // Carries out the deletion queued by second now, as no event loop runs here to do it. The next
    // relay then adds a single entry, which gets LParam 0 because first is again the first one
    // reached.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::sendEvent(window.get(), &message);
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[2].frame, first);
    EXPECT_EQ(log[2].lParam, 0);
}

// The interface's slots are where the host's component interface has them: a host that calls
// slot 3 of the interface's table calls HideCategoryTree, and slot 0 QueryInterface.
TEST_F(ShellTest, InterfaceSlotsKeepTheComponentOrder)
{
    // Itanium C++ ABI: a pointer to a virtual member holds 1 + the slot's byte offset.
    auto slotOf = [](auto method) {
        // The pointer takes two words: the slot value and an adjustment of this. With 8-byte
        // pointers slot 3 is stored as 1 + 24 = 25, and (25 - 1) / 8 gives 3 back.
        std::uintptr_t raw[2] = {};
        static_assert(sizeof(method) == sizeof(raw));
        std::memcpy(raw, &method, sizeof(raw));
        return (raw[0] - 1) / sizeof(void *);
    };
    EXPECT_EQ(slotOf(&IModuleForm::QueryInterface), 0u);
    EXPECT_EQ(slotOf(&IModuleForm::AddRef), 1u);
    EXPECT_EQ(slotOf(&IModuleForm::Release), 2u);
    EXPECT_EQ(slotOf(&IModuleForm::HideCategoryTree), 3u);
    EXPECT_EQ(slotOf(&IModuleForm::ReloadCategoryTree), 4u);

    // The module's own table, called by slot number as a host of another compiler would.
    auto window = newWindow();
    IModuleForm *form = qobject_cast<IModuleForm *>(window.get());
    ASSERT_NE(form, nullptr);
    // The first word of the interface object points to its table of virtual functions. It has to
    // be read through the IModuleForm pointer, since the window pointer leads to the table of the
    // QWidget part.
    void **table = *reinterpret_cast<void ***>(form);
    using Query = std::int32_t (*)(IModuleForm *, const char *, void **);
    using Count = std::int32_t (*)(IModuleForm *);
    void *found = nullptr;
    EXPECT_EQ(reinterpret_cast<Query>(table[0])(form, IModuleForm_iid, &found), 0);
    EXPECT_EQ(found, static_cast<void *>(form));
    // AddRef and Release both answer -1 and not a running count, so a caller can't tell from the
    // result how many references exist.
    EXPECT_EQ(reinterpret_cast<Count>(table[1])(form), -1);
    EXPECT_EQ(reinterpret_cast<Count>(table[2])(form), -1);
    // Children of an unshown window are not visible either, so the window is shown first to let
    // the last check prove that slot 3 hid the panel.
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(reinterpret_cast<Count>(table[3])(form), 0);
    EXPECT_FALSE(window->findChild<QWidget *>(QStringLiteral("Panel_YWLB"))->isVisible());
}

TEST_F(ShellTest, HideCategoryTreeTwiceReturnsZeroAndLeavesTheClientPanelTheWholeWindow)
{
    auto window = newWindow();
    IModuleForm *form = qobject_cast<IModuleForm *>(window.get());
    window->show();
    QApplication::processEvents();
    auto *tree = window->findChild<QWidget *>(QStringLiteral("Panel_YWLB"));
    auto *splitter = window->findChild<QWidget *>(QStringLiteral("Splitter1"));
    ASSERT_TRUE(tree && splitter);
    EXPECT_TRUE(tree->isVisible());
    EXPECT_EQ(tree->width(), 185);
    EXPECT_EQ(splitter->width(), 4);

    EXPECT_EQ(form->HideCategoryTree(), 0);
    // The second call finds the tree already hidden and must still report 0.
    EXPECT_EQ(form->HideCategoryTree(), 0);
    // Lets pending layout work run before the geometry is compared.
    QApplication::processEvents();
    EXPECT_FALSE(tree->isVisible());
    EXPECT_FALSE(splitter->isVisible());
    EXPECT_EQ(client(window.get())->geometry(), window->rect());
    EXPECT_EQ(screensOf(window.get()).size(), 1);
}

TEST_F(ShellTest, ReloadCategoryTreeEmptiesTheTree)
{
    auto window = newWindow();
    auto *tree = window->findChild<QTreeWidget *>(QStringLiteral("TreeView_YWLB"));
    ASSERT_TRUE(tree);
    IModuleForm *form = qobject_cast<IModuleForm *>(window.get());
    // The first reload meets a tree that may already be empty. The second one below has an item to
    // remove.
    form->ReloadCategoryTree();
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    new QTreeWidgetItem(tree, {QStringLiteral("某类别")});
    form->ReloadCategoryTree();
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_EQ(tree->currentItem(), nullptr);
    // Repainting must be on again after a reload, or the tree would stop drawing its later
    // changes.
    EXPECT_TRUE(tree->updatesEnabled());
}

TEST_F(ShellTest, CategoryNodesOpenTheirScreenOnceAndNodesWithoutOneAreRefused)
{
    auto window = newWindow();
    auto *tree = window->findChild<QTreeWidget *>(QStringLiteral("TreeView_YWLB"));
    int made = 0;
    auto *withScreen = new TCategoryNode(tree);
    // The counter is captured by reference and goes up each time this node's screen is built,
    // which is how a second build would be noticed.
    withScreen->ScreenFactory = [&made](QWidget *parent) {
        ++made;
        return new QFrame(parent);
    };
    auto *other = new TCategoryNode(tree);
    other->ScreenFactory = [](QWidget *parent) { return new QFrame(parent); };
    // Two kinds of node without a screen: a category node whose factory is empty, and an ordinary
    // tree item that isn't a category node at all.
    auto *bare = new TCategoryNode(tree);
    auto *plain = new QTreeWidgetItem(tree);

    tree->setCurrentItem(withScreen);
    EXPECT_EQ(made, 1);
    ASSERT_TRUE(withScreen->ScreenControl);
    EXPECT_EQ(withScreen->ScreenControl->parentWidget(), client(window.get()));

    for (QTreeWidgetItem *refused : {static_cast<QTreeWidgetItem *>(bare), plain}) {
        tree->setCurrentItem(refused);
        // Refusal means the selection goes back to the node that was current before.
        EXPECT_EQ(tree->currentItem(), withScreen);
    }

    tree->setCurrentItem(other);
    tree->setCurrentItem(withScreen);
    EXPECT_EQ(made, 1) << "a node's screen is made once";
    const QObjectList children = client(window.get())->children();
    // The last child is the one drawn in front, so returning to a node must raise its existing
    // screen above the other node's.
    EXPECT_EQ(children.last(), withScreen->ScreenControl.data()) << "and brought to the front again";
}

TEST_F(ShellTest, DraggingTheSplitterResizesTheTreeWithinBounds)
{
    auto window = newWindow();
    window->show();
    QApplication::processEvents();
    auto *tree = window->findChild<QWidget *>(QStringLiteral("Panel_YWLB"));
    auto *splitter = window->findChild<QWidget *>(QStringLiteral("Splitter1"));
    ASSERT_TRUE(tree && splitter);
    const auto mouse = [splitter](QEvent::Type type, int dx, Qt::MouseButton button = Qt::LeftButton) {
        const QPointF local(2, 10);
        const QPointF global = QPointF(splitter->mapToGlobal(local.toPoint())) + QPointF(dx, 0);
        // On a release the set of held buttons no longer includes the button that was let go, as
        // Qt reports it for real input.
        QMouseEvent event(type, local + QPointF(dx, 0), global, button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
        QApplication::sendEvent(splitter, &event);
    };
    // Widths count from the 185 at the press, not from the previous move: 185 + 50 = 235 and 185 -
    // 100 = 85. An offset of -400 stops at the lower bound of 30, and 5000 stops where the
    // splitter's 4 and another 30 pixels are left.
    const struct
    {
        int dx;
        int width;
    } moves[] = {{50, 235}, {-100, 85}, {-400, 30}, {5000, window->width() - 4 - 30}};
    mouse(QEvent::MouseButtonPress, 0);
    for (const auto &m : moves) {
        mouse(QEvent::MouseMove, m.dx);
        EXPECT_EQ(tree->width(), m.width) << m.dx;
    }
    mouse(QEvent::MouseButtonRelease, 0);
    const int kept = tree->width();
    mouse(QEvent::MouseMove, 10, Qt::NoButton);
    EXPECT_EQ(tree->width(), kept) << "no drag after the release";
    mouse(QEvent::MouseButtonPress, 0, Qt::RightButton);
    mouse(QEvent::MouseMove, -20, Qt::RightButton);
    EXPECT_EQ(tree->width(), kept) << "only the left button drags";
}

TEST_F(ShellTest, AWindowTheHostNeverFreesGoesWhenTheApplicationQuits)
{
    // Held only by a QPointer, which turns null when the window is destroyed and never deletes it,
    // so nothing in the test frees the window.
    QPointer<QWidget> window(s_export(u"zkdivrin", 0, nullptr));
    ASSERT_TRUE(window);
    // The quit is queued before exec starts and delivered once the loop runs, since a direct call
    // made before the loop would not end it.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QApplication::exec();
    EXPECT_FALSE(window);
}

TEST_F(ShellTest, TheLibraryExportsOnlyZkdivrinForm)
{
    QProcess nm;
    // Reads the dynamic symbol table and leaves out the symbols that the library merely imports.
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral(ZK_MODULE_PATH)});
    if (!nm.waitForFinished(30000) || nm.exitCode() != 0)
        GTEST_SKIP() << "nm is not available";
    QStringList symbols;
    for (const QString &line : QString::fromLatin1(nm.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        symbols << line.section(QLatin1Char(' '), -1);
    // Comparing the whole list makes an additional export fail just as a missing one does.
    EXPECT_EQ(symbols, QStringList{QStringLiteral("zkdivrinForm")});
}

} // namespace
