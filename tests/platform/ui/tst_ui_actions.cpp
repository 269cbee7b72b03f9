#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QStyleOptionMenuItem>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include "support/gtestqt.h"

#include "ui/action.h"
#include "ui/imagelist.h"
#include "ui/popupmenu.h"

namespace {

// Lets the event loop go idle once, so that the 0-ms idle timer fires.
void goIdle()
{
    QTest::qWait(5);
    QCoreApplication::processEvents();
}

} // namespace

TEST(UiActions, UpdateHandlersRunOnIdleAndToolButtonsFollow)
{
    QMainWindow window;
    QToolBar *bar = window.addToolBar(QStringLiteral("tools"));
    bool allow = true;
    auto *action = new ui::TAction(QStringLiteral("编辑"), &window);
    action->SetOnUpdate([&allow](ui::TAction *a) { a->SetEnabled(allow); });
    bar->addAction(action);
    window.show();
    auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(action));
    ASSERT_NE(button, nullptr);

    goIdle();
    EXPECT_TRUE(button->isEnabled());

    allow = false;
    // Input wakes the loop; the update handlers run once it has been handled.
    QTest::keyClick(&window, Qt::Key_Shift);
    goIdle();
    EXPECT_FALSE(action->isEnabled());
    EXPECT_FALSE(button->isEnabled());
}

TEST(UiActions, IdleRunsAreCoalescedAndDoNotSpin)
{
    int updates = 0;
    ui::TAction action(QStringLiteral("刷新"), nullptr);
    action.SetOnUpdate([&updates](ui::TAction *a) {
        ++updates;
        a->SetEnabled(!a->isEnabled());   // changing state must not re-arm the idle run
    });
    goIdle();
    const quint64 runs = ui::actionUpdateRuns();
    const int seen = updates;
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(ui::actionUpdateRuns(), runs);
    EXPECT_EQ(updates, seen);

    ui::requestActionUpdates();
    ui::requestActionUpdates();
    goIdle();
    EXPECT_EQ(ui::actionUpdateRuns(), runs + 1);
}

TEST(UiActions, ExecuteRespectsEnablingAndRunsUpdateFirst)
{
    ui::TAction action(QStringLiteral("删除"), nullptr);
    int executed = 0;
    bool allow = false;
    action.SetOnUpdate([&allow](ui::TAction *a) { a->SetEnabled(allow); });
    action.SetOnExecute([&executed](ui::TAction *) { ++executed; });

    EXPECT_FALSE(action.Execute());
    EXPECT_EQ(executed, 0);
    allow = true;
    EXPECT_TRUE(action.Execute());
    EXPECT_EQ(executed, 1);
    action.trigger();                     // a click or shortcut takes the same handler
    EXPECT_EQ(executed, 2);

    ui::TAction bare(QStringLiteral("x"), nullptr);
    EXPECT_FALSE(bare.Execute());
    EXPECT_FALSE(bare.Update());
}

TEST(UiActions, DeletedActionsAreSkippedByIdleRuns)
{
    int updates = 0;
    auto *doomed = new ui::TAction(QStringLiteral("a"), nullptr);
    doomed->SetOnUpdate([&updates](ui::TAction *) { ++updates; });
    // A handler that deletes another action during the run must not crash the run.
    ui::TAction killer(QStringLiteral("b"), nullptr);
    killer.SetOnUpdate([&doomed](ui::TAction *) { delete doomed; doomed = nullptr; });
    ui::runActionUpdates();
    ui::runActionUpdates();
    EXPECT_LE(updates, 1);
    EXPECT_EQ(doomed, nullptr);
}

