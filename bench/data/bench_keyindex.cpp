// The key index with equal and null keys: the first locate on a view builds its index, as a
// refresh of the list does when it looks for the record that was current. Rows that all share
// one key, or all have none, against the same number of rows with distinct keys in the same
// rounds, the order turned every round.
//
//   bench_keyindex [ROWS]      (3,000,008 by default)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "data/recordset.h"

namespace {

using Clock = std::chrono::steady_clock;
using data::Variant;

double timeMs(const std::function<void()> &work)
{
    const auto t0 = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// l_bh, vc_zqdm, l_fhr (always null): distinct l_bh and codes, or one of each.
std::unique_ptr<data::Recordset> makeRows(int rows, bool oneKey)
{
    using data::FieldType;
    auto rs = std::make_unique<data::Recordset>(std::vector<data::FieldDef>{
        {QStringLiteral("l_bh"), FieldType::Integer},
        {QStringLiteral("vc_zqdm"), FieldType::Text, 0, 0, 16},
        {QStringLiteral("l_fhr"), FieldType::Integer},
    });
    rs->reserve(rows);
    for (int i = 0; i < rows; ++i) {
        const int key = oneKey ? 7 : i;
        rs->appendRow({key, QStringLiteral("SH%1").arg(key), Variant::null()});
    }
    rs->moveFirst();
    return rs;
}

// The key of the last row, looked up on a view whose index is dropped first (a change of a
// value drops it), so that every round builds it again: with distinct keys it is found at the
// end, with one key at the start.
void firstLocate(data::Recordset &rs, const std::vector<int> &fields, bool caseInsensitive)
{
    rs.setValue(0, rs.value(0));
    rs.moveLast();
    std::vector<Variant> key;
    for (int f : fields)
        key.push_back(rs.value(f));
    if (!rs.locate(fields, key, caseInsensitive)) {
        std::fprintf(stderr, "locate failed\n");
        std::exit(1);
    }
}

struct Case
{
    const char *what;
    std::vector<int> fields;
    std::vector<int> baseFields;   // null keys have no distinct counterpart: distinct l_bh
    bool caseInsensitive;
};

} // namespace

int main(int argc, char **argv)
{
    const int rows = argc > 1 ? std::atoi(argv[1]) : 3000008;
    const int rounds = 3;
    auto distinct = makeRows(rows, false);
    auto equal = makeRows(rows, true);
    std::printf("rows: %d; the first locate on a view (index build and look-up), median of %d rounds\n", rows, rounds);

    const Case cases[] = {
        {"one l_bh", {0}, {0}, false},
        {"one vc_zqdm, case-insensitive", {1}, {1}, true},
        {"one l_bh and vc_zqdm", {0, 1}, {0, 1}, false},
        {"null l_fhr", {2}, {0}, false},
    };
    for (const Case &c : cases) {
        std::vector<double> measured, baseline;
        auto one = [&] { measured.push_back(timeMs([&] { firstLocate(*equal, c.fields, c.caseInsensitive); })); };
        auto base = [&] { baseline.push_back(timeMs([&] { firstLocate(*distinct, c.baseFields, c.caseInsensitive); })); };
        for (int r = 0; r < rounds; ++r) {
            if (r % 2 == 0) {
                base();
                one();
            } else {
                one();
                base();
            }
        }
        const double m = median(measured), b = median(baseline);
        std::printf("%-32s %9.1f ms  against %8.1f ms with distinct keys  (%.2f x; limit 2)\n", c.what, m, b, m / b);
    }
    return 0;
}
