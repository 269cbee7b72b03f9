#pragma once

// The module's main window: a category tree on the left (empty in this module; the host can
// hide it) and the client panel in which the settings list screen is created on first show.

#include <cstdint>
#include <functional>

#include <QPointer>
#include <QTreeWidgetItem>
#include <QWidget>

#include "moduleapi/moduleboundary.h"

class QFrame;
class QLabel;
class QTreeWidget;

namespace ui {
class ImageList;
}

// Creates a node's screen in the panel it is given and returns it.
using TScreenFactory = std::function<QWidget *(QWidget *parent)>;

// A node of the category tree with the screen it opens. Told apart by its item type, which
// holds across the module boundary where a type cast might not.
class TCategoryNode : public QTreeWidgetItem
{
public:
    static constexpr int NodeType = QTreeWidgetItem::UserType + 1594;

    explicit TCategoryNode(QTreeWidget *view = nullptr) : QTreeWidgetItem(view, NodeType) {}
    explicit TCategoryNode(QTreeWidgetItem *parent) : QTreeWidgetItem(parent, NodeType) {}
    static TCategoryNode *From(QTreeWidgetItem *item)
    {
        return item && item->type() == NodeType ? static_cast<TCategoryNode *>(item) : nullptr;
    }

    QPointer<QWidget> ScreenControl;
    TScreenFactory ScreenFactory;
};

class TSplitter;

class TdivrinForm final : public QWidget, public IModuleForm
{
    Q_OBJECT
    Q_INTERFACES(IModuleForm)
    Q_PROPERTY(bool VerifyEnabled READ VerifyEnabled)
public:
    explicit TdivrinForm(QWidget *parent = nullptr);
    ~TdivrinForm() override;

    // Components
    QFrame *Panel_YWLB;
    QFrame *pnl1;
    QLabel *lbl1;
    QTreeWidget *TreeView_YWLB;
    TSplitter *Splitter1;
    QFrame *PanelClient;
    ui::ImageList *ImageList;

    bool VerifyEnabled() const { return FVerifyEnabled; }

    // IModuleForm
    std::int32_t QueryInterface(const char *iid, void **object) override;
    std::int32_t AddRef() override;
    std::int32_t Release() override;
    std::int32_t HideCategoryTree() override;
    void ReloadCategoryTree() override;

    // Creates the list screen in parent and loads it; has the shape of a TScreenFactory.
    QWidget *CreateListScreen(QWidget *parent);

    // Tree handlers: a node's screen is created on first selection and brought to the front
    // after; a node without a factory cannot be selected.
    void TreeView_YWLBChange(QTreeWidgetItem *node);
    bool TreeView_YWLBChanging(QTreeWidgetItem *node) const;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void RelayModuleMessage();
    void CurrentNodeChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);

    bool FVerifyEnabled = false;   // published, never set
    bool FDestroying = false;
    bool FRevertingNode = false;
    std::function<void()> FOnShow;
};

// The module's one export (see TModuleFormFunc).
extern "C" Q_DECL_EXPORT QWidget *zkdivrinForm(const char16_t *name, std::int32_t tag, std::int32_t *result);
