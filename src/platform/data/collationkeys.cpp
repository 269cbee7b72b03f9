#include "collationkeys.h"

#include <memory>

#include <unicode/ucol.h>

#include "columnstore.h"

namespace data::detail {

namespace {

struct CollatorCloser
{
    void operator()(UCollator *c) const { ucol_close(c); }
};

// One collator for the process; sorting runs on one thread at a time (the user interface's).
UCollator *chineseCollator()
{
    static const std::unique_ptr<UCollator, CollatorCloser> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator *c = ucol_open("zh_CN", &status);
        if (U_FAILURE(status)) {
            status = U_ZERO_ERROR;
            c = ucol_open("", &status);   // the root order still beats code points
        }
        if (c) {
            ucol_setStrength(c, UCOL_SECONDARY);   // letter case ignored, as texts compare
            // Digits and Latin letters before the Chinese names, as spreadsheets sort them; the
            // Chinese ones in pinyin order among themselves.
            const std::int32_t none = UCOL_REORDER_CODE_NONE;
            UErrorCode reorder = U_ZERO_ERROR;
            ucol_setReorderCodes(c, &none, 1, &reorder);
        }
        return std::unique_ptr<UCollator, CollatorCloser>(c);
    }();
    return collator.get();
}

} // namespace

CollationKeys::CollationKeys(const Column &column, const std::vector<int> &rows, int rowCount)
    : m_spans(std::size_t(rowCount))
{
    UCollator *collator = chineseCollator();
    std::vector<std::uint8_t> key(256);
    m_bytes.reserve(rows.size() * 16);
    for (const int row : rows) {
        if (column.isNull(row))
            continue;
        const std::u16string_view text = column.text(row);
        std::int32_t size = 0;
        if (collator) {
            const auto *chars = reinterpret_cast<const UChar *>(text.data());
            size = ucol_getSortKey(collator, chars, std::int32_t(text.size()), key.data(), std::int32_t(key.size()));
            if (size > std::int32_t(key.size())) {
                key.resize(std::size_t(size));
                size = ucol_getSortKey(collator, chars, std::int32_t(text.size()), key.data(), size);
            }
        }
        m_spans[std::size_t(row)] = {std::uint32_t(m_bytes.size()), std::uint32_t(size)};
        m_bytes.append(reinterpret_cast<const char *>(key.data()), std::size_t(size));
    }
}

} // namespace data::detail
