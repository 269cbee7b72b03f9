/*
 * Pins down how a recordset behaves: rows are kept once in a shared store, while each recordset or
 * clone has its own cursor, filter and sort over them. Most tests start from fixtures::settings(),
 * six rows numbered 1 to 6 in field 0, and compare the order of those numbers after a change.
 * Positions count from 1 and fields from 0. Look-ups by locate go through an index that must
 * follow changes of values and views, so several tests change something between two look-ups, or
 * compare locate with the plain scan of find.
 */
#include <gtest/gtest.h>

#include "data/dataerror.h"
#include "fixtures.h"

using data::DataError;
using data::FieldDef;
using data::FieldType;
using data::Recordset;
using data::Variant;
using fixtures::keys;

// The cursor can rest before the first row or after the last one. In both places absolutePosition
// is -1 and reading a value throws.
TEST(Recordset, CursorMovesLikeAdo)
{
    Recordset empty({{QStringLiteral("a"), FieldType::Integer}});
    // With no rows the cursor is before the first and after the last at once, so both flags are
    // true.
    EXPECT_TRUE(empty.bof());
    EXPECT_TRUE(empty.eof());
    EXPECT_EQ(empty.recordCount(), 0);
    EXPECT_EQ(empty.absolutePosition(), -1);
    EXPECT_THROW(empty.value(0), DataError);

    auto rs = fixtures::settings();
    EXPECT_EQ(rs->absolutePosition(), 1);
    EXPECT_FALSE(rs->bof());
    // One step back from row 1 leaves the rows, and the next moveNext comes in again at row 1, not
    // row 2.
    rs->movePrevious();
    EXPECT_TRUE(rs->bof());
    EXPECT_EQ(rs->absolutePosition(), -1);
    EXPECT_THROW(rs->value(0), DataError);
    rs->moveNext();
    EXPECT_EQ(rs->value(QStringLiteral("L_BH")).toInt(), 1);
    int seen = 0;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        ++seen;
    EXPECT_EQ(seen, 6);
    rs->moveNext();   // stays at EOF
    EXPECT_TRUE(rs->eof());
    // Going back from the end lands on the last row, 6, even though moveNext was called once more
    // at the end: the extra call is not counted.
    rs->movePrevious();
    EXPECT_EQ(rs->absolutePosition(), 6);
    rs->setAbsolutePosition(3);
    EXPECT_EQ(rs->value(0).toInt(), 3);
    // Valid positions are 1 to 6. Both refused moves leave the cursor on row 3.
    EXPECT_THROW(rs->setAbsolutePosition(0), DataError);
    EXPECT_THROW(rs->setAbsolutePosition(7), DataError);
    EXPECT_EQ(rs->absolutePosition(), 3);
    EXPECT_THROW(rs->value(QStringLiteral("nosuch")), DataError);
    // The seven fields are numbered 0 to 6, so 7 is the first index out of range.
    EXPECT_THROW(rs->value(7), DataError);
}

TEST(Recordset, ValuesConvertToTheFieldTypeOrFailWithoutChange)
{
    auto rs = fixtures::settings();
    rs->setValue(QStringLiteral("n_rate"), Variant(QStringLiteral("2.71828")));
    EXPECT_EQ(rs->value(QStringLiteral("n_rate")), Variant::decimal(27183, 4));   // rounded to scale 4
    rs->setValue(0, Variant(QStringLiteral("42")));
    EXPECT_EQ(rs->value(0), Variant(42));
    // The value is converted before anything is stored, so a text that is no number leaves the 42
    // in place.
    EXPECT_THROW(rs->setValue(0, Variant(QStringLiteral("x"))), DataError);
    EXPECT_EQ(rs->value(0), Variant(42));
    // A number put into a text field becomes its digits.
    rs->setValue(QStringLiteral("vc_zqdm"), Variant(20190101));
    EXPECT_EQ(rs->value(1), Variant(QStringLiteral("20190101")));
    rs->setValue(1, Variant::null());
    EXPECT_TRUE(rs->value(1).isNull());

    // A row with a bad value is not added at all.
    EXPECT_THROW(rs->appendRow({7, "x", "y", QStringLiteral("not a number")}), DataError);
    // The bad value is the fourth of the row, so the three good ones before it must not leave a
    // partial row behind.
    EXPECT_EQ(rs->recordCount(), 6);
    // A row may be shorter than the field list; the remaining fields become null. The cursor moves
    // to the new row.
    rs->appendRow({7});
    EXPECT_EQ(rs->recordCount(), 7);
    EXPECT_EQ(rs->absolutePosition(), 7);
    EXPECT_TRUE(rs->value(2).isNull());
    EXPECT_THROW(rs->appendRow({std::int64_t(1) << 40}), DataError);   // out of an integer's range
}

