// The fault barrier: handlers that throw end their action with a report, and the event loop
// never sees the exception.
#include <stdexcept>

#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include "support/gtestqt.h"

#include "ui/action.h"
#include "ui/faultbarrier.h"
#include "ui/popupmenu.h"

namespace {

struct Report
{
    // Copied out of the reporter's arguments, which are references that need to live only for the
    // call, so a test can read them long after the exception is gone.
    QString caption;
    QString text;
};

// Records what the barrier reports while it lives.
class RecordingReporter
{
public:
    // The lambda holds `this`, so the object must stay where it was built while it is installed.
    // The tests declare it before their actions and menus, so it is destroyed after them and still
    // hears a late report.
    RecordingReporter()
    {
        ui::setFaultReporter([this](const QString &caption, const QString &text) { reports.append({caption, text}); });
    }
    // Runs before `reports` is destroyed, so no report can reach a dead list.
    ~RecordingReporter() { ui::setFaultReporter(nullptr); }
    QList<Report> reports;
};

// Gives delayed work at least three rounds of the event loop. Reports of failing updates are
// checked only after this, while those of Execute() and guarded slots are checked at once.
void goIdle()
{
    for (int i = 0; i < 3; ++i) {
        QTest::qWait(5);
        QCoreApplication::processEvents();
    }
}

} // namespace

TEST(UiFaults, ThrowingExecuteHandlerEndsItsActionWithTheCaptionAndText)
{
    RecordingReporter reporter;
    // The mnemonic is there on purpose: the report below must be captioned 删除, without "(&D)".
    ui::TAction action(QStringLiteral("删除(&D)"), nullptr);
    int executed = 0;
    QObject::connect(&action, &ui::TAction::executed, [&executed] { ++executed; });
    action.SetOnExecute([](ui::TAction *) { throw std::runtime_error("字段“L_BH”不存在"); });

    // The failure comes back as false. Together with trigger() this makes two reports: faults of
    // execution are not merged, unlike those of updates.
    EXPECT_FALSE(action.Execute());
    action.trigger();   // the way of a tool button, a menu item and a shortcut
    ASSERT_EQ(reporter.reports.size(), 2);
    for (const Report &report : reporter.reports) {
        EXPECT_EQ(report.caption, QStringLiteral("删除"));
        EXPECT_EQ(report.text, QStringLiteral("字段“L_BH”不存在"));
    }
    // The signal tells of completed runs only, so two failed ones leave the count at 0 and the
    // good one below brings it to 1.
    EXPECT_EQ(executed, 0);

    // The next run that works is an ordinary one.
    action.SetOnExecute([](ui::TAction *) {});
    EXPECT_TRUE(action.Execute());
    EXPECT_EQ(executed, 1);
    EXPECT_EQ(reporter.reports.size(), 2);
}

TEST(UiFaults, ThrowingUpdateHandlerDisablesItsActionAndReportsOnce)
{
    RecordingReporter reporter;
    // Captured by reference, so the same handler can be made to fail, work and fail again.
    bool fail = true;
    ui::TAction action(QStringLiteral("修改"), nullptr);
    action.SetOnExecute([](ui::TAction *) {});
    action.SetOnUpdate([&fail](ui::TAction *a) {
        if (fail)
            throw std::runtime_error("Field 'L_BH' not found");
        a->SetEnabled(true);
    });

    // Idle time after each run matters: five failing updates must stay one report even when the
    // event loop has turned in between, not just within one burst.
    for (int run = 0; run < 5; ++run) {
        ui::runActionUpdates();
        goIdle();
    }
    EXPECT_FALSE(action.isEnabled());
    EXPECT_FALSE(action.Execute());   // its update fails first: nothing runs
    goIdle();
    // Five runs and the update made by Execute() were six faults in a row, still with one report.
    ASSERT_EQ(reporter.reports.size(), 1);
    EXPECT_EQ(reporter.reports[0].caption, QStringLiteral("修改"));
    // A library's English text goes out inside a Chinese one.
    EXPECT_EQ(reporter.reports[0].text, QStringLiteral("程序内部错误，操作未能完成（Field 'L_BH' not found）"));

    // One successful update ends the run of faults, so the next failure counts as new and raises
    // the total from 1 to 2.
    fail = false;
    ui::runActionUpdates();
    EXPECT_TRUE(action.isEnabled());
    // A new run of faults is reported again.
    fail = true;
    ui::runActionUpdates();
    goIdle();
    EXPECT_EQ(reporter.reports.size(), 2);
}

