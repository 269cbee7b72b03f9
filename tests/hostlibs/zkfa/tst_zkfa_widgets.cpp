#include <QAbstractItemView>
#include <QAction>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

#include <gtest/gtest.h>

#include "support/gtestqt.h"

#include "demoserver.h"
#include "zkfa/combobook.h"
#include "zkfa/grants.h"
#include "zkfa/session.h"
#include "zkfa/waitform.h"

namespace {

class ZkfaComboBook : public ::testing::Test
{
protected:
    static DemoServer &demo()
    {
        static DemoServer *server = new DemoServer;
        return *server;
    }
    void login(int user)
    {
        QString error;
        ASSERT_TRUE(zkfa::setTransport(demo().embedded(user), &error)) << error.toStdString();
    }
    void TearDown() override { zkfa::logout(); }
};

} // namespace

TEST_F(ZkfaComboBook, ListsTheOperatorsBooksWithTheirRights)
{
    login(3);                                   // rights 1 on two books only
    TzkComboBook books;
    books.SetBookType(QStringLiteral("用户账套"));
    const QStringList codes = books.BookCodes();
    ASSERT_EQ(codes.size(), 2);
    for (const QString &code : codes)
        EXPECT_EQ(books.GetBookGrant(code), 1) << code.toStdString();
    EXPECT_EQ(books.GetBookGrant(999), 0);
    EXPECT_EQ(books.Value(), QString());
    EXPECT_EQ(books.Text(), QString());
    EXPECT_EQ(books.Grant(), 0);

    login(1);
    TzkComboBook all;
    EXPECT_EQ(all.BookCodes().size(), 5);
    EXPECT_EQ(all.GetBookGrant(all.BookCodes().first().toInt()), 7);
}

TEST_F(ZkfaComboBook, ValueTextAndGrantFollowTheChoice)
{
    login(1);
    TzkComboBook books;
    books.SetMultiSelect(true);
    const QStringList codes = books.BookCodes();
    const QStringList texts = books.BookTexts();
    ASSERT_GE(codes.size(), 3);

    // Codes come back in list order whatever order they were given in; unknown ones drop.
    books.SetValue(codes[2] + QStringLiteral(",") + codes[0] + QStringLiteral(",424242"));
    EXPECT_EQ(books.Value(), codes[0] + QStringLiteral(",") + codes[2]);
    EXPECT_EQ(books.ValueText(), books.Value());
    EXPECT_EQ(books.Text(), texts[0] + QStringLiteral(",") + texts[2]);
    EXPECT_EQ(books.Grant(), 0);                 // several books: no single mask

    books.SetValue(codes[1]);
    EXPECT_EQ(books.Value(), codes[1]);
    EXPECT_EQ(books.Grant(), 7);

    books.SetValue(QString());
    EXPECT_EQ(books.Text(), QString());

    // Shown in a narrow box, several books end in an ellipsis that stands clear of the box's
    // end, instead of a glyph cut through there.
    books.SetValue(codes.join(QLatin1Char(',')));
    books.resize(120, books.sizeHint().height());
    const QImage shown = books.grab().toImage();
    QStyleOptionComboBox option;
    option.initFrom(&books);
    const QRect field = books.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &books);
    int dark = 0;
    for (int y = field.top(); y <= field.bottom(); ++y)
        for (int x = field.right() - 1; x <= field.right(); ++x)
            dark += qGray(shown.pixel(x, y)) < 128;
    EXPECT_EQ(dark, 0) << "text cut at the end of the box";

    TzkComboBook single;
    single.SetValue(codes[0] + QStringLiteral(",") + codes[1]);   // single select keeps one
    EXPECT_EQ(single.Value(), codes[0]);
}

TEST_F(ZkfaComboBook, TickingInTheDropDownChangesTheValueAndNotifies)
{
    login(1);
    TzkComboBook books;
    books.SetMultiSelect(true);
    books.show();
    QSignalSpy changes(&books, &TzkCustomComboBox::Change);
    const QStringList codes = books.BookCodes();
    books.showPopup();
    QAbstractItemView *list = books.view();
    ASSERT_TRUE(list->isVisible());
    const auto click = [list](int row) {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    };
    // The release of the click that opened the list lands in it without a press there.
    books.SetValue(codes[0]);
    changes.clear();
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {},
                        list->visualRect(list->model()->index(0, 0)).center());
    EXPECT_EQ(books.Value(), codes[0]);
    EXPECT_TRUE(list->isVisible());
    click(0);
    click(1);
    click(3);
    EXPECT_TRUE(list->isVisible());              // the list stays open while ticking
    EXPECT_EQ(books.Value(), codes[1] + QStringLiteral(",") + codes[3]);
    click(1);
    EXPECT_EQ(books.Value(), codes[3]);
    // One notice once the choice is made, when the list closes: a screen reloads once for it.
    EXPECT_EQ(changes.count(), 0);
    books.hidePopup();                           // as a click outside the list does
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(changes.count(), 1);

    // A list closed on the choice it opened with announces nothing; a list closed by Escape
    // after a tick announces the new choice.
    books.showPopup();
    click(2);
    click(2);
    books.hidePopup();
    EXPECT_EQ(changes.count(), 1);
    books.showPopup();
    click(0);
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(books.Value(), codes[0] + QStringLiteral(",") + codes[3]);
    EXPECT_EQ(changes.count(), 2);
    books.SetValue(codes[3]);
    changes.clear();

    // Delete clears the choice, also where the window has a shortcut on it.
    QWidget window;
    books.setParent(&window);
    QAction windowDelete(&window);
    windowDelete.setShortcut(Qt::Key_Delete);
    window.addAction(&windowDelete);
    QSignalSpy shortcut(&windowDelete, &QAction::triggered);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    books.setFocus();
    QTest::keyClick(&books, Qt::Key_Delete);
    EXPECT_EQ(books.Value(), QString());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(shortcut.count(), 0);
    books.setParent(nullptr);
}