TEST(Recordset, SortIsStableAndKeepsTheCurrentRow)
{
    const struct
    {
        const char *sort;
        std::vector<int> expected;
    } cases[] = {
        {"l_xgbz", {1, 4, 6, 2, 3, 5}},
        {"l_xgbz DESC", {5, 3, 2, 1, 4, 6}},
        {"d_date ASC, l_bh DESC", {4, 5, 6, 1, 2, 3}},         // Null first
        {"n_rate desc, l_bh", {1, 6, 5, 3, 2, 4}},              // Null last when descending
        {"vc_zqjc", {4, 5, 3, 1, 2, 6}},                        // letter case ignored, ties kept
        {"[b_flag], vc_zqdm", {4, 5, 2, 3, 6, 1}},
        {"", {1, 2, 3, 4, 5, 6}},
    };
    auto rs = fixtures::settings();
    // Row 3 is made current so that the loop can check that the cursor follows the row and not the
    // position.
    rs->setAbsolutePosition(3);
    for (const auto &c : cases) {
        // The sorts run one after another on the same recordset, yet ties fall back to the stored
        // order and not to the previous sort. Rows 4 and 5 have equal names apart from case: the
        // n_rate sort puts 5 before 4, and the vc_zqjc sort after it still gives 4, 5.
        rs->setSort(QString::fromUtf8(c.sort));
        EXPECT_EQ(keys(*rs), c.expected) << c.sort;
        EXPECT_EQ(rs->value(0).toInt(), 3) << c.sort;
    }
    // A sort that worked is set first, so that the two refused ones have something to spoil: both
    // the sort text and the row order must survive.
    rs->setSort(QStringLiteral("l_xgbz DESC"));
    EXPECT_THROW(rs->setSort(QStringLiteral("nosuch")), DataError);
    // A comma with no field behind it is refused as well.
    EXPECT_THROW(rs->setSort(QStringLiteral("l_bh, ")), DataError);
    EXPECT_EQ(rs->sort(), QStringLiteral("l_xgbz DESC"));
    EXPECT_EQ(keys(*rs), (std::vector<int>{5, 3, 2, 1, 4, 6}));
}

TEST(Recordset, SortAppliesToTheFilteredRows)
{
    auto rs = fixtures::settings();
    // Leaves rows 2, 3 and 5, which the sort then turns round.
    rs->setFilter(QStringLiteral("l_xgbz > 0"));
    rs->setSort(QStringLiteral("l_bh DESC"));
    EXPECT_EQ(keys(*rs), (std::vector<int>{5, 3, 2}));
    // Clearing the filter brings the hidden rows back in their sorted places, so the sort outlives
    // the filter.
    rs->setFilter(QString());
    EXPECT_EQ(keys(*rs), (std::vector<int>{6, 5, 4, 3, 2, 1}));
}

