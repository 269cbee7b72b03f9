#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <vector>

#include <QDate>
#include <QDateTime>
#include <QByteArray>
#include <QString>

#include "data_global.h"

namespace data {

enum class VarType : std::uint8_t { Empty, Null, Int, Float, Decimal, Text, Date, Bool, Array };

// A value as the original platform's OLE variant holds it. Dates are OLE dates: days since
// 30 December 1899 (that day is 0.0), the fraction the time of day.
class ZKDATA_EXPORT Variant
{
public:
    Variant() = default;                         // Empty
    Variant(int v);
    Variant(std::int64_t v);
    // Other integer types (qint64 is long long, not std::int64_t, on this platform).
    template<std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, int> && !std::same_as<T, std::int64_t>)
    Variant(T v) : Variant(static_cast<std::int64_t>(v)) {}
    Variant(double v);
    Variant(bool v);
    Variant(const QString &v);
    Variant(const char *utf8);
    // A text kept as the UTF-8 bytes it came in (a server's rowset): it becomes UTF-16 only
    // when it is read as a QString; toUtf8() hands the bytes on as they are.
    static Variant fromUtf8(const QByteArray &utf8);

    static Variant null();
    // Exact decimal: value = unscaled / 10^scale (scale 0..18).
    static Variant decimal(std::int64_t unscaled, int scale);
    static Variant decimalFromText(const QString &text);     // throws DataError
    static Variant oleDate(double days);
    static Variant fromDate(const QDate &date);
    static Variant fromDateTime(const QDateTime &dateTime);  // local time, no zone
    // One-dimensional array with bounds lowBound .. lowBound + size - 1.
    static Variant array(std::vector<Variant> elements, int lowBound = 0);

    VarType type() const { return m_type; }
    bool isEmpty() const { return m_type == VarType::Empty; }
    bool isNull() const { return m_type == VarType::Null; }
    bool isNullOrEmpty() const { return m_type == VarType::Empty || m_type == VarType::Null; }
    bool isArray() const { return m_type == VarType::Array; }
    bool isNumeric() const;   // Int, Float, Decimal, Bool

    // Strict conversions: throw DataError with a clear text when the value cannot be converted
    // (a text that is no number, Null to a number, ...). Empty converts to 0 / "" / false.
    // toInt64 of a text accepts only an integer (optional sign, digits, blanks around): "4.0"
    // is an error; toDouble accepts decimals. Floats and decimals convert to integers by
    // rounding half to even, as the original platform does; True is 1, False 0.
    std::int64_t toInt64() const;
    int toInt() const;
    double toDouble() const;
    bool toBool() const;
    double toOleDate() const;          // dates, numbers, and texts in the short date format
    QDateTime toDateTime() const;
    QDate toDate() const;
    // General variant-to-text: Empty and Null give "", numbers their shortest decimal form
    // (4 -> "4", 0.1 -> "0.1"), decimals with their scale trimmed of trailing zeros, dates
    // in FormatSettings' short date format (with the time when there is one), Booleans
    // "True"/"False". Arrays throw.
    QString toString() const;
    // The text in UTF-8 (toString() for other types): a text from fromUtf8() without a copy.
    QByteArray toUtf8() const;

    // Non-throwing forms: ok is set false where the strict form would throw.
    std::int64_t toInt64(bool *ok) const;
    double toDouble(bool *ok) const;

    // Decimal parts; for Int the scale is 0.
    std::int64_t decimalUnscaled() const;
    int decimalScale() const;

    // Array access.
    int lowBound() const;
    int highBound() const;
    int arraySize() const;
    const Variant &at(int index) const;          // index between the bounds
    void setAt(int index, const Variant &value);

    // Equality by value: numbers across Int/Float/Decimal/Bool by numeric value, texts exactly,
    // dates by their OLE value, arrays element by element with the same bounds, Null == Null.
    bool operator==(const Variant &other) const;
    bool operator!=(const Variant &other) const { return !(*this == other); }
    // Text equality without regard to letter case, otherwise as operator==.
    bool equalsIgnoreCase(const Variant &other) const;
    // Ordering used by sorts: Null/Empty first, then by value; texts case-insensitively.
    static int compare(const Variant &a, const Variant &b, bool caseInsensitive = true);

    std::size_t hash() const;   // consistent with operator== for non-text; texts exact

private:
    QString text() const;
    // The payload copies share: the elements of an array, or the bytes of a text from fromUtf8()
    // (m_text is then null). One pointer for both keeps every variant small: recordsets and
    // workbook rows hold them by the hundred thousand.
    std::vector<Variant> &elements() const { return *static_cast<std::vector<Variant> *>(m_shared.get()); }
    const QByteArray *utf8() const
    {
        return m_type == VarType::Text && m_shared ? static_cast<const QByteArray *>(m_shared.get()) : nullptr;
    }

    VarType m_type = VarType::Empty;
    std::int8_t m_scale = 0;
    int m_lowBound = 0;
    union {
        std::int64_t i;
        double d;
        bool b;
    } m_num{0};
    QString m_text;
    std::shared_ptr<void> m_shared;
};

// OLE date helpers shared by every layer.
ZKDATA_EXPORT double toOleDate(const QDateTime &dateTime);
ZKDATA_EXPORT double toOleDate(const QDate &date);
ZKDATA_EXPORT QDateTime fromOleDate(double days);

} // namespace data

template<>
struct std::hash<data::Variant>
{
    std::size_t operator()(const data::Variant &v) const noexcept { return v.hash(); }
};