// The drop-down shows which books are ticked: the chosen book's box holds a tick mark, the
// others are empty, whichever row is highlighted.
TEST_F(ZkfaComboBook, TheDropDownShowsTheTicks)
{
    login(1);
    TzkComboBook books;
    books.SetMultiSelect(true);
    books.resize(220, books.sizeHint().height());
    books.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&books));
    books.SetValue(books.BookCodes().at(0) + QStringLiteral(",") + books.BookCodes().at(2));
    books.showPopup();
    QAbstractItemView *list = books.view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    const QImage shown = list->viewport()->grab().toImage();
    // Dark pixels in the left part of a row, where the check box stands, apart from its frame.
    const auto tickPixels = [&](int row) {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        int dark = 0;
        for (int y = rect.top() + 4; y < rect.bottom() - 3; ++y)
            for (int x = rect.left() + 4; x < rect.left() + rect.height() - 2; ++x)
                dark += qGray(shown.pixel(x, y)) < 110;
        return dark;
    };
    EXPECT_GT(tickPixels(2), 3);
    EXPECT_GT(tickPixels(0), 3);
    EXPECT_EQ(tickPixels(1), 0);
    books.hidePopup();
}

TEST(ZkfaWaitForm, ShowRetitleProgressAndClose)
{
    ShowWaitForm(QStringLiteral("读取红利再投资频率设置开始，请稍候..."));
    EXPECT_TRUE(zkfa::waitFormVisible());
    ShowWaitForm(QStringLiteral("数据导入完成!"));
    EXPECT_EQ(zkfa::waitFormText(), QStringLiteral("数据导入完成!"));
    EXPECT_EQ(zkfa::waitFormProgressValue(), -1);        // no bar until progress is reported

    for (int row = 0; row <= 5000; ++row)
        zkfa::waitFormProgress(row, 5000);
    EXPECT_EQ(zkfa::waitFormProgressMaximum(), 5000);
    EXPECT_EQ(zkfa::waitFormProgressValue(), 5000);
    zkfa::waitFormProgress(7, 3'000'000'000LL);           // beyond int: scaled
    EXPECT_GT(zkfa::waitFormProgressMaximum(), 0);
    EXPECT_LE(zkfa::waitFormProgressValue(), zkfa::waitFormProgressMaximum());

    CloseWaitForm();
    EXPECT_FALSE(zkfa::waitFormVisible());
    for (QWidget *w : QApplication::topLevelWidgets())    // gone from the screen, not only forgotten
        EXPECT_FALSE(w->objectName() == QStringLiteral("zkWaitForm") && w->isVisible());
    CloseWaitForm();                                     // harmless twice
    ShowWaitForm(QStringLiteral("再次"));
    EXPECT_TRUE(zkfa::waitFormVisible());
    EXPECT_EQ(zkfa::waitFormProgressValue(), -1);        // a new window starts without a bar
    CloseWaitForm();
}


TEST(ZkfaLibProc, WindowsNamesMapToTheHostLibraryFolder)
{
    using Answer = int (*)();
    const auto answer = GetLibProcAddressAs<Answer>(QStringLiteral("zkTestProcs.dll"), QStringLiteral("zk_test_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(GetLibProcAddress(QStringLiteral("ZKTESTPROCS.DLL"), QStringLiteral("zk_test_answer")), nullptr);  // case counts on Linux
    EXPECT_EQ(GetLibProcAddress(QStringLiteral("zkTestProcs.dll"), QStringLiteral("no_such_proc")), nullptr);
    EXPECT_EQ(GetLibProcAddress(QStringLiteral("zkNoSuchLib.dll"), QStringLiteral("zk_test_answer")), nullptr);
    // Only the base name counts: a Windows name cannot reach outside the folder.
    EXPECT_EQ(GetLibProcAddress(QStringLiteral("../lib/zkTestProcs.dll"), QStringLiteral("zk_test_answer")),
              reinterpret_cast<void *>(answer));
    EXPECT_EQ(GetLibProcAddress(QString(), QStringLiteral("x")), nullptr);
}