TEST(Recordset, BookmarksSurviveFilterAndSort)
{
    auto rs = fixtures::settings();
    rs->setAbsolutePosition(5);
    // A bookmark names the stored row, while a position depends on the view. Row 5 goes from
    // position 5 to 2 under the descending sort, and to 1 once the filter leaves 5, 3, 2.
    const data::Bookmark mark = rs->bookmark();
    rs->setSort(QStringLiteral("l_bh DESC"));
    EXPECT_EQ(rs->positionOf(mark), 2);
    rs->setFilter(QStringLiteral("l_xgbz > 0"));
    EXPECT_EQ(rs->positionOf(mark), 1);
    // Moves to row 2 first, so that setBookmark really has to bring the cursor back.
    rs->moveLast();
    rs->setBookmark(mark);
    EXPECT_EQ(rs->value(0).toInt(), 5);
    EXPECT_EQ(rs->bookmarkAt(1), mark);

    // A row the view hides has no position; moving there fails and the cursor stays.
    rs->moveFirst();
    rs->moveNext();
    // A bookmark is the number of the stored row counted from 0, so 0 is the row with l_bh 1.
    const data::Bookmark hidden = 0;   // l_bh 1 has l_xgbz 0
    EXPECT_EQ(rs->positionOf(hidden), -1);
    EXPECT_THROW(rs->setBookmark(hidden), DataError);
    EXPECT_EQ(rs->absolutePosition(), 2);
    // The filtered view has three rows, so position 4 does not exist.
    EXPECT_THROW(rs->bookmarkAt(4), DataError);

    // The same bookmark means the same row in a clone.
    auto copy = rs->clone();
    // The clone starts without the filter and sort of rs, so the row stands at another position
    // there, and the bookmark still finds it.
    copy->setBookmark(mark);
    EXPECT_EQ(copy->value(0).toInt(), 5);
}

TEST(Recordset, ClonesShareRowsButNotCursorFilterOrSort)
{
    auto rs = fixtures::settings();
    rs->setFilter(QStringLiteral("l_xgbz = 0"));
    rs->setSort(QStringLiteral("l_bh DESC"));
    // Puts rs on position 3 of its view 6, 4, 1, so that later checks can tell whether the clone's
    // moves disturb it.
    rs->moveLast();

    // A clone starts as a plain view: all six rows, no filter, no sort, and the cursor on the
    // first row.
    auto copy = rs->clone();
    EXPECT_EQ(copy->filter(), QString());
    EXPECT_EQ(copy->sort(), QString());
    EXPECT_EQ(copy->recordCount(), 6);
    EXPECT_EQ(copy->absolutePosition(), 1);

    copy->setFilter(QStringLiteral("l_xgbz > 0"));
    copy->setSort(QStringLiteral("vc_zqjc"));
    copy->moveNext();
    EXPECT_EQ(keys(*copy), (std::vector<int>{5, 3, 2}));
    EXPECT_EQ(keys(*rs), (std::vector<int>{6, 4, 1}));
    EXPECT_EQ(rs->absolutePosition(), 3);
    EXPECT_EQ(rs->filter(), QStringLiteral("l_xgbz = 0"));

    // Rows are shared: a change through the clone shows in the original.
    copy->setAbsolutePosition(3);
    copy->setValue(QStringLiteral("vc_zqjc"), Variant(QStringLiteral("changed")));
    rs->moveFirst();
    // Row 2 is hidden by the filter of rs, so a fresh clone, where it stands at position 2, is
    // used to read the change.
    auto other = rs->clone();
    other->setAbsolutePosition(2);
    EXPECT_EQ(other->value(2), Variant(QStringLiteral("changed")));

    // A row added through the original reaches a clone's filtered view.
    rs->appendRow({7, "700000", "new", 2});
    EXPECT_EQ(keys(*copy), (std::vector<int>{5, 3, 2, 7}));
    EXPECT_EQ(rs->value(0).toInt(), 7);
}

