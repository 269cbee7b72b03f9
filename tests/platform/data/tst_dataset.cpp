/*
 * Drives a DataSet through navigation, field reads, look-ups, filtering, sorting and edits, and
 * checks both what it returns and what it signals. The rows come mainly from the six-row fixture,
 * whose l_bh runs from 1 to 6, so an expected l_bh also names the stored row. Record numbers start
 * at 1 and field numbers at 0. The data set keeps state of its own above the recordset: the filter
 * text and its switch, the sort, the position it last told and the depth of disabled controls.
 */
#include <gtest/gtest.h>

#include "data/dataerror.h"
#include "data/dataset.h"
#include "fixtures.h"

using data::DataError;
using data::DataSet;
using data::Variant;

namespace {

// Counts what a view would be told.
struct Signals
{
    // Counts add up over a whole test, so a test either expects running totals or saves the count
    // before the step it checks.
    int resets = 0;
    int moves = 0;
    int rows = 0;
    // -1 means no move was told yet; record numbers start at 0, for no record.
    int lastRecNo = -1;

    // The lambdas hold the address of this object, so a copy would not count. Build it before
    // setRecordset when the reset of that call has to be counted.
    explicit Signals(DataSet &ds)
    {
        QObject::connect(&ds, &DataSet::dataReset, [this] { ++resets; });
        QObject::connect(&ds, &DataSet::currentChanged, [this](int recNo) {
            ++moves;
            lastRecNo = recNo;
        });
        QObject::connect(&ds, &DataSet::rowChanged, [this](int) { ++rows; });
    }
};

// Puts the hidden column between two visible ones, so that field numbers and column numbers
// differ: vc_name is column 2 of the recordset but field 1 of the data set.
std::shared_ptr<data::Recordset> withHiddenColumn()
{
    std::vector<data::FieldDef> fields = {
        {QStringLiteral("l_bh"), data::FieldType::Integer},
        {QStringLiteral("l_secret"), data::FieldType::Integer, 0, 0, 0, true, true},
        {QStringLiteral("vc_name"), data::FieldType::Text},
    };
    auto rs = std::make_shared<data::Recordset>(fields);
    rs->appendRow({1, 10, "a"});
    rs->appendRow({2, 20, "b"});
    return rs;
}

} // namespace

TEST(DataSet, NavigationFollowsTheOriginalPlatform)
{
    DataSet ds;
    EXPECT_FALSE(ds.active());
    EXPECT_TRUE(ds.isEmpty());
    // 0 stands for no record. With no recordset eof() is true as well, so a loop over an inactive
    // data set ends before its first pass.
    EXPECT_EQ(ds.recNo(), 0);
    EXPECT_TRUE(ds.eof());

    ds.setRecordset(std::shared_ptr<data::Recordset>(fixtures::settings()));
    EXPECT_TRUE(ds.active());
    EXPECT_EQ(ds.recordCount(), 6);
    EXPECT_EQ(ds.recNo(), 1);
    // bof() is already true on the first record here, while a Recordset reports BOF only once the
    // cursor has moved before that row.
    EXPECT_TRUE(ds.bof());
    EXPECT_FALSE(ds.eof());

    int visited = 0;
    // The loop ends through a flag and not through the position: the sixth next() sets eof() and
    // leaves recNo() at 6.
    for (ds.first(); !ds.eof(); ds.next())
        ++visited;
    EXPECT_EQ(visited, 6);
    EXPECT_EQ(ds.recNo(), 6);   // next() on the last record stays on it
    ds.prior();
    EXPECT_EQ(ds.recNo(), 5);
    EXPECT_FALSE(ds.eof());
    // Out-of-range numbers are clamped to the nearest record, 99 to 6 and -3 to 1.
    // Recordset::setAbsolutePosition throws for such numbers.
    ds.setRecNo(99);
    EXPECT_EQ(ds.recNo(), 6);
    ds.setRecNo(-3);
    EXPECT_EQ(ds.recNo(), 1);
    ds.prior();
    EXPECT_TRUE(ds.bof());
    EXPECT_EQ(ds.recNo(), 1);
    // last() sets eof() at once, without a further next().
    ds.last();
    EXPECT_TRUE(ds.eof());
    EXPECT_EQ(ds.fieldByName(QStringLiteral("L_BH")).asInteger(), 6);
    ds.close();
    EXPECT_FALSE(ds.active());
    EXPECT_EQ(ds.recordCount(), 0);
}