TEST(UiFaults, FaultsOfSeveralUpdateHandlersInOneBurstGiveOneReport)
{
    RecordingReporter reporter;
    // Held by pointer because a QObject can be neither copied nor moved when the vector grows.
    std::vector<std::unique_ptr<ui::TAction>> actions;
    for (const char *caption : {"修改", "删除", "复核", "撤销"}) {
        actions.push_back(std::make_unique<ui::TAction>(QString::fromUtf8(caption), nullptr));
        actions.back()->SetOnUpdate([](ui::TAction *) { throw std::logic_error("broken"); });
    }
    // A single pass over four failing actions with no event loop turn in between. The one report
    // carries the caption of the action created first.
    ui::runActionUpdates();
    goIdle();
    ASSERT_EQ(reporter.reports.size(), 1);
    EXPECT_EQ(reporter.reports[0].caption, QStringLiteral("修改"));
    // Merging touches the report alone: the three actions it does not name are disabled as well.
    for (const auto &action : actions)
        EXPECT_FALSE(action->isEnabled());
}

TEST(UiFaults, AMenuShowsAlthoughAnUpdateHandlerOfItsItemsThrows)
{
    RecordingReporter reporter;
    ui::TPopupMenu menu;
    // Both actions are children of the menu, which deletes them.
    auto *broken = new ui::TAction(QStringLiteral("复核"), &menu);
    broken->SetOnUpdate([](ui::TAction *) { throw std::runtime_error("boom"); });
    auto *fine = new ui::TAction(QStringLiteral("刷新"), &menu);
    fine->SetOnUpdate([](ui::TAction *a) { a->SetEnabled(true); });
    menu.AddItem(broken);
    menu.AddItem(fine);
    // popup() returns at once, unlike exec(), so the items can be examined while the menu is open.
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    EXPECT_FALSE(broken->isEnabled());
    EXPECT_TRUE(fine->isEnabled());
    menu.hide();
    goIdle();
    EXPECT_EQ(reporter.reports.size(), 1);
}

TEST(UiFaults, TextsForTheOperatorAreChinese)
{
    // Turns a thrown value into its text. The exception is taken inside the catch block, where
    // current_exception() is not null, and catch (...) lets the int below through too. A thrower
    // that does not throw gives an empty text, which matches none of the expectations.
    auto textOf = [](auto thrower) {
        try {
            thrower();
        } catch (...) {
            return ui::faultText(std::current_exception());
        }
        return QString();
    };
    EXPECT_EQ(textOf([] { throw std::bad_alloc(); }), QStringLiteral("内存不足，操作未能完成"));
    // The library's own words follow in brackets, whereas a message already in Chinese, as in
    // 无法读取, is given unchanged.
    EXPECT_EQ(textOf([] { throw std::length_error("vector::reserve"); }),
              QStringLiteral("数据过大，操作未能完成（vector::reserve）"));
    EXPECT_EQ(textOf([] { throw std::runtime_error("无法读取"); }), QStringLiteral("无法读取"));
    // An empty message leaves the brackets out altogether.
    EXPECT_EQ(textOf([] { throw std::runtime_error(""); }), QStringLiteral("程序内部错误，操作未能完成"));
    EXPECT_EQ(textOf([] { throw 42; }), QStringLiteral("程序内部错误（未知异常），操作未能完成"));
}

TEST(UiFaults, GuardedSlotsReportUnderTheirCaption)
{
    RecordingReporter reporter;
    QObject sender;
    int after = 0;
    // Connected before the counting slot, and Qt calls slots in the order of connection, so the
    // counter runs only if the exception stops at the guard.
    QObject::connect(&sender, &QObject::objectNameChanged, &sender,
                     ui::guardedSlot(QStringLiteral("证券信息填充"), [] { throw std::runtime_error("读取失败"); }));
    QObject::connect(&sender, &QObject::objectNameChanged, &sender, [&after] { ++after; });
    // The name changes from empty to "x", so the signal is emitted, and both slots run inside this
    // call. No idle time is needed before the checks.
    sender.setObjectName(QStringLiteral("x"));
    ASSERT_EQ(reporter.reports.size(), 1);
    EXPECT_EQ(reporter.reports[0].caption, QStringLiteral("证券信息填充"));
    EXPECT_EQ(after, 1);   // the signal's other receivers still hear it
}