TEST(UiActions, ActionListSharesImagesAndFindsByName)
{
    ui::TActionList list;
    ui::ImageList *images = ui::ImageList::standard();
    list.SetImages(images);
    ui::TAction *add = list.AddAction(QStringLiteral("acAdd"), QStringLiteral("新建"), 2, QKeySequence(Qt::Key_Insert));
    EXPECT_EQ(list.Find(QStringLiteral("acAdd")), add);
    EXPECT_EQ(list.Find(QStringLiteral("acNone")), nullptr);
    EXPECT_EQ(add->ShortCut(), QKeySequence(Qt::Key_Insert));
    EXPECT_FALSE(add->icon().isNull());
    add->SetImageIndex(-1);
    EXPECT_TRUE(add->icon().isNull());
    delete add;
    EXPECT_TRUE(list.Actions().isEmpty());
}

TEST(UiActions, StandardImageListCoversTheCommandIndexes)
{
    ui::ImageList *images = ui::ImageList::standard();
    ASSERT_GE(images->Count(), 30);
    for (int index : {0, 2, 3, 4, 6, 11, 12, 13, 19, 21, 22, 25, 26, 29})
        EXPECT_FALSE(images->Icon(index).pixmap(16, 16).toImage().isNull()) << index;
    EXPECT_TRUE(images->Icon(images->Count()).isNull());
    EXPECT_TRUE(images->Icon(-1).isNull());
}

TEST(UiPopupMenu, DefaultItemIsBoldAndDoDefaultFollowsItsState)
{
    ui::TPopupMenu menu;
    auto *edit = new ui::TAction(QStringLiteral("编辑"), &menu);
    auto *open = new ui::TAction(QStringLiteral("查看"), &menu);
    int edits = 0;
    bool allow = true;
    edit->SetOnExecute([&edits](ui::TAction *) { ++edits; });
    edit->SetOnUpdate([&allow](ui::TAction *a) { a->SetEnabled(allow); });
    menu.AddItem(open);
    menu.AddItem(edit);
    EXPECT_FALSE(menu.DoDefault());      // no default item yet

    menu.SetDefaultItem(edit);
    EXPECT_EQ(menu.defaultAction(), edit);
    EXPECT_TRUE(menu.DoDefault());
    EXPECT_EQ(edits, 1);
    allow = false;
    EXPECT_FALSE(menu.DoDefault());       // its update handler disabled it
    EXPECT_EQ(edits, 1);

    menu.SetDefaultItem(open);
    EXPECT_EQ(menu.defaultAction(), open);
}

namespace {

// Reads the options the menu hands the style for each item, i.e. how the item is drawn.
class DrawnMenu : public ui::TPopupMenu
{
public:
    bool drawnBold(QAction *item) const
    {
        QStyleOptionMenuItem option;
        initStyleOption(&option, item);
        return option.font.bold();
    }
};

} // namespace

// Only the default item is drawn bold, also after the default moves, and a menu whose own font
// is set keeps the bold on its default item; a tool button showing the same action is not bold.
TEST(UiPopupMenu, OnlyTheDefaultItemIsDrawnBold)
{
    DrawnMenu menu;
    QToolBar bar;
    QList<QAction *> items;
    for (const char *caption : {"查看", "复核", "新增", "修改", "删除"})
        items << menu.AddItem(new ui::TAction(QString::fromUtf8(caption), &menu));
    menu.AddSeparator();
    QAction *edit = items[3];
    QAction *open = items[0];
    for (QAction *item : items)
        bar.addAction(item);
    const auto expectBoldExactly = [&](QAction *bold) {
        for (QAction *item : items) {
            EXPECT_EQ(menu.drawnBold(item), item == bold) << item->text().toStdString();
            EXPECT_FALSE(bar.widgetForAction(item)->font().bold()) << item->text().toStdString();
        }
    };

    expectBoldExactly(nullptr);
    menu.SetDefaultItem(edit);
    expectBoldExactly(edit);
    menu.SetDefaultItem(open);
    expectBoldExactly(open);
    menu.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 11));
    expectBoldExactly(open);
    menu.SetDefaultItem(nullptr);
    expectBoldExactly(nullptr);
}
