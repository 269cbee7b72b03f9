/*
 * Connects actions to their execute and update handlers and decides when the update handlers run.
 * Each TAction enters one shared IdleUpdater on construction and leaves it on destruction. An
 * application-wide event filter, a triggered action or an explicit request starts a zero timer,
 * and when that fires one pass updates the live actions. Handlers run behind the fault barrier, so
 * an exception in one does not stop the pass. TActionList owns its actions and hands them a common
 * image list.
 */
#include "ui/action.h"

#include <vector>

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include "ui/faultbarrier.h"
#include "ui/imagelist.h"

namespace ui {

namespace {

// Runs the update handlers of the live actions once the event loop has handled what input
// or posted work woke it: a 0-ms timer fires after the pending events, so it stands for idle.
// Only events that may change what an action shows re-arm it, so the loop does not spin.
class IdleUpdater final : public QObject
{
public:
    static IdleUpdater &instance()
    {
        // Never deleted on purpose: an action destroyed late in program exit can still call
        // remove().
        static IdleUpdater *updater = new IdleUpdater;
        return *updater;
    }

    void add(TAction *action)
    {
        m_actions.push_back(action);
        request();
    }
    void remove(TAction *action)
    {
        // The slot is blanked at once, so no later snapshot can be built from a dangling pointer.
        // The blanks themselves are swept out together by compact() at the next run.
        for (auto &a : m_actions)
            if (a == action)
                a = nullptr;
        m_dirtyList = true;
    }
    void request()
    {
        // Tried on every request and not in the constructor, because actions may be created before
        // the application object exists.
        installFilter();
        if (!m_timer.isActive() && QCoreApplication::instance())
            m_timer.start();
    }
    void runNow()
    {
        ++m_runs;
        // A direct call takes the place of the idle run that was pending, so the handlers do not
        // run twice for the same events.
        m_timer.stop();
        compact();
        // Handlers may create or delete actions; walk a snapshot and skip the dead ones.
        const std::vector<QPointer<TAction>> snapshot(m_actions.begin(), m_actions.end());
        for (const auto &action : snapshot)
            if (action && action->HasOnUpdate())
                action->Update();
    }
    quint64 runs() const { return m_runs; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The timer's own event is not in this list; if it were, every run would start the next
        // one. The filter only watches: events go on to their receivers.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::FocusIn:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowActivate:
        case QEvent::Shortcut:
        // Queued slot calls and posted invokeMethod calls arrive as MetaCall, so this is what
        // covers posted work.
        case QEvent::MetaCall:
        case QEvent::Close:
            if (!m_timer.isActive())
                m_timer.start();
            break;
        default:
            if (event->type() >= QEvent::User && !m_timer.isActive())
                m_timer.start();
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    IdleUpdater()
    {
        // Single shot, together with the isActive() tests, folds any number of events between two
        // runs into one run.
        m_timer.setSingleShot(true);
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [this] { runNow(); });
    }
    void installFilter()
    {
        if (!m_filterInstalled && QCoreApplication::instance()) {
            QCoreApplication::instance()->installEventFilter(this);
            m_filterInstalled = true;
        }
    }
    void compact()
    {
        if (!m_dirtyList)
            return;
        std::erase(m_actions, nullptr);
        m_dirtyList = false;
    }

