/*
 * Builds a small recordset with known contents and reads its key column back, so a test can state
 * an expected view as a plain list of numbers. The rows include Nulls, names that differ just in
 * case, and a date and rate shared by rows 1 and 6. Because keys() follows the current view, a
 * filter or sort set on the recordset shows directly in its result.
 */
#pragma once

#include <memory>
#include <vector>

#include "data/recordset.h"

namespace fixtures {

// A few settings rows: l_bh, vc_zqdm, vc_zqjc, l_xgbz, d_date, n_rate (decimal 4), b_flag.
inline std::unique_ptr<data::Recordset> settings()
{
    using data::FieldDef;
    using data::FieldType;
    using data::Variant;
    std::vector<FieldDef> fields = {
        {QStringLiteral("l_bh"), FieldType::Integer, 10, 0, 0, false, false},
        {QStringLiteral("vc_zqdm"), FieldType::Text, 0, 0, 6, true, false},
        {QStringLiteral("vc_zqjc"), FieldType::Text, 0, 0, 40, true, false},
        {QStringLiteral("l_xgbz"), FieldType::Integer, 10, 0, 0, true, false},
        {QStringLiteral("d_date"), FieldType::Date, 0, 0, 0, true, false},
        {QStringLiteral("n_rate"), FieldType::Decimal, 18, 4, 0, true, false},
        {QStringLiteral("b_flag"), FieldType::Boolean, 0, 0, 0, true, false},
    };
    auto rs = std::make_unique<data::Recordset>(std::move(fields));
    auto day = [](int y, int m, int d) { return Variant::fromDate(QDate(y, m, d)); };
    // Variant::decimal takes the unscaled number and its scale: 15000 with scale 4 is 1.5.
    rs->appendRow({1, "511990", "华宝添益", 0, day(2019, 1, 1), Variant::decimal(15000, 4), true});
    rs->appendRow({2, "600000", "浦发银行", 1, day(2019, 6, 30), Variant::decimal(-2500, 4), false});
    rs->appendRow({3, "160606", "Abc's Fund", 2, day(2020, 2, 29), Variant::decimal(0, 4), true});
    rs->appendRow({4, "abc60", "abc", 0, Variant::null(), Variant::null(), Variant::null()});
    rs->appendRow({5, Variant::null(), "ABC", 3, day(2018, 12, 31), Variant::decimal(12345, 4), false});
    rs->appendRow({6, "511880", "银华日利", 0, day(2019, 1, 1), Variant::decimal(15000, 4), true});
    // Callers start on the first row whatever position the appends left.
    rs->moveFirst();
    return rs;
}

// The l_bh values of the recordset's view, in view order.
inline std::vector<int> keys(const data::Recordset &rs)
{
    // Row positions count from 1, field indexes from 0; field 0 is l_bh.
    std::vector<int> out;
    for (int p = 1; p <= rs.recordCount(); ++p)
        out.push_back(rs.valueAt(p, 0).toInt());
    return out;
}

} // namespace fixtures
