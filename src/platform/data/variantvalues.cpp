#include "variantvalues.h"

#include <bit>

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
}

void VariantValues::resize(std::size_t rows)
{
    while (m_kinds.size() > rows)
        pop_back();
    m_kinds.resize(rows, std::uint8_t(VarType::Null));
    m_payload.resize(rows, 0);
}

std::int64_t VariantValues::store(const Variant &value, VarType *kind, std::int64_t textPlace)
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
        return std::bit_cast<std::int64_t>(value.toDouble());
    case VarType::Date:
        return std::bit_cast<std::int64_t>(value.toOleDate());
    case VarType::Text:
        // A text replacing a text takes its place.
        if (textPlace >= 0) {
            m_texts[std::size_t(textPlace)] = value.toString();
            return textPlace;
        }
        m_texts.push_back(value.toString());
        return std::int64_t(m_texts.size() - 1);
    case VarType::Decimal:
    case VarType::Array:
        break;
    }
    m_others.push_back(value);
    return std::int64_t(m_others.size() - 1);
}

void VariantValues::push_back(const Variant &value)
{
    VarType kind;
    const std::int64_t payload = store(value, &kind, -1);
    m_kinds.push_back(std::uint8_t(kind));
    m_payload.push_back(payload);
}

void VariantValues::pop_back()
{
    const auto kind = VarType(m_kinds.back());
    const auto place = std::size_t(m_payload.back());
    // Texts and others are appended in row order, so the last row's is the last one.
    if (kind == VarType::Text && place + 1 == m_texts.size())
        m_texts.pop_back();
    else if ((kind == VarType::Decimal || kind == VarType::Array) && place + 1 == m_others.size())
        m_others.pop_back();
    m_kinds.pop_back();
    m_payload.pop_back();
}

void VariantValues::set(std::size_t row, const Variant &value)
{
    const bool wasText = VarType(m_kinds[row]) == VarType::Text;
    VarType kind;
    const std::int64_t payload = store(value, &kind, wasText && value.type() == VarType::Text ? m_payload[row] : -1);
    if (wasText && kind != VarType::Text)
        m_texts[std::size_t(m_payload[row])] = QString();   // the place stays, unused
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
