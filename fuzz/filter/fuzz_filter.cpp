// Fuzz target for the filter grammar: any text either is refused with an error text, leaving
// the view as it was, or filters a small recordset of every field type to rows that all exist.
#include <cstdint>
#include <cstdlib>

#include "data/dataerror.h"
#include "data/recordset.h"

namespace {

data::Recordset &sample()
{
    static data::Recordset *rs = [] {
        auto *r = new data::Recordset(std::vector<data::FieldDef>{
            {QStringLiteral("l_bh"), data::FieldType::Integer}, {QStringLiteral("vc_zqdm"), data::FieldType::Text, 0, 0, 32},
            {QStringLiteral("d_date"), data::FieldType::Date}, {QStringLiteral("n_je"), data::FieldType::Decimal, 18, 2},
            {QStringLiteral("f_x"), data::FieldType::Float}, {QStringLiteral("b_y"), data::FieldType::Boolean}});
        for (int i = 0; i < 6; ++i) {
            r->appendRow({data::Variant(i), data::Variant(QStringLiteral("60%1").arg(i)),
                          i % 2 ? data::Variant::null() : data::Variant::fromDate(QDate(2024, 1, 1 + i)),
                          data::Variant::decimal(i * 150, 2), data::Variant(i * 0.5), data::Variant(i % 2 == 0)});
        }
        return r;
    }();
    return *rs;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size)
{
    data::Recordset &rs = sample();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(bytes), qsizetype(size));
    try {
        rs.setFilter(text);
    } catch (const data::DataError &e) {
        if (e.message().isEmpty() || !rs.filter().isEmpty())
            std::abort();   // a refusal says why and leaves the view unfiltered as it was
        return 0;
    }
    if (rs.recordCount() < 0 || rs.recordCount() > 6)
        std::abort();
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        if (rs.value(QStringLiteral("l_bh")).toInt() > 5)
            std::abort();
    }
    rs.setFilter(QString());
    return 0;
}