TEST(Recordset, FindAndLocate)
{
    auto rs = fixtures::settings();
    // The field searched is the name. Row 4 holds "abc" and row 5 "ABC", so the last argument,
    // which ignores case when true, decides which one is found.
    const int code = rs->fieldIndex(QStringLiteral("vc_zqjc"));
    EXPECT_TRUE(rs->locate({code}, {Variant(QStringLiteral("abc"))}, false));
    EXPECT_EQ(rs->value(0).toInt(), 4);
    EXPECT_TRUE(rs->locate({code}, {Variant(QStringLiteral("ABC"))}, false));
    EXPECT_EQ(rs->value(0).toInt(), 5);
    EXPECT_TRUE(rs->locate({code}, {Variant(QStringLiteral("ABC"))}, true));
    EXPECT_EQ(rs->value(0).toInt(), 4);   // the first of the matches
    EXPECT_FALSE(rs->locate({code}, {Variant(QStringLiteral("abc's fund"))}, false));
    EXPECT_EQ(rs->value(0).toInt(), 4);   // not found: the cursor stays
    EXPECT_TRUE(rs->locate({code}, {Variant(QStringLiteral("abc's fund"))}, true));
    EXPECT_EQ(rs->value(0).toInt(), 3);

    // Several keys, values converted to the fields' types, Null matching Null.
    EXPECT_TRUE(rs->locate({0, 3}, {Variant(QStringLiteral("2")), Variant(1.0)}, false));
    EXPECT_EQ(rs->absolutePosition(), 2);
    EXPECT_TRUE(rs->locate({5}, {Variant(1.5)}, false));
    EXPECT_EQ(rs->value(0).toInt(), 1);
    // Decimals compare by value, so the extra zero of 1.23450 does not matter.
    EXPECT_TRUE(rs->locate({5}, {Variant::decimalFromText(QStringLiteral("1.23450"))}, false));
    EXPECT_EQ(rs->value(0).toInt(), 5);
    // A key that the field cannot hold exactly matches no row. setValue, in contrast, rounds such
    // a value to scale 4.
    EXPECT_FALSE(rs->locate({5}, {Variant(1.23456)}, false));
    EXPECT_TRUE(rs->locate({1}, {Variant::null()}, false));
    EXPECT_EQ(rs->value(0).toInt(), 5);
    EXPECT_TRUE(rs->locate({4}, {Variant::fromDate(QDate(2019, 6, 30))}, false));
    EXPECT_EQ(rs->value(0).toInt(), 2);
    // No integer equals 2.5, which is a plain miss. Errors are kept for wrong calls, such as two
    // fields with one key or a field out of range.
    EXPECT_FALSE(rs->locate({0}, {Variant(2.5)}, false));
    EXPECT_THROW(rs->locate({0, 1}, {Variant(1)}, false), DataError);
    EXPECT_THROW(rs->locate({9}, {Variant(1)}, false), DataError);

    // The index follows changes of values and of the view.
    rs->moveFirst();
    // The name field was searched before, so an index that is not brought up to date would miss
    // the new text.
    rs->setValue(code, Variant(QStringLiteral("renamed")));
    EXPECT_TRUE(rs->locate({code}, {Variant(QStringLiteral("renamed"))}, false));
    EXPECT_EQ(rs->value(0).toInt(), 1);
    rs->setFilter(QStringLiteral("l_xgbz > 0"));
    EXPECT_FALSE(rs->locate({0}, {Variant(1)}, false));
    EXPECT_TRUE(rs->locate({0}, {Variant(5)}, false));
    // The index gives positions in the view. Row 5 is third in 2, 3, 5 and first once the sort
    // turns them round, so a change of filter or sort makes the old positions useless.
    EXPECT_EQ(rs->absolutePosition(), 3);
    rs->setSort(QStringLiteral("l_bh DESC"));
    EXPECT_TRUE(rs->locate({0}, {Variant(5)}, false));
    EXPECT_EQ(rs->absolutePosition(), 1);

    // find scans forward from the current row and rests at EOF when nothing matches.
    rs->setFilter(QString());
    rs->setSort(QString());
    EXPECT_TRUE(rs->find({6}, {Variant(true)}, false));
    EXPECT_EQ(rs->value(0).toInt(), 1);
    rs->moveNext();
    // The fourth argument starts the scan at the current row, here 2, and so finds row 3. Without
    // it the scan begins at the first row and would give row 1 again.
    EXPECT_TRUE(rs->find({6}, {Variant(true)}, false, true));
    EXPECT_EQ(rs->value(0).toInt(), 3);
    // A failed find leaves the cursor at the end, while a failed locate leaves it where it was.
    EXPECT_FALSE(rs->find({0}, {Variant(99)}, false));
    EXPECT_TRUE(rs->eof());
}

