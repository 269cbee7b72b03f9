/*
 * Checks the host's message box: how a flag word decodes into buttons, icon, default and escape
 * result, what a real box shows and returns, which window it stands on, and how a hook answers in
 * its place. The real-box tests queue their action with whenBoxShows before calling zkMsgBox,
 * because that call blocks until the box is closed. The action copies what it needs out of the
 * live box and then closes it by click or key, and the copied values are compared after the call
 * returns.
 */
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "support/gtestqt.h"

#include "support/scriptedhook.h"
#include "ui/form.h"
#include "zklib/msgbox.h"

TEST(ZkMsgBox, FlagsDecodeIntoButtonsIconAndDefault)
{
    // The flag word is a sum of parts. 289 is 256 + 32 + 1: 1 gives the buttons OK (1) and Cancel
    // (2), 32 the question icon, and 256 makes the second button the default, so defaultButton is
    // 2. An escape of 0 marks a Yes/No box, which has no button that Escape could stand for.
    struct Case { int flags; QList<int> buttons; int icon; int defaultButton; int escape; };
    const Case cases[] = {
        {0, {1}, 0, 1, 1},               // plain notice
        {16, {1}, 16, 1, 1},             // stop
        {36, {6, 7}, 32, 6, 0},          // Yes/No question
        {48, {1}, 48, 1, 1},             // warning
        {64, {1}, 64, 1, 1},             // information
        {289, {1, 2}, 32, 2, 2},         // OK/Cancel question, Cancel the default
        {292, {6, 7}, 32, 7, 0},         // Yes/No, No the default
        {3 | 48, {6, 7, 2}, 48, 6, 2},   // Yes/No/Cancel
    };
    for (const Case &c : cases) {
        const zk::MsgBoxStyle style = zk::decodeMsgBoxFlags(c.flags);
        EXPECT_EQ(style.buttons, c.buttons) << c.flags;
        EXPECT_EQ(style.icon, c.icon) << c.flags;
        EXPECT_EQ(style.defaultButton, c.defaultButton) << c.flags;
        EXPECT_EQ(style.escapeResult, c.escape) << c.flags;
    }
}

namespace {

// Acts on the real message box once it is up.
void whenBoxShows(const std::function<void(QMessageBox *)> &act)
{
    // The zero timer fires only once an event loop runs, which here is the box's own modal loop.
    // act is copied into the lambda because the parameter is gone by then; the locals it refers to
    // must outlive the box call.
    QTimer::singleShot(0, [act] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // A failed ASSERT leaves this lambda only, so act never receives a null box, while the
        // test itself goes on.
        ASSERT_NE(box, nullptr);
        act(box);
    });
}

