/*
 * Builds the window in the constructor but puts off the list screen until the first show, when
 * showEvent runs FOnShow and FormShow calls CreateListScreen. Selecting a tree node is a second
 * way into the same client panel: CurrentNodeChanged asks TreeView_YWLBChanging whether the node
 * may open, then hands it to TreeView_YWLBChange. Module messages come in through event and, when
 * marked for relaying, go on to the frames in the panel. Widgets are owned through Qt's parent
 * links; AddRef and Release count nothing.
 */
#include "shell/zkdivrinForm.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QStackedLayout>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "listscreen/zkShowDivrinForm.h"
#include "shell/splitter.h"
#include "ui/faultbarrier.h"
#include "ui/fonts.h"
#include "ui/frame.h"
#include "ui/imagelist.h"

namespace {

QFrame *newPanel(QWidget *parent)
{
    auto *panel = new QFrame(parent);
    panel->setFrameShape(QFrame::NoFrame);
    return panel;
}

} // namespace

TdivrinForm::TdivrinForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("divrinForm"));
    ui::markAsForm(this);
    setWindowTitle(QStringLiteral("红利再投资频率设置"));
    setGeometry(440, 170, 870, 500);
    setFont(ui::hostFont());
    QPalette face = palette();
    // The window takes the button colour as its background. Auto-fill is needed as well, because a
    // widget placed inside another does not paint its own background by default.
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);

    ImageList = new ui::ImageList(QSize(20, 20), this);

    Panel_YWLB = newPanel(this);
    Panel_YWLB->setObjectName(QStringLiteral("Panel_YWLB"));
    Panel_YWLB->setFixedWidth(185);

    pnl1 = newPanel(Panel_YWLB);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    pnl1->setFixedHeight(35);
    lbl1 = new QLabel(QStringLiteral("【红利再投资频率】"), pnl1);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    lbl1->move(8, 16);

    TreeView_YWLB = new QTreeWidget(Panel_YWLB);
    TreeView_YWLB->setObjectName(QStringLiteral("TreeView_YWLB"));
    TreeView_YWLB->setHeaderHidden(true);
    TreeView_YWLB->setRootIsDecorated(false);
    TreeView_YWLB->setIndentation(23);
    TreeView_YWLB->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView_YWLB->setIconSize(ImageList->Size());
    connect(TreeView_YWLB, &QTreeWidget::currentItemChanged, this, &TdivrinForm::CurrentNodeChanged);

    auto *treeLayout = new QVBoxLayout(Panel_YWLB);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->setSpacing(0);
    treeLayout->addWidget(pnl1);
    treeLayout->addWidget(TreeView_YWLB);

    Splitter1 = new TSplitter(Panel_YWLB, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));

    PanelClient = newPanel(this);
    PanelClient->setObjectName(QStringLiteral("PanelClient"));
    // Screens fill the client panel and lie on top of each other; the front one is seen.
    auto *clientLayout = new QStackedLayout(PanelClient);
    clientLayout->setStackingMode(QStackedLayout::StackAll);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel_YWLB);
    layout->addWidget(Splitter1);
    // Only the client panel has a stretch factor, so it takes the width that the fixed-width tree
    // panel and splitter leave, including all of it once they are hidden.
    layout->addWidget(PanelClient, 1);

    FOnShow = [this] { FormShow(); };
}

TdivrinForm::~TdivrinForm()
{
    // The tree's items go before the window's children; no node handler runs meanwhile.
    TreeView_YWLB->disconnect(this);
}

// Looks the id up through Qt's meta-object, which knows the class name and the interfaces named in
// Q_INTERFACES. On failure *object becomes null; a null object pointer is allowed and merely tests
// for support.
std::int32_t TdivrinForm::QueryInterface(const char *iid, void **object)
{
    void *found = iid ? qt_metacast(iid) : nullptr;
    if (object)
        *object = found;
    return found ? 0 : kNoInterface;
}

// The constant -1 shows that no count is kept: pairing AddRef with Release neither prolongs nor
// ends the window's life.
std::int32_t TdivrinForm::AddRef()
{
    return -1;
}

std::int32_t TdivrinForm::Release()
{
    return -1;
}

std::int32_t TdivrinForm::HideCategoryTree()
{
    Splitter1->setVisible(false);
    Panel_YWLB->setVisible(false);
    return 0;
}