TEST(Recordset, ClonesWithTheSameViewShareAnUpToDateIndex)
{
    auto rs = fixtures::settings();
    auto a = rs->clone();
    auto b = rs->clone();
    // Both clones get the same filter text and so the same view, rows 1, 4 and 6, but each has its
    // own cursor.
    a->setFilter(QStringLiteral("l_xgbz = 0"));
    b->setFilter(QStringLiteral("l_xgbz = 0"));
    ASSERT_TRUE(a->locate({1}, {Variant(QStringLiteral("511880"))}, false));
    EXPECT_EQ(a->absolutePosition(), 3);
    // b changes a value of the shared rows; a's next look-up sees it.
    ASSERT_TRUE(b->locate({0}, {Variant(4)}, false));
    // Row 4 gets the code that row 6 already has. It stands before row 6 in the view, so the first
    // match moves from position 3 to 2.
    b->setValue(1, Variant(QStringLiteral("511880")));
    ASSERT_TRUE(a->locate({1}, {Variant(QStringLiteral("511880"))}, false));
    EXPECT_EQ(a->absolutePosition(), 2);
    EXPECT_EQ(b->absolutePosition(), 2);   // each keeps its own cursor
    b->moveFirst();
    EXPECT_EQ(a->absolutePosition(), 2);
}

TEST(Recordset, VariantFieldsKeepEachValuesType)
{
    Recordset rs({{QStringLiteral("cell"), FieldType::Variant}});
    rs.appendRow({Variant(4.0)});
    rs.appendRow({Variant(QStringLiteral("Text"))});
    rs.appendRow({Variant::fromDate(QDate(2020, 1, 2))});
    // An empty Variant is stored as null.
    rs.appendRow({Variant()});
    rs.moveFirst();
    EXPECT_EQ(rs.value(0).type(), data::VarType::Float);
    EXPECT_EQ(rs.valueAt(2, 0).type(), data::VarType::Text);
    EXPECT_EQ(rs.valueAt(3, 0).type(), data::VarType::Date);
    EXPECT_TRUE(rs.valueAt(4, 0).isNull());
    EXPECT_TRUE(rs.locate({0}, {Variant(QStringLiteral("text"))}, true));
    EXPECT_EQ(rs.absolutePosition(), 2);
    // The cell holds the real 4.0 and the key is the integer 4: numbers match by value even when
    // their types differ.
    EXPECT_TRUE(rs.locate({0}, {Variant(4)}, false));
    EXPECT_EQ(rs.absolutePosition(), 1);
    // A filter compares texts without regard to case, so 'TEXT' finds the cell "Text".
    rs.setFilter(QStringLiteral("cell = 'TEXT'"));
    EXPECT_EQ(rs.recordCount(), 1);
    // The other cells hold a text, a date and a null. Comparing them with a number is no error;
    // they just do not match.
    rs.setFilter(QStringLiteral("cell = 4"));
    EXPECT_EQ(rs.recordCount(), 1);
    rs.setFilter(QString());
    rs.setSort(QStringLiteral("cell DESC"));
    // Null comes last in descending order, as in the fields of a fixed type.
    EXPECT_TRUE(rs.valueAt(4, 0).isNull());
}

