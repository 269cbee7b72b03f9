/*
 * Splits a Variant into a kind byte and an eight-byte payload for its row, and rebuilds it on
 * access. store() picks the encoding for push_back() and set(), and operator[] undoes it by
 * switching on the same kind, so a change to one needs the matching change to the other. For
 * texts, Decimals and Arrays the payload is an index into a side vector, so an entry there must
 * keep its index while a row refers to it. m_kinds and m_payload run in parallel and must stay
 * equally long.
 */
#include "variantvalues.h"

#include <bit>
#include <cstdint>
#include <limits>

namespace data {

void VariantValues::reserve(std::size_t rows)
{
    m_kinds.reserve(rows);
    m_payload.reserve(rows);
}

void VariantValues::shrink_to_fit()
{
    m_kinds.shrink_to_fit();
    m_payload.shrink_to_fit();
    m_texts.shrink_to_fit();
    m_others.shrink_to_fit();
    // Forgetting the recent blocks costs nothing but sharing: a text met again after this takes a
    // second place.
    m_recent.clear();
    m_recent.shrink_to_fit();
}

void VariantValues::resize(std::size_t rows)
{
    // Shrinking row by row lets pop_back() release the Decimals and Arrays at the end of m_others.
    while (m_kinds.size() > rows)
        pop_back();
    m_kinds.resize(rows, std::uint8_t(VarType::Null));
    m_payload.resize(rows, 0);
}

std::int64_t VariantValues::placeText(QString text)
{
    constexpr std::size_t kRecent = 64;
    const QChar *data = text.constData();
    const qsizetype size = text.size();
    // Empty texts skip the lookup, and the size limit keeps a place within the 32 bits of
    // Recent::place.
    if (size == 0 || m_texts.size() >= std::numeric_limits<std::uint32_t>::max()) {
        m_texts.push_back(std::move(text));
        return std::int64_t(m_texts.size() - 1);
    }
    if (m_recent.empty())
        m_recent.resize(kRecent);
    // The shift by 58 leaves the top six bits of the 64-bit product, a slot from 0 to 63.
    const auto slot = std::size_t((reinterpret_cast<std::uintptr_t>(data) >> 4) * 0x9E3779B97F4A7C15ull >> 58);
    Recent &recent = m_recent[slot % kRecent];
    // The block is alive as long as the place that holds it, and places never change.
    if (recent.data == data && recent.size == size)
        return recent.place;
    m_texts.push_back(std::move(text));
    // A different block in the same slot replaces the entry; the older text keeps its place in
    // m_texts.
    recent = {data, size, std::uint32_t(m_texts.size() - 1)};
    return recent.place;
}

std::int64_t VariantValues::store(const Variant &value, VarType *kind)
{
    *kind = value.type();
    switch (value.type()) {
    case VarType::Empty:
    case VarType::Null:
        *kind = VarType::Null;
        return 0;
    case VarType::Int:
        return value.toInt64();
    case VarType::Bool:
        return value.toBool() ? 1 : 0;
    case VarType::Float:
        // The bits are kept, not the number converted: a cast would turn 1.5 into 1.
        return std::bit_cast<std::int64_t>(value.toDouble());
    case VarType::Date:
        return std::bit_cast<std::int64_t>(value.toOleDate());
    case VarType::Text:
        return placeText(value.toString());
    case VarType::Decimal:
    case VarType::Array:
        break;
    }
    // A Decimal also needs its scale and an Array its elements, more than the payload can hold, so
    // the whole Variant is stored.
    m_others.push_back(value);
    return std::int64_t(m_others.size() - 1);
}

void VariantValues::push_back(const Variant &value)
{
    VarType kind;
    const std::int64_t payload = store(value, &kind);
    m_kinds.push_back(std::uint8_t(kind));
    m_payload.push_back(payload);
}

void VariantValues::pop_back()
{
    // The row must exist. With five entries in m_others, place 4 is released; place 3 stays, as
    // when a later set() on another row has added the fifth.
    const auto kind = VarType(m_kinds.back());
    const auto place = std::size_t(m_payload.back());
    // Others are appended in row order, so the last row's is the last one. A text's place may
    // be shared and stays (a row is taken back only when a row's append fails).
    if ((kind == VarType::Decimal || kind == VarType::Array) && place + 1 == m_others.size())
        m_others.pop_back();
    m_kinds.pop_back();
    m_payload.pop_back();
}

void VariantValues::set(std::size_t row, const Variant &value)
{
    // The old value's place stays: other rows may share it. Edits are rare next to loads.
    VarType kind;
    const std::int64_t payload = store(value, &kind);
    m_kinds[row] = std::uint8_t(kind);
    m_payload[row] = payload;
}

Variant VariantValues::operator[](std::size_t row) const
{
    const std::int64_t p = m_payload[row];
    switch (VarType(m_kinds[row])) {
    case VarType::Empty:
    case VarType::Null: return Variant::null();
    case VarType::Int: return Variant(p);
    case VarType::Bool: return Variant(p != 0);
    case VarType::Float: return Variant(std::bit_cast<double>(p));
    case VarType::Date: return Variant::oleDate(std::bit_cast<double>(p));
    case VarType::Text: return Variant(m_texts[std::size_t(p)]);
    case VarType::Decimal:
    case VarType::Array: return m_others[std::size_t(p)];
    }
    return Variant::null();
}

std::size_t VariantValues::memoryUsage() const
{
    std::size_t bytes = m_kinds.capacity() + m_payload.capacity() * sizeof(std::int64_t)
        + m_texts.capacity() * sizeof(QString) + m_others.capacity() * sizeof(Variant);
    for (const QString &t : m_texts)
        bytes += std::size_t(t.capacity()) * sizeof(QChar);
    return bytes;
}

} // namespace data
