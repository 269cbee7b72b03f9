#pragma once

// Chinese collation for sorting texts: operators read names in pinyin order, not by code
// point. The keys of one text column are made once per sort (ICU's zh_CN collation, letter
// case ignored) and compared as bytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace data::detail {

struct Column;

class CollationKeys
{
public:
    // Keys of the given rows of a text column; other rows have none.
    CollationKeys(const Column &column, const std::vector<int> &rows, int rowCount);
    std::string_view key(int row) const
    {
        const Span &s = m_spans[std::size_t(row)];
        return {m_bytes.data() + s.offset, s.size};
    }

private:
    struct Span
    {
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
    };
    std::string m_bytes;
    std::vector<Span> m_spans;
};

} // namespace data::detail
