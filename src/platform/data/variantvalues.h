#pragma once

#include <cstdint>
#include <vector>

#include <QString>

#include "data_global.h"
#include "variant.h"

namespace data {

// The values of one Variant field, each with its own type, held compactly: a type byte and
// eight bytes a value (the number, or the place of its text), the texts apart. A sixth of a
// vector of Variants: a workbook's recordset holds them by the hundred thousand. Empty is
// kept as Null. Values are made into Variants on access.
// Texts are only ever added: a value set over another takes a new place. So one text shared by
// many rows (a workbook's shared string, one block of memory) can keep one place for all.
class ZKDATA_EXPORT VariantValues
{
public:
    std::size_t size() const { return m_kinds.size(); }
    std::size_t capacity() const { return m_kinds.capacity(); }
    void reserve(std::size_t rows);
    void shrink_to_fit();
    // Cut to `rows`, or Nulls appended up to it.
    void resize(std::size_t rows);
    void push_back(const Variant &value);
    void pop_back();
    void set(std::size_t row, const Variant &value);
    Variant operator[](std::size_t row) const;
    bool isNull(std::size_t row) const { return m_kinds[row] == std::uint8_t(VarType::Null); }
    std::size_t memoryUsage() const;

private:
    std::int64_t store(const Variant &value, VarType *kind);
    std::int64_t placeText(QString text);

    std::vector<std::uint8_t> m_kinds;     // VarType; Decimal and Array kept whole in m_others
    std::vector<std::int64_t> m_payload;   // Int, Bool; a Float's or Date's bits; a text's place
    std::vector<QString> m_texts;
    std::vector<Variant> m_others;
    // The places of recently stored texts by their memory block (data and length), filled as
    // texts come: a text of the same block takes the same place.
    struct Recent
    {
        const QChar *data = nullptr;
        qsizetype size = 0;
        std::uint32_t place = 0;
    };
    std::vector<Recent> m_recent;
};

} // namespace data
