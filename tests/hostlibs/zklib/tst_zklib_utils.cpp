/*
 * Pins down the conversion, list and settings helpers by fixed inputs and results, with bad input
 * as much a part of the contract as good. Dates are doubles counting days, so the date tests
 * compare numbers and use the fraction for the time of day. The list tests watch how positions
 * move when entries are deleted, since a look-up has to follow them. The settings tests work on
 * files in temporary directories; the first also changes the process-wide operator number and
 * configuration directory, which decide the file name.
 */
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/gtestqt.h"

#include "data/formatsettings.h"
#include "zklib/dates.h"
#include "zklib/inifile.h"
#include "zklib/listsort.h"
#include "zklib/utils.h"
#include "zklib/variantlist.h"

namespace {
// Gives the expected day count for a calendar date; 30 December 1899 is day 0 and each later day
// adds 1.
double ole(int y, int m, int d)
{
    return data::toOleDate(QDate(y, m, d));
}
} // namespace

TEST(ZkDates, TextsToDates)
{
    // Distinct from 0, which is a valid result: 18991230 converts to 0, so a fallback of 0 could
    // not be told from it.
    const double fallback = -1;
    struct Case { const char *text; double expected; };
    // Eight digits and separated forms give the same day, and blanks around the text are dropped.
    // A time adds its share of the day, so noon adds 0.5. Text that is not a real date gives the
    // fallback, not a neighbouring day.
    const Case cases[] = {
        {"20240131", ole(2024, 1, 31)},
        {" 20240131 ", ole(2024, 1, 31)},
        {"2024-1-31", ole(2024, 1, 31)},
        {"2024/01/31", ole(2024, 1, 31)},
        {"18991230", 0},
        {"20240230", fallback},      // no such day
        {"2024013", fallback},       // seven digits
        {"abc", fallback},
        {"", fallback},
        {"2024-01-31 12:00", ole(2024, 1, 31) + 0.5},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(zkStrToDateTime(QString::fromUtf8(c.text), fallback), c.expected) << c.text;
}

TEST(ZkDates, DatesToEightDigitsAndTimes)
{
    EXPECT_EQ(zkDateToStr(0), QStringLiteral("18991230"));
    EXPECT_EQ(zkDateToStr(ole(2024, 2, 29)), QStringLiteral("20240229"));
    // 0.75 is 18:00 on the same day; the fraction is cut off, not rounded up to 1 March.
    EXPECT_EQ(zkDateToStr(ole(2024, 2, 29) + 0.75), QStringLiteral("20240229"));
    EXPECT_EQ(zkDateToStr(1e300), QStringLiteral("18991230"));   // no date: the zero date
    EXPECT_EQ(zkTimeToStr(0.5), QStringLiteral("12:00:00"));
    // Only the fraction counts for the time: 0.75 of 24 hours is 18:00, whatever the day.
    EXPECT_EQ(zkTimeToStr(ole(2024, 1, 1) + 0.75), QStringLiteral("18:00:00"));
    // The round trip the import relies on: text -> date -> eight digits.
    EXPECT_EQ(zkDateToStr(zkStrToDateTime(QStringLiteral("2023/7/5"), 0)), QStringLiteral("20230705"));
    // Unreadable text takes the fallback 0, which then prints as the zero date and not as an empty
    // string.
    EXPECT_EQ(zkDateToStr(zkStrToDateTime(QStringLiteral("not a date"), 0)), QStringLiteral("18991230"));
}

TEST(ZkDates, VariantsToDates)
{
    // Null, empty and unreadable values all end at 0, so a caller cannot tell them from the zero
    // date.
    EXPECT_DOUBLE_EQ(zkVarToDateTime(data::Variant::null()), 0);
    EXPECT_DOUBLE_EQ(zkVarToDateTime(data::Variant()), 0);
    EXPECT_DOUBLE_EQ(zkVarToDateTime(data::Variant::fromDate(QDate(2024, 5, 6))), ole(2024, 5, 6));
    EXPECT_DOUBLE_EQ(zkVarToDateTime(data::Variant(QStringLiteral("20240506"))), ole(2024, 5, 6));
    EXPECT_DOUBLE_EQ(zkVarToDateTime(data::Variant(QStringLiteral("nonsense"))), 0);
    // A number is taken as the day count itself.
    EXPECT_DOUBLE_EQ(zkVarToDateTime(data::Variant(45000)), 45000);
}

TEST(ZkUtils, StrToArrayAndIif)
{
    // Empty pieces between two delimiters are kept, so later pieces hold their positions. Empty
    // text gives no pieces at all, not one empty piece, and an empty delimiter leaves the text
    // whole.
    struct Case { const char *text; const char *delimiter; QStringList pieces; };
    const Case cases[] = {
        {"a|b|c", "|", {"a", "b", "c"}},
        {"文件|导出||Excel", "|", {"文件", "导出", "", "Excel"}},
        {"single", "|", {"single"}},
        {"", "|", {}},
        {"a,b", "", {"a,b"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StrToArray(QString::fromUtf8(c.text), QString::fromUtf8(c.delimiter)), c.pieces) << c.text;
    EXPECT_EQ(IIF(true, data::Variant(1), data::Variant(QStringLiteral("x"))), data::Variant(1));
    EXPECT_EQ(IIF(false, data::Variant(1), data::Variant(QStringLiteral("x"))), data::Variant(QStringLiteral("x")));
}

TEST(ZkUtils, DoListSortIsStableInPlace)
{
    // The arrival number takes no part in the comparison; it shows whether equal keys kept their
    // order.
    struct Item { int key; int arrival; };
    Item items[] = {{3, 0}, {1, 1}, {3, 2}, {2, 3}, {1, 4}};
    // The list holds pointers into the array above, so sorting moves pointers while the items stay
    // put.
    QList<void *> list;
    for (Item &item : items)
        list.append(&item);
    // The sign of the difference gives the order; with keys from 1 to 3 the subtraction cannot
    // overflow.
    doListSort(list, [](void *a, void *b) { return static_cast<Item *>(a)->key - static_cast<Item *>(b)->key; });
    QList<int> arrivals;
    for (void *p : list)
        arrivals << static_cast<Item *>(p)->arrival;
    // Key 1 arrived as 1 and 4, key 2 as 3, key 3 as 0 and 2; within each key the earlier arrival
    // stays first.
    EXPECT_EQ(arrivals, (QList<int>{1, 4, 3, 0, 2}));
}

TEST(ZkVariantList, IndexOfComparesArraysElementByElement)
{
    TVariantList list;
    // Builds a fresh array each time, so a match below can only come from equal contents, not from
    // the same object.
    const auto pair = [](int a, const QString &b) { return data::Variant::array({data::Variant(a), data::Variant(b)}); };
    // Adding returns the position of the new entry.
    EXPECT_EQ(list.Add(pair(1, QStringLiteral("x"))), 0);
    list.Add(pair(2, QStringLiteral("y")));
    list.Add(data::Variant(7));
    EXPECT_EQ(list.IndexOf(pair(2, QStringLiteral("y"))), 1);
    EXPECT_EQ(list.IndexOf(pair(2, QStringLiteral("Y"))), -1);                  // texts exactly
    // Equal elements are not enough: this array is built with an extra argument of 1 and does not
    // match the one built without it.
    EXPECT_EQ(list.IndexOf(data::Variant::array({data::Variant(2), data::Variant(QStringLiteral("y"))}, 1)), -1);
    EXPECT_EQ(list.IndexOf(data::Variant(7.0)), 2);                            // numbers by value
    EXPECT_EQ(list.IndexOf(data::Variant(8)), -1);

    // Later entries move down by one: the pair goes from 1 to 0, the 7 from 2 to 1, and look-ups
    // must give the new positions.
    list.Delete(0);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.IndexOf(pair(1, QStringLiteral("x"))), -1);
    EXPECT_EQ(list.IndexOf(pair(2, QStringLiteral("y"))), 0);
    EXPECT_EQ(list.IndexOf(data::Variant(7)), 1);
    list.Delete(5);                                                            // ignored
    // Reading past the end gives an empty value, so such a position is no error here either.
    EXPECT_TRUE(list.Get(5).isEmpty());
    // A value held twice: the first one counts, then the other once the first is gone.
    list.Add(data::Variant(QStringLiteral("d")));
    list.Add(data::Variant(QStringLiteral("d")));
    // The list is now the pair, 7, d, d. After the deletion at 2 the second d slides into that
    // place, so the same position is right both times.
    EXPECT_EQ(list.IndexOf(data::Variant(QStringLiteral("d"))), 2);
    list.Delete(2);
    EXPECT_EQ(list.IndexOf(data::Variant(QStringLiteral("d"))), 2);
    EXPECT_EQ(list.Count(), 3);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    // Clearing must also empty whatever the look-up uses, or an old position would be found.
    EXPECT_EQ(list.IndexOf(data::Variant(7)), -1);
}

TEST(ZkVariantList, ManyNodeIdsWithDeletionsStayConsistent)
{
    // Entry i holds i * 3, so a value differs from its position (except 0) and mixing up the two
    // shows.
    TVariantList list;
    const int n = 30000;
    for (int i = 0; i < n; ++i)
        list.Add(data::Variant(i * 3));
    // Remove every tenth from the back, as pruning a selection does.
    for (int i = n - 1; i >= 0; i -= 10)
        list.Delete(i);
    // The loop removed 29999, 29989 and so on down to 9. Going from the back, a deletion does not
    // shift the positions still to be removed. 3000 of 30000 go, 27000 stay.
    EXPECT_EQ(list.Count(), n - n / 10);
    for (int probe : {0, 1, 8, 9, 10, 12345, n - 2}) {
        // Entries ending in 9 are gone; any other has moved down by one for each removed entry
        // before it. 12345 has 1234 of those and is now at 11111.
        const int expected = probe % 10 == 9 ? -1 : probe - probe / 10;
        EXPECT_EQ(list.IndexOf(data::Variant(probe * 3)), expected) << probe;
    }
    // Deleting most entries compacts the list; order and look-ups survive it.
    while (list.Count() > 2000)
        list.Delete(0);
    // The last 2000 of the 27000 survivors remain, so the first was at 25000. That was entry
    // 27777, as 27777 - 2777 is 25000, and 30000 - 2223 is 27777.
    EXPECT_EQ(list.Get(0), data::Variant((n - 2223) * 3));
    EXPECT_EQ(list.IndexOf(list.Get(1234)), 1234);
    EXPECT_EQ(list.IndexOf(data::Variant(0)), -1);

    // A copy must have its own look-up data: a value added to the original afterwards is not found
    // in it.
    TVariantList copy = list;
    list.Add(data::Variant(-5));
    EXPECT_EQ(copy.IndexOf(data::Variant(-5)), -1);
    EXPECT_EQ(list.IndexOf(data::Variant(-5)), list.Count() - 1);
}

TEST(ZkIniFile, PerOperatorFileRoundTrip)
{
    QTemporaryDir home;
    // Set before the file name is asked for, so the test writes below the temporary directory and
    // not into the user's own settings.
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    zk::setIniOperator(7);
    const QString file = IniFilename();
    EXPECT_EQ(file, QDir(home.path()).filePath(QStringLiteral("fundhost/users/7.ini")));

    // The opposite of bool's zero value, so a read that wrongly cleared the variable would show.
    bool flag = true;
    // The result tells whether the key was found; a caller can put its default in the variable and
    // ignore the result.
    EXPECT_FALSE(ReadIniValue(file, QStringLiteral("DivrinIni"), QStringLiteral("SelectOption"), flag));
    EXPECT_TRUE(flag);                                 // untouched when the key is missing

    // The first write also has to create the directories above the file, as the temporary
    // directory starts empty.
    ASSERT_TRUE(WriteIniValue(file, QStringLiteral("DivrinIni"), QStringLiteral("SelectOption"), data::Variant(false)));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(ReadIniValue(file, QStringLiteral("DivrinIni"), QStringLiteral("SelectOption"), flag));
    EXPECT_FALSE(flag);
    ASSERT_TRUE(WriteIniValue(file, QStringLiteral("DivrinIni"), QStringLiteral("SelectOption"), data::Variant(true)));
    EXPECT_TRUE(ReadIniValue(file, QStringLiteral("DivrinIni"), QStringLiteral("SelectOption"), flag));
    EXPECT_TRUE(flag);

    // Section, key and value outside ASCII must all survive the round trip.
    ASSERT_TRUE(WriteIniValue(file, QStringLiteral("其他"), QStringLiteral("名称"), data::Variant(QStringLiteral("张三"))));
    QString text;
    EXPECT_TRUE(ReadIniValue(file, QStringLiteral("其他"), QStringLiteral("名称"), text));
    EXPECT_EQ(text, QStringLiteral("张三"));
    // An array has no form in the file, so the write reports failure.
    EXPECT_FALSE(WriteIniValue(file, QStringLiteral("a"), QStringLiteral("b"), data::Variant::array({1, 2})));

    // Another operator has another file, so the setting written by 7 is not seen.
    zk::setIniOperator(8);
    EXPECT_NE(IniFilename(), file);
    EXPECT_FALSE(ReadIniValue(IniFilename(), QStringLiteral("DivrinIni"), QStringLiteral("SelectOption"), flag));
    // The number outlives this test, so it is put back for those that run after it in the same
    // process.
    zk::setIniOperator(0);
}

TEST(ZkIniFile, BooleansWrittenByHandAreRead)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("u.ini"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("[DivrinIni]\na=1\nb=0\nc=True\nd=no\n");
    // Closing flushes the buffered text; the reads below open the file by name and would otherwise
    // find it empty.
    out.close();
    struct Case { const char *key; bool expected; };
    for (const Case &c : {Case{"a", true}, Case{"b", false}, Case{"c", true}, Case{"d", false}}) {
        // Starts as the opposite of the expected value, so the comparison passes only if the read
        // stored something.
        bool value = !c.expected;
        EXPECT_TRUE(ReadIniValue(file, QStringLiteral("DivrinIni"), QString::fromLatin1(c.key), value));
        EXPECT_EQ(value, c.expected) << c.key;
    }
}
