// The key index holds the first position of each key and nothing else: rows of one key, or of
// none, take one entry, however many they are, and every key is still found at its first row.
#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "columnstore.h"
#include "keyindex.h"

namespace {

using data::FieldType;
using data::Variant;
using data::detail::KeyIndex;
using data::detail::KeyProbe;
using data::detail::Store;

// k Integer, t Text, r Float, v Variant, n Integer.
Store makeStore(int rows, const std::function<std::vector<Variant>(int)> &row)
{
    Store store({{QStringLiteral("k"), FieldType::Integer},
                 {QStringLiteral("t"), FieldType::Text},
                 {QStringLiteral("r"), FieldType::Float},
                 {QStringLiteral("v"), FieldType::Variant},
                 {QStringLiteral("n"), FieldType::Integer}});
    for (auto &c : store.columns)
        c.reserve(rows);
    for (int i = 0; i < rows; ++i)
        store.appendRow(row(i));
    return store;
}

TEST(KeyIndex, EqualAndNullKeysTakeOneEntryAndFindTheirFirstRow)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Probe { std::vector<Variant> key; int position; };
    struct Case
    {
        const char *what;
        int rows;
        std::vector<int> fields;
        bool caseInsensitive;
        std::size_t keys;
        std::vector<Probe> probes;
    };
    // Row i: k = i % 3, t = "ab" or "AB", r = 0.0 or -0.0 (or NaN from row 10 on), v = 1 or 1.0,
    // n null.
    auto row = [nan](int i) -> std::vector<Variant> {
        return {i % 3, i % 2 ? QStringLiteral("AB") : QStringLiteral("ab"), i >= 10 ? nan : (i % 2 ? -0.0 : 0.0),
                i % 2 ? Variant(1.0) : Variant(1), Variant::null()};
    };
    const Case cases[] = {
        {"three integer keys", 100000, {0}, false, 3, {{{2}, 2}, {{0}, 0}, {{3}, -1}}},
        {"all null", 100000, {4}, false, 1, {{{Variant::null()}, 0}, {{0}, -1}}},
        {"texts, case-insensitive", 100000, {1}, true, 1, {{{QStringLiteral("Ab")}, 0}}},
        {"texts", 100000, {1}, false, 2, {{{QStringLiteral("AB")}, 1}, {{QStringLiteral("Ab")}, -1}}},
        // 0 and -0 are kept apart, either finds the first; NaN is never found.
        {"reals", 100000, {2}, false, 3, {{{0.0}, 0}, {{-0.0}, 0}, {{nan}, -1}}},
        // An integer and a float variant of one value: both kept, the first found.
        {"variants", 100000, {3}, false, 2, {{{1.0}, 0}, {{1}, 0}}},
        {"two fields", 100000, {0, 1}, false, 6, {{{1, QStringLiteral("AB")}, 1}, {{1, QStringLiteral("ab")}, 4}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Store store = makeStore(c.rows, row);
        const KeyIndex index(store, nullptr, store.rows, c.fields, c.caseInsensitive);
        EXPECT_EQ(index.size(), c.keys);
        for (const Probe &p : c.probes)
            EXPECT_EQ(index.find(store, nullptr, KeyProbe::make(store, c.fields, p.key, c.caseInsensitive)), p.position);
    }
}

// The list of a hostile or broken server: 3,000,008 rows of one key, over a view. Each row
// probed past all the rows of its key before: hours for this list.
TEST(KeyIndex, MillionsOfRowsOfOneKeyTakeOneEntry)
{
    constexpr int kRows = 3'000'008;
    const Store store = makeStore(kRows, [](int) { return std::vector<Variant>{7, QStringLiteral("SH7"), 0.0, 7, Variant::null()}; });
    // Positions are the view's (here in reverse), rows the store's.
    std::vector<int> rows(kRows);
    for (int p = 0; p < kRows; ++p)
        rows[std::size_t(p)] = kRows - 1 - p;
    struct Case { std::vector<int> fields; std::vector<Variant> key; };
    const Case cases[] = {{{0}, {7}}, {{1, 4}, {QStringLiteral("sh7"), Variant::null()}}};
    for (const Case &c : cases) {
        const KeyIndex index(store, &rows, kRows, c.fields, true);
        EXPECT_EQ(index.size(), 1u);
        EXPECT_EQ(index.find(store, &rows, KeyProbe::make(store, c.fields, c.key, true)), 0);
    }
}

} // namespace