// Variant fields keep each value compactly; every type, and every change of a value, reads
// back as it was given, in a recordset built row by row or taken from columns.
TEST(Recordset, VariantValuesKeepEveryTypeThroughChanges)
{
    // The first integer is one past 2 to the power 53 in size, which a double cannot hold, so it
    // comes back right only if integers are not kept as reals.
    const std::vector<Variant> values{Variant(std::int64_t(-9007199254740993)), Variant(0.1), Variant(true),
                                      Variant::oleDate(43466.25), Variant(QStringLiteral("中文")),
                                      Variant::decimal(12345, 2), Variant::null(), Variant(), Variant(QString())};
    data::VariantValues column;
    for (const Variant &v : values)
        column.push_back(v);
    ASSERT_EQ(column.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        const Variant read = column[i];
        // An empty Variant reads back as null, so the two cannot be told apart after storing.
        const data::VarType expected = values[i].isEmpty() ? data::VarType::Null : values[i].type();
        EXPECT_EQ(read.type(), expected);
        if (!values[i].isNullOrEmpty()) {
            EXPECT_EQ(read, values[i]);
        }
        EXPECT_EQ(column.isNull(i), values[i].isNullOrEmpty());
    }
    EXPECT_EQ(column[5].decimalScale(), 2);
    // A text over a text, a number over a text, a text over a number.
    column.set(4, Variant(QStringLiteral("b")));
    column.set(0, Variant(QStringLiteral("a")));
    column.set(8, Variant(7));
    EXPECT_EQ(column[4], Variant(QStringLiteral("b")));
    EXPECT_EQ(column[0], Variant(QStringLiteral("a")));
    EXPECT_EQ(column[8], Variant(7));
    column.pop_back();
    // pop_back dropped slot 8, which held 7. Growing again to ten must give nulls in slots 8 and 9
    // and not bring the 7 back.
    column.resize(10);
    EXPECT_TRUE(column.isNull(8) && column.isNull(9));
    EXPECT_EQ(column[5], Variant::decimal(12345, 2));

    // Rows holding one text (a shared string) share its place; changing one leaves the others.
    const QString shared = QStringLiteral("shared text");
    data::VariantValues sharing;
    for (int i = 0; i < 4; ++i)
        sharing.push_back(Variant(shared));
    sharing.push_back(Variant(QStringLiteral("other")));
    // Slots 0 to 3 hold the same text. Giving slot 1 a new text and slot 2 a number must leave
    // slots 0 and 3 as they were.
    sharing.set(1, Variant(QStringLiteral("changed")));
    sharing.set(2, Variant(3));
    // Takes away "other" from the end; the shorter text "shared" then goes into the same slot 4.
    sharing.pop_back();
    sharing.push_back(Variant(shared.left(6)));
    EXPECT_EQ(sharing[0], Variant(shared));
    EXPECT_EQ(sharing[1], Variant(QStringLiteral("changed")));
    EXPECT_EQ(sharing[2], Variant(3));
    EXPECT_EQ(sharing[3], Variant(shared));
    EXPECT_EQ(sharing[4], Variant(QStringLiteral("shared")));

    data::VariantValues second;
    // Ten slots to match the first column, because columns of one recordset must be equally long.
    second.resize(10);
    second.set(3, Variant(QStringLiteral("x")));
    std::vector<data::VariantValues> columns{column, second};
    auto rs = Recordset::fromVariantColumns({{QStringLiteral("a"), FieldType::Variant}, {QStringLiteral("b"), FieldType::Variant}},
                                            columns);
    ASSERT_EQ(rs->recordCount(), 10);
    EXPECT_EQ(rs->absolutePosition(), 1);
    EXPECT_EQ(rs->valueAt(1, 0), Variant(QStringLiteral("a")));
    EXPECT_TRUE(rs->valueAt(1, 1).isNull());
    // Row 4 by position is slot 3 of the column, since positions count from 1 and slots from 0.
    EXPECT_EQ(rs->valueAt(4, 1), Variant(QStringLiteral("x")));
    rs->setFilter(QStringLiteral("b = 'X'"));
    EXPECT_EQ(rs->recordCount(), 1);
    rs->setFilter(QString());
    // Slot 4 was changed to "b" above, so the search without case stops at position 5.
    EXPECT_TRUE(rs->locate(0, Variant(QStringLiteral("B")), true));
    EXPECT_EQ(rs->absolutePosition(), 5);
    rs->setValue(0, Variant(1.5));
    EXPECT_EQ(rs->value(0), Variant(1.5));

    // Columns that do not fit the fields are refused.
    EXPECT_THROW(Recordset::fromVariantColumns({{QStringLiteral("a"), FieldType::Variant}}, {column, second}), DataError);
    // The count is right but the field is declared as Text, and only Variant fields can take such
    // columns.
    EXPECT_THROW(Recordset::fromVariantColumns({{QStringLiteral("a"), FieldType::Text}}, {column}), DataError);
    data::VariantValues shorter;
    shorter.resize(3);
    // The counts and types fit, but one column has ten values and the other three.
    EXPECT_THROW(Recordset::fromVariantColumns({{QStringLiteral("a"), FieldType::Variant}, {QStringLiteral("b"), FieldType::Variant}},
                                               {column, shorter}),
                 DataError);
}