// Matches the whole button text and gives null when no button has it.
QAbstractButton *buttonWithText(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace

TEST(ZkMsgBox, RealBoxShowsTextCaptionAndGivesTheButtonPressed)
{
    QString title, text, defaultText;
    whenBoxShows([&](QMessageBox *box) {
        title = box->windowTitle();
        text = box->text();
        defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
        // The default button is 取消, so a result of 1 shows that the pressed button decides and not
        // the default.
        QTest::mouseClick(buttonWithText(box, QStringLiteral("确定")), Qt::LeftButton);
    });
    EXPECT_EQ(zkMsgBox(QStringLiteral("确认删除？"), QStringLiteral("删除数据"), 289), 1);
    EXPECT_EQ(title, QStringLiteral("删除数据"));
    EXPECT_EQ(text, QStringLiteral("确认删除？"));
    EXPECT_EQ(defaultText, QStringLiteral("取消"));

    // With 289 there is a Cancel button, so Escape gives its number, 2.
    whenBoxShows([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(zkMsgBox(nullptr, QStringLiteral("x"), QString(), 289), 2);

    whenBoxShows([&](QMessageBox *box) {
        title = box->windowTitle();
        QTest::mouseClick(buttonWithText(box, QStringLiteral("否")), Qt::LeftButton);
    });
    // An empty caption is replaced on the real box by the default one; 否 gives 7.
    EXPECT_EQ(zkMsgBox(QStringLiteral("继续？"), QString(), 36), 7);
    EXPECT_EQ(title, zk::defaultMsgBoxCaption());
}

// A box without an owner, shown while no window is active (the host building a screen),
// stands centred on the main window.
TEST(ZkMsgBox, ABoxWithoutOwnerStandsOnTheMainWindow)
{
    QMainWindow main;
    main.setGeometry(300, 200, 800, 600);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // Without this the box could be placed by the active window, and the fallback to the main
    // window would go untested.
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    QPoint centre;
    QWidget *parent = nullptr;
    whenBoxShows([&](QMessageBox *box) {
        centre = box->frameGeometry().center();
        parent = box->parentWidget();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    zkMsgBox(QStringLiteral("读取系统参数失败"), QStringLiteral("获取参数"), 48);
    EXPECT_EQ(parent, &main);
    // The horizontal and vertical offsets are added: 25 and 15 still pass, 25 and 16 do not.
    EXPECT_LE((centre - main.frameGeometry().center()).manhattanLength(), 40);
}

// A box whose owner is a window not yet shown (being built) stands centred on the main form.
TEST(ZkMsgBox, ABoxOfAWindowNotYetShownStandsOnTheMainForm)
{
    QMainWindow main;
    main.setGeometry(300, 200, 800, 600);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    ui::TForm building;   // made, not shown yet
    QPoint centre;
    QWidget *parent = nullptr;
    whenBoxShows([&](QMessageBox *box) {
        centre = box->frameGeometry().center();
        parent = box->parentWidget();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    // The owner passed is the unshown form, yet the parent must be the main window.
    zkMsgBox(&building, QStringLiteral("无法连接应用服务器"), QStringLiteral("证券代码填充"), 48);
    EXPECT_EQ(parent, &main);
    EXPECT_LE((centre - main.frameGeometry().center()).manhattanLength(), 40);
}

TEST(ZkInteractionHook, RecordsBoxesDialogsAndModalWindows)
{
    RecordingHook hook;
    // One answer is queued for two boxes: the first takes 2, although flags 0 offer only OK, and
    // the second falls back to 1.
    hook.answers = {2};
    EXPECT_EQ(zkMsgBox(QStringLiteral("文件没有数据！"), QString(), 0), 2);
    EXPECT_EQ(zkMsgBox(nullptr, QStringLiteral("模板保存失败"), QStringLiteral("系统提示"), 48), 1);
    ASSERT_EQ(hook.boxes.size(), 2);
    EXPECT_EQ(hook.boxes[0].text, QStringLiteral("文件没有数据！"));
    EXPECT_EQ(hook.boxes[0].caption, QString());        // as the caller gave it
    EXPECT_EQ(hook.boxes[1].flags, 48);

    hook.openPath = QStringLiteral("/tmp/a.xls");
    EXPECT_EQ(zk::getOpenFileName(nullptr, QStringLiteral("导入"), {}, QStringLiteral("*.xls")), hook.openPath);
    // openPath does not answer a save dialog; with nothing set for saving, the result is an empty
    // path.
    EXPECT_EQ(zk::getSaveFileName(nullptr, QStringLiteral("导出")), QString());
    EXPECT_EQ(hook.fileCaptions, (QStringList{QStringLiteral("导入"), QStringLiteral("导出")}));

    // Modal forms of the UI platform go through the same hook.
    ui::TForm form;
    form.setObjectName(QStringLiteral("zkDivrinSet"));
    hook.onModal = [](QDialog *) { return int(ui::mrOk); };
    EXPECT_EQ(form.ShowModal(), ui::mrOk);
    QDialog plain;
    EXPECT_EQ(zk::execModal(&plain), ui::mrOk);
    // A window is recorded by its object name, or by its class name when it has none, as with the
    // plain QDialog.
    EXPECT_EQ(hook.modals, (QStringList{QStringLiteral("zkDivrinSet"), QStringLiteral("QDialog")}));
}