TEST(DataSet, FieldsHideHiddenColumnsAndReadNullsAsDefaults)
{
    DataSet ds;
    ds.setRecordset(withHiddenColumn());
    EXPECT_EQ(ds.fieldCount(), 2);
    EXPECT_EQ(ds.fieldAt(1).fieldName(), QStringLiteral("vc_name"));
    EXPECT_FALSE(ds.findField(QStringLiteral("l_secret")).has_value());
    EXPECT_THROW(ds.fieldByName(QStringLiteral("l_secret")), DataError);
    EXPECT_THROW(ds.fieldByName(QStringLiteral("nosuch")), DataError);
    // appendRow leaves the cursor on the row it added, here "b". Reading "a" shows that
    // setRecordset goes to the first record.
    EXPECT_EQ(ds.fieldByName(QStringLiteral("VC_NAME")).asString(), QStringLiteral("a"));

    ds.setRecordset(std::shared_ptr<data::Recordset>(fixtures::settings()));
    ds.setRecNo(4);
    // A Field reads the current record at the time of the call. The same object gives Null on
    // record 4 and 1.5 after the move to record 1.
    const data::Field rate = ds.fieldByName(QStringLiteral("n_rate"));
    EXPECT_TRUE(rate.isNull());
    EXPECT_EQ(rate.asFloat(), 0);
    EXPECT_EQ(rate.asString(), QString());
    EXPECT_FALSE(ds.fieldByName(QStringLiteral("b_flag")).asBoolean());
    ds.setRecNo(1);
    EXPECT_DOUBLE_EQ(rate.asFloat(), 1.5);
    // The decimal is 15 with one decimal place, so 1.5.
    EXPECT_EQ(rate.value(), Variant::decimal(15, 1));
    EXPECT_THROW(ds.fieldByName(QStringLiteral("vc_zqjc")).asInteger(), DataError);
}

TEST(DataSet, ValueAtDoesNotMove)
{
    DataSet ds;
    Signals seen(ds);
    ds.setRecordset(std::shared_ptr<data::Recordset>(fixtures::settings()));
    ds.setRecNo(2);
    // Saved after setRecNo, whose own signal must not count against valueAt.
    const int moves = seen.moves;
    EXPECT_EQ(ds.valueAt(5, 0), Variant(5));
    EXPECT_EQ(ds.valueAt(1, 2), Variant(QStringLiteral("华宝添益")));
    // A record or field out of range gives an empty value and no exception: there are six records
    // and seven fields.
    EXPECT_TRUE(ds.valueAt(7, 0).isEmpty());
    EXPECT_TRUE(ds.valueAt(1, 99).isEmpty());
    EXPECT_EQ(ds.recNo(), 2);
    EXPECT_EQ(seen.moves, moves);
}

TEST(DataSet, MovesMadeOnTheRecordsetAreToldWhenTheRecordNumberIsSet)
{
    // The list frame's locate: a copy finds the row, the recordset goes there by bookmark,
    // then the data set's record number is set to the recordset's position.
    DataSet ds;
    Signals seen(ds);
    ds.setRecordset(std::shared_ptr<data::Recordset>(fixtures::settings()));
    auto copy = ds.recordset()->clone();
    copy->setFilter(QStringLiteral("vc_zqdm like '%880%'"));
    // Only 511880 in row 6 contains 880. The filter put the copy on that row, and its bookmark is
    // valid here because clones share their rows.
    ds.recordset()->setBookmark(copy->bookmark());
    // The recordset already stands on 6, so comparing its position before and after this call
    // would show no move. The signal has to come from comparing with the position last told.
    ds.setRecNo(ds.recordset()->absolutePosition());
    EXPECT_EQ(seen.moves, 1);
    EXPECT_EQ(seen.lastRecNo, 6);
    ds.setRecNo(6);
    EXPECT_EQ(seen.moves, 1);   // nothing new to tell
}

TEST(DataSet, LocateOnOneOrSeveralKeys)
{
    DataSet ds;
    Signals seen(ds);
    ds.setRecordset(std::shared_ptr<data::Recordset>(fixtures::settings()));
    // Case counts here, so "abc" in record 4 is passed over for "ABC" in record 5. The next call
    // ignores case and returns to 4, which shows that the search starts at the first record and
    // not at the current one.
    EXPECT_TRUE(ds.locate(QStringLiteral("vc_zqjc"), Variant(QStringLiteral("ABC")), false));
    EXPECT_EQ(ds.recNo(), 5);
    EXPECT_EQ(seen.lastRecNo, 5);
    EXPECT_TRUE(ds.locate(QStringLiteral("vc_zqjc"), Variant(QStringLiteral("ABC")), true));
    EXPECT_EQ(ds.recNo(), 4);
    EXPECT_FALSE(ds.locate(QStringLiteral("vc_zqjc"), Variant(QStringLiteral("nothing")), true));
    EXPECT_EQ(ds.recNo(), 4);
    // Names may be separated by semicolons or commas, and the array gives one value for each name
    // in the same order. Records 1 and 6 both match; the first wins.
    EXPECT_TRUE(ds.locate(QStringLiteral("l_xgbz;D_DATE"),
                          Variant::array({Variant(0), Variant::fromDate(QDate(2019, 1, 1))}), false));
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_TRUE(ds.locate(QStringLiteral("l_xgbz, vc_zqdm"),
                          Variant::array({Variant(0), Variant(QStringLiteral("511880"))}, 1), false));
    EXPECT_EQ(ds.recNo(), 6);
    // Two names need two values, so a single value is an error and not a search on the first name.
    EXPECT_THROW(ds.locate(QStringLiteral("l_xgbz;vc_zqdm"), Variant(0), false), DataError);
    EXPECT_THROW(ds.locate(QStringLiteral("nosuch"), Variant(0), false), DataError);
}