TEST(Recordset, FieldsAreFoundWithoutRegardToCase)
{
    auto rs = fixtures::settings();
    EXPECT_EQ(rs->fieldIndex(QStringLiteral("VC_ZQDM")), 1);
    // An unknown name gives -1 and no exception, so a caller must check it before use: field(-1)
    // throws.
    EXPECT_EQ(rs->fieldIndex(QStringLiteral("nosuch")), -1);
    EXPECT_EQ(rs->field(5).scale, 4);
    EXPECT_THROW(rs->field(-1), DataError);
}

// The hash index and the row scan must agree for every kind of key: locate on one field gives
// the position that find reaches from the first row, and a miss leaves the cursor in place.
TEST(Recordset, OneFieldLocateAgreesWithTheScan)
{
    auto rs = fixtures::settings();
    struct Case
    {
        int field;
        Variant key;
        bool caseInsensitive;
    };
    const Case cases[] = {
        {0, Variant(3), false},
        {0, Variant(std::int64_t(6)), false},
        {0, Variant(QStringLiteral(" 2 ")), false},             // text into an integer field
        {0, Variant(2.0), false},
        {0, Variant(2.5), false},                               // no integer holds it
        {0, Variant(99), false},
        {1, Variant(QStringLiteral("ABC60")), true},
        {1, Variant(QStringLiteral("ABC60")), false},
        {1, Variant::null(), false},
        {2, Variant(QStringLiteral("abc's fund")), true},
        {3, Variant(3), false},
        {4, Variant::fromDate(QDate(2019, 1, 1)), false},
        {4, Variant::null(), false},
        {5, Variant::decimalFromText(QStringLiteral("-0.25")), false},
        {5, Variant(1.23456), false},
        {6, Variant(false), false},
    };
    // The second round hides row 1 and reverses the others, so positions in the view no longer
    // equal the stored row numbers and a mix-up of the two would show.
    for (const bool filtered : {false, true}) {
        auto view = rs->clone();
        if (filtered) {
            view->setFilter(QStringLiteral("l_bh <> 1"));
            view->setSort(QStringLiteral("l_bh DESC"));
        }
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "field " << c.field << " key " << qPrintable(c.key.toString())
                                            << (filtered ? " filtered" : ""));
            // find starts at the first row each time, so the cursor left by the case before has no
            // effect.
            const bool scanned = view->find({c.field}, {c.key}, c.caseInsensitive);
            const int expected = scanned ? view->absolutePosition() : -1;
            // The cursor is parked on the last row, so that a miss can be checked: locate must
            // leave it there, although the failed find had moved it to the end.
            view->setAbsolutePosition(view->recordCount());
            const bool located = view->locate(c.field, c.key, c.caseInsensitive);
            EXPECT_EQ(located, scanned);
            EXPECT_EQ(view->absolutePosition(), located ? expected : view->recordCount());
        }
    }
    EXPECT_THROW(rs->locate(7, Variant(1), false), DataError);
    EXPECT_THROW(rs->locate(-1, Variant(1), false), DataError);
}