    std::vector<TAction *> m_actions;
    bool m_dirtyList = false;
    bool m_filterInstalled = false;
    QTimer m_timer;
    quint64 m_runs = 0;
};

} // namespace

TAction::TAction(QObject *parent) : QAction(parent)
{
    connect(this, &QAction::triggered, this, &TAction::onTriggered);
    IdleUpdater::instance().add(this);
}

TAction::TAction(const QString &caption, QObject *parent) : TAction(parent)
{
    setText(caption);
}

TAction::~TAction()
{
    IdleUpdater::instance().remove(this);
}

void TAction::SetHint(const QString &hint)
{
    setToolTip(hint);
    setStatusTip(hint);
}

void TAction::SetImageIndex(int index)
{
    m_imageIndex = index;
    // A negative index or a missing image list gives an empty icon, which clears the one shown
    // before.
    setIcon(m_images && index >= 0 ? m_images->Icon(index) : QIcon());
}

void TAction::SetImages(ImageList *images)
{
    m_images = images;
    // Applying the stored index again fetches the icon from the new list, so the index and the
    // list may be set in either order.
    SetImageIndex(m_imageIndex);
}

QString TAction::FaultCaption() const
{
    // "删除(&D)" reads "删除": the mnemonic is no part of the action's name.
    QString caption = text();
    static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)"));
    // The bracketed form has to go first: with the '&' already removed, "(D)" would no longer
    // match and would stay in the name. A plain "&Open" is left to the next step and becomes
    // "Open".
    caption.remove(mnemonic);
    caption.remove(QLatin1Char('&'));
    return caption.trimmed();
}

bool TAction::Update()
{
    if (!m_onUpdate)
        return false;
    // A handler that fails leaves its command disabled: it cannot say the command may run.
    if (!m_updateFaults.run(FaultCaption(), [this] { m_onUpdate(this); })) {
        // Stays off until something enables it again, normally the handler on a later run that
        // succeeds. The result is still true, as it only tells that there was a handler, but the
        // updating signal is not sent.
        setEnabled(false);
        return true;
    }
    emit updating(this);
    return true;
}

bool TAction::Execute()
{
    // Must come before the isEnabled() test, since the handler may switch the action on or off
    // just now.
    Update();
    if (!isEnabled() || !m_onExecute)
        return false;
    return runExecute();
}

bool TAction::runExecute()
{
    // The handler may delete this action, for instance by closing the window that owns it. The
    // pointer then turns null and the signal is skipped, yet the run counts as done.
    const QPointer<TAction> self(this);
    if (!guarded(FaultCaption(), [this] { m_onExecute(this); }))
        return false;
    if (self)
        emit executed(this);
    return true;
}

void TAction::onTriggered()
{
    // QAction only triggers enabled actions; the handler runs with the current state.
    if (m_onExecute)
        runExecute();
    // The command may have changed what other actions show. Only the shared updater is used here
    // and no member, because the action may be gone by now.
    IdleUpdater::instance().request();
}

TActionList::TActionList(QObject *parent) : QObject(parent) {}

TAction *TActionList::AddAction(const QString &name, const QString &caption, int imageIndex,
                                const QKeySequence &shortcut)
{
    auto *action = new TAction(caption, this);
    action->setObjectName(name);
    action->SetImages(m_images);
    action->SetImageIndex(imageIndex);
    action->setShortcut(shortcut);
    Add(action);
    return action;
}

void TActionList::Add(TAction *action)
{
    // Null and an action already in the list are ignored, so adding twice does no harm.
    if (!action || m_actions.contains(action))
        return;
    action->setParent(this);
    // A list without images leaves the action whatever image list it had.
    if (m_images)
        action->SetImages(m_images);
    m_actions.append(action);
}

QList<TAction *> TActionList::Actions() const
{
    // Actions deleted elsewhere leave null entries in m_actions; these are skipped here, not
    // removed.
    QList<TAction *> live;
    for (const auto &action : m_actions)
        if (action)
            live.append(action);
    return live;
}

TAction *TActionList::Find(const QString &name) const
{
    // With two actions of the same name the one added first is found.
    for (const auto &action : m_actions)
        if (action && action->objectName() == name)
            return action;
    return nullptr;
}

void TActionList::SetImages(ImageList *images)
{
    m_images = images;
    for (const auto &action : m_actions)
        if (action)
            action->SetImages(images);
}

void runActionUpdates()
{
    IdleUpdater::instance().runNow();
}

void requestActionUpdates()
{
    IdleUpdater::instance().request();
}

quint64 actionUpdateRuns()
{
    return IdleUpdater::instance().runs();
}

} // namespace ui
