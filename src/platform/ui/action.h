#pragma once

// Actions with execute and update handlers, as the original platform has them. Update handlers
// of all live actions run when the application goes idle (after input or posted work has been
// handled), so the enabling of tool buttons and menu items that show an action follows.
// Shortcuts are window shortcuts: add the action to a widget of the window (QWidget::addAction).

#include <functional>

#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QString>

#include "ui/faultbarrier.h"

namespace ui {

class ImageList;

class TAction : public QAction
{
    Q_OBJECT
public:
    using Handler = std::function<void(TAction *)>;

    explicit TAction(QObject *parent = nullptr);
    TAction(const QString &caption, QObject *parent);
    ~TAction() override;

    QString Caption() const { return text(); }
    void SetCaption(const QString &caption) { setText(caption); }
    QString Hint() const { return toolTip(); }
    void SetHint(const QString &hint);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);     // icon from Images(), none for -1
    ImageList *Images() const { return m_images; }
    void SetImages(ImageList *images);
    QKeySequence ShortCut() const { return shortcut(); }
    void SetShortCut(const QKeySequence &key) { setShortcut(key); }
    bool Visible() const { return isVisible(); }
    void SetVisible(bool on) { setVisible(on); }
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool on) { setEnabled(on); }

    void SetOnExecute(Handler handler) { m_onExecute = std::move(handler); }
    void SetOnUpdate(Handler handler) { m_onUpdate = std::move(handler); }
    bool HasOnExecute() const { return bool(m_onExecute); }
    bool HasOnUpdate() const { return bool(m_onUpdate); }

    // Runs the update handler (and the update signal); false when there is none. A handler
    // that throws disables the action; the first fault of a run of them is reported.
    bool Update();
    // Runs the execute handler when the action is enabled (first its update handler, as the
    // original platform does); false when disabled, without a handler or when the handler
    // failed (the fault is reported under the action's caption).
    bool Execute();

Q_SIGNALS:
    void executed(ui::TAction *action);
    void updating(ui::TAction *action);

private:
    void onTriggered();
    bool runExecute();
    QString FaultCaption() const;

    Handler m_onExecute;
    Handler m_onUpdate;
    ImageList *m_images = nullptr;
    int m_imageIndex = -1;
    FaultLatch m_updateFaults;
};

// A group of actions that share an image list; it owns the actions created in it.
class TActionList : public QObject
{
    Q_OBJECT
public:
    explicit TActionList(QObject *parent = nullptr);

    TAction *AddAction(const QString &name, const QString &caption, int imageIndex = -1,
                       const QKeySequence &shortcut = {});
    void Add(TAction *action);           // takes ownership
    QList<TAction *> Actions() const;
    TAction *Find(const QString &name) const;
    ImageList *Images() const { return m_images; }
    void SetImages(ImageList *images);   // also given to every action of the list

private:
    QList<QPointer<TAction>> m_actions;
    ImageList *m_images = nullptr;
};

// Runs the update handlers of all live actions now (tests, or before showing a menu).
void runActionUpdates();
// Asks for a run when the application next goes idle (coalesced).
void requestActionUpdates();
// How many idle runs there have been (for tests and benchmarks).
quint64 actionUpdateRuns();

} // namespace ui