// Many rows on few keys put long probe chains in the index: every key still finds its first row.
TEST(Recordset, OneFieldLocateFindsTheFirstOfManyDuplicates)
{
    // n holds the number of the row as it was added. The first row with key k is row k, so n must
    // equal k, while the later rows of that key hold k + 97, k + 194 and so on.
    Recordset rs({{QStringLiteral("k"), FieldType::Integer}, {QStringLiteral("n"), FieldType::Integer}});
    for (int i = 0; i < 3000; ++i)
        rs.appendRow({i % 97, i});
    for (int k = 0; k < 97; ++k) {
        ASSERT_TRUE(rs.locate(0, Variant(k), false));
        EXPECT_EQ(rs.value(1).toInt(), k);
    }
    // The remainders go from 0 to 96, so no row has the key 97.
    EXPECT_FALSE(rs.locate(0, Variant(97), false));
}

// integerValue reports failure by its result and does not throw, also for a bad field or when
// there is no current row. It writes to the target only when it succeeds.
TEST(Recordset, IntegerValueReadsOnlyIntegerCellsOfTheCurrentRow)
{
    auto rs = fixtures::settings();
    rs->setAbsolutePosition(2);
    struct Case
    {
        int field;
        bool read;
        std::int64_t value;
    };
    // l_bh, vc_zqdm, vc_zqjc, l_xgbz, d_date, n_rate (decimal), b_flag, and out of range.
    const Case cases[] = {{0, true, 2}, {1, false, 0}, {2, false, 0}, {3, true, 1}, {4, false, 0},
                          {5, false, 0}, {6, false, 0}, {7, false, 0}, {-1, false, 0}};
    for (const Case &c : cases) {
        // A starting value that no cell gives here shows whether a failed read touched the target.
        std::int64_t v = -7;
        EXPECT_EQ(rs->integerValue(c.field, &v), c.read) << "field " << c.field;
        EXPECT_EQ(v, c.read ? c.value : -7) << "field " << c.field;
    }

    std::int64_t v = -7;
    // An integer field that is null counts as not readable, just like a field of another type.
    rs->setValue(3, Variant::null());
    EXPECT_FALSE(rs->integerValue(3, &v));
    EXPECT_EQ(v, -7);

    // Through a filtered and sorted view: the row at the cursor, not the row of that number.
    auto view = rs->clone();
    // The view is 5, 3, 2, so its first row is l_bh 5. Taking the position for the stored row
    // number would give 1.
    view->setFilter(QStringLiteral("l_xgbz > 0"));
    view->setSort(QStringLiteral("l_bh DESC"));
    view->moveFirst();
    ASSERT_TRUE(view->integerValue(0, &v));
    EXPECT_EQ(v, 5);
    view->moveLast();
    // One step past the last row, and further down one step before the first: neither place has a
    // current row, so both reads fail.
    view->moveNext();
    v = -7;
    EXPECT_FALSE(view->integerValue(0, &v));
    EXPECT_EQ(v, -7);
    view->moveFirst();
    view->movePrevious();
    EXPECT_FALSE(view->integerValue(0, &v));
    Recordset empty({{QStringLiteral("a"), FieldType::Integer}});
    EXPECT_FALSE(empty.integerValue(0, &v));
}

// Texts sort as operators read Chinese names: in pinyin order, codes and Latin names first.
TEST(Recordset, TextsSortInPinyinOrder)
{
    data::Recordset rs({{QStringLiteral("l_bh"), data::FieldType::Integer}, {QStringLiteral("vc_zqjc"), data::FieldType::Text}});
    int key = 0;
    for (const char *name : {"汇添富货币", "易方达货币", "建信货币", "国泰货币", "南方货币", "汇丰货币", "ABC货币", "000588"})
        rs.appendRow({++key, QString::fromUtf8(name)});
    // Descending order reverses the pinyin order, so codes and Latin names come at the end. The
    // two names that start with the same character are ordered by their second one, tian after
    // feng. Plain code point order would put them before 易方达, so it cannot pass.
    rs.setSort(QStringLiteral("vc_zqjc DESC"));
    QStringList names;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        names << rs.value(1).toString();
    EXPECT_EQ(names.join(QLatin1Char(',')),
              QStringLiteral("易方达货币,南方货币,建信货币,汇添富货币,汇丰货币,国泰货币,ABC货币,000588"));
}