TEST(DataSet, FilterAppliesOnlyWhileFiltered)
{
    DataSet ds;
    Signals seen(ds);
    ds.setRecordset(std::shared_ptr<data::Recordset>(fixtures::settings()));
    const int resets = seen.resets;
    // While the switch is off, the text is only stored: no rows are hidden and no view is told.
    ds.setFilter(QStringLiteral("l_xgbz > 0"));
    EXPECT_EQ(ds.recordCount(), 6);
    EXPECT_EQ(seen.resets, resets);
    ds.setFiltered(true);
    EXPECT_EQ(ds.recordCount(), 3);
    EXPECT_EQ(seen.resets, resets + 1);
    EXPECT_THROW(ds.setFilter(QStringLiteral("nosuch = 1")), DataError);
    EXPECT_EQ(ds.filter(), QStringLiteral("l_xgbz > 0"));
    EXPECT_EQ(ds.recordCount(), 3);
    // The filter left rows 2, 3 and 5 with row 2 current. Descending order is 5, 3, 2, so the same
    // row now has record number 3.
    ds.setSort(QStringLiteral("l_bh DESC"));   // the current record stays current
    EXPECT_EQ(ds.fieldByName(QStringLiteral("l_bh")).asInteger(), 2);
    EXPECT_EQ(ds.recNo(), 3);
    EXPECT_THROW(ds.setSort(QStringLiteral("nosuch")), DataError);
    EXPECT_EQ(ds.sort(), QStringLiteral("l_bh DESC"));
    // Clears the recordset's filter but not the sort, so row 6 comes first. The data set's own
    // filter text stays for the next setFiltered(true).
    ds.setFiltered(false);
    EXPECT_EQ(ds.recordCount(), 6);
    EXPECT_EQ(ds.valueAt(1, 0), Variant(6));
    EXPECT_TRUE(ds.recordset()->filter().isEmpty());

    // A new recordset takes the data set's sort, and its filter while filtered.
    ds.setFiltered(true);
    ds.setRecordset(std::shared_ptr<data::Recordset>(fixtures::settings()));
    EXPECT_EQ(ds.recordCount(), 3);
    EXPECT_EQ(ds.valueAt(1, 0), Variant(5));
}

TEST(DataSet, DisableControlsNestsAndTellsOnce)
{
    DataSet ds;
    Signals seen(ds);
    ds.setRecordset(std::shared_ptr<data::Recordset>(fixtures::settings()));
    EXPECT_EQ(seen.resets, 1);

    // Moves only: one currentChanged at the end.
    ds.disableControls();
    ds.disableControls();
    // Six calls to next() inside the bracket become one signal that carries the final record
    // number.
    for (ds.first(); !ds.eof(); ds.next()) {
    }
    ds.enableControls();
    EXPECT_TRUE(ds.controlsDisabled());
    EXPECT_EQ(seen.moves, 0);
    ds.enableControls();
    EXPECT_FALSE(ds.controlsDisabled());
    EXPECT_EQ(seen.moves, 1);
    EXPECT_EQ(seen.lastRecNo, 6);
    EXPECT_EQ(seen.resets, 1);

    // Filter, sort and edits inside a bracket: one dataReset and nothing else.
    ds.disableControls();
    ds.setFiltered(true);
    ds.setFilter(QStringLiteral("l_xgbz = 0"));
    ds.setSort(QStringLiteral("l_bh DESC"));
    ds.disableControls();
    // This move and the edit after it are covered by the pending reset, because a view that
    // reloads reads both anyway. The inner enableControls tells nothing.
    ds.next();
    ds.setValue(QStringLiteral("vc_zqjc"), Variant(QStringLiteral("x")));
    ds.enableControls();
    ds.enableControls();
    EXPECT_EQ(seen.resets, 2);
    EXPECT_EQ(seen.moves, 1);
    EXPECT_EQ(seen.rows, 0);

    // Nothing changed in the bracket: nothing told. Extra enables are harmless.
    ds.disableControls();
    ds.enableControls();
    ds.enableControls();
    EXPECT_EQ(seen.resets, 2);
    EXPECT_EQ(seen.moves, 1);

    // Outside a bracket every change is told at once.
    ds.first();
    EXPECT_EQ(seen.moves, 2);
    ds.setValue(2, Variant(QStringLiteral("y")));
    EXPECT_EQ(seen.rows, 1);
    EXPECT_EQ(ds.fieldAt(2).asString(), QStringLiteral("y"));
    // resync() tells a reset even though no filter, sort or recordset has changed.
    ds.resync();
    EXPECT_EQ(seen.resets, 3);
}