void TdivrinForm::ReloadCategoryTree()
{
    // Repainting resumes on every way out.
    struct UpdateBracket
    {
        QWidget *w;
        explicit UpdateBracket(QWidget *widget) : w(widget) { w->setUpdatesEnabled(false); }
        ~UpdateBracket() { w->setUpdatesEnabled(true); }
    } bracket(TreeView_YWLB);
    TreeView_YWLB->clear();
    TreeView_YWLB->expandAll();
}

// The parent must not be null, and it owns the new screen. A parent with a layout keeps the screen
// sized; without one the screen gets the parent's present rectangle once and does not follow later
// resizing.
QWidget *TdivrinForm::CreateListScreen(QWidget *parent)
{
    auto *screen = new TShowDivrinForm(parent);
    if (QLayout *layout = parent->layout())
        layout->addWidget(screen);
    else
        screen->setGeometry(parent->rect());
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    screen->show();
    screen->raise();
    // A list the server answers badly leaves the screen open and empty, with the reason shown.
    ui::guarded(QStringLiteral("刷新"), [screen] { screen->ListFrame->ReloadData(); });
    return screen;
}

void TdivrinForm::TreeView_YWLBChange(QTreeWidgetItem *node)
{
    TCategoryNode *category = TCategoryNode::From(node);
    if (!category || !category->ScreenFactory)
        return;
    // ScreenControl is a QPointer, so it turns null when its screen is destroyed, and the next
    // selection of the node builds a new screen instead of raising a dead one.
    if (!category->ScreenControl)
        category->ScreenControl = category->ScreenFactory(PanelClient);
    else
        category->ScreenControl->raise();
}

bool TdivrinForm::TreeView_YWLBChanging(QTreeWidgetItem *node) const
{
    const TCategoryNode *category = TCategoryNode::From(node);
    return category && category->ScreenFactory;
}

// Qt reports the change after it has happened, so a refusal has to set the old node back. That
// call enters this handler again, and FRevertingNode makes the nested call return at once. Without
// it the previous node would be handled as a fresh selection and its screen raised.
void TdivrinForm::CurrentNodeChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    if (FRevertingNode || !current)
        return;
    if (!TreeView_YWLBChanging(current)) {
        // Refused: the previous node stays current.
        FRevertingNode = true;
        TreeView_YWLB->setCurrentItem(previous);
        FRevertingNode = false;
        return;
    }
    TreeView_YWLBChange(current);
}

bool TdivrinForm::event(QEvent *event)
{
    // The event type alone identifies the class for the static_cast. Messages of this type count
    // as handled even when their WParam is not the relay value and nothing is passed on.
    if (event->type() == TModuleMessageEvent::kType) {
        if (static_cast<TModuleMessageEvent *>(event)->WParam == TModuleMessageEvent::kRelayWParam)
            RelayModuleMessage();
        return true;
    }
    return QWidget::event(event);
}

// Works on a snapshot of guarded pointers, since a handler may add, delete or restack children and
// so change the live list.
void TdivrinForm::RelayModuleMessage()
{
    // A frame may go away while handling the message; the others still get theirs.
    QList<QPointer<QObject>> controls;
    for (QObject *child : PanelClient->children())
        controls.append(child);
    bool first = true;
    // Runs from the end of Qt's child list, where the topmost widget stands. With frames A and B,
    // B in front, B receives 0 and A receives 1. Children that are not frames are skipped without
    // using up the 0.
    for (qsizetype i = controls.size() - 1; i >= 0; --i) {
        QObject *control = controls.at(i);
        if (!control || !ui::TFrame::IsFrame(control))
            continue;
        TModuleMessageEvent message(TModuleMessageEvent::kRelayWParam, first ? 0 : 1);
        first = false;
        // sendEvent delivers synchronously, so the message can live on the stack.
        ui::guarded({}, [&] { QCoreApplication::sendEvent(control, &message); });
    }
}

void TdivrinForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (FOnShow) {
        const auto handler = FOnShow;   // FormShow clears FOnShow while it runs
        handler();
    }
}

void TdivrinForm::FormShow()
{
    // Cleared before the screen is created, so that a later show, or one set off while the screen
    // loads, does not create a second list.
    FOnShow = nullptr;
    CreateListScreen(PanelClient);
}
