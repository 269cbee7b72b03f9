/*
 * Implements a value that carries its own type, with conversions, comparison and hashing across
 * types. The type tag decides which storage is read: numbers and dates sit in m_num, text in
 * m_text or as shared UTF-8 bytes, arrays in a shared vector. Comparison first sorts types into
 * classes, then compares within a class, exactly where both numbers are integers, decimals or
 * booleans and as doubles otherwise. Equality and hash follow the same classes, so values can
 * serve as keys. Conversions that have no meaning throw DataError, while the overloads with an ok
 * flag report failure through it.
 */
#include "variant.h"

#include <cmath>
#include <functional>

#include <QHash>
#include <QTime>

#include "dataerror.h"
#include "formatsettings.h"
#include "numerictext.h"

namespace data {

namespace {

// Day 0 of OLE dates as a Julian day number; adding or subtracting it converts between the two
// counts.
constexpr qint64 kBaseJulianDay = 2415019;   // 1899-12-30
constexpr double kMsPerDay = 86400000.0;

QString typeName(VarType t)
{
    switch (t) {
    case VarType::Empty: return QStringLiteral("Empty");
    case VarType::Null: return QStringLiteral("Null");
    case VarType::Int: return QStringLiteral("Integer");
    case VarType::Float: return QStringLiteral("Double");
    case VarType::Decimal: return QStringLiteral("Decimal");
    case VarType::Text: return QStringLiteral("String");
    case VarType::Date: return QStringLiteral("Date");
    case VarType::Bool: return QStringLiteral("Boolean");
    case VarType::Array: return QStringLiteral("Array");
    }
    return {};
}

// Marked noreturn, so the conversions below can end with this call and need no return value after
// it.
[[noreturn]] void cannotConvert(VarType from, const char *to)
{
    throw DataError(QStringLiteral("无法把类型（%1）的值转换为类型（%2）")
                        .arg(typeName(from), QString::fromLatin1(to)));
}

// Ordering classes for compare(): Null/Empty, numbers, dates, texts, arrays.
int typeClass(VarType t)
{
    switch (t) {
    case VarType::Empty:
    case VarType::Null: return 0;
    case VarType::Int:
    case VarType::Float:
    case VarType::Decimal:
    case VarType::Bool: return 1;
    case VarType::Date: return 2;
    case VarType::Text: return 3;
    case VarType::Array: return 4;
    }
    return 0;
}

bool isExactNumber(VarType t) { return t == VarType::Int || t == VarType::Decimal || t == VarType::Bool; }

// Puts the configured separator in place of each slash outside quotes: "yyyy/M/d" with "-" becomes
// "yyyy-M-d". A slash inside quotes is literal text and stays.
QString dateFormatPattern()
{
    QString format = FormatSettings::shortDateFormat();
    const QChar sep = FormatSettings::dateSeparator();
    bool quoted = false;
    for (QChar &c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char('/'))
            c = sep;
    }
    return format;
}

std::optional<double> parseDateText(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const QByteArray latin = t.toLatin1();
    // ISO text is tried first, so its reading does not depend on the configured formats.
    if (auto iso = numtext::parseIsoDateTime(std::string_view(latin.constData(), latin.size())))
        return iso;
    const QString format = dateFormatPattern();
    const QDate date = QDate::fromString(t, format);
    if (date.isValid())
        return toOleDate(date);
    const QString timeFormats[] = {FormatSettings::longTimeFormat(), QStringLiteral("h:mm:ss"),
                                   QStringLiteral("h:mm")};
    // Reached only when the text is not a plain date; the same date pattern is then tried with
    // each time format, and the first that fits wins.
    for (const QString &tf : timeFormats) {
        const QDateTime dt = QDateTime::fromString(t, format + QLatin1Char(' ') + tf);
        if (dt.isValid())
            return toOleDate(dt);
    }
    return std::nullopt;
}

// The target scale must not be below the value's own, or the exponent would be negative. The
// product needs 128 bits: a 64-bit value times 10^18 stays below 10^37, well inside the type.
__int128 scaledTo(const Variant &v, int scale)
{
    return __int128(v.decimalUnscaled()) * numtext::pow10(scale - v.decimalScale());
}

// Brings both to the larger scale and compares integers, so no binary rounding can make two
// decimals look equal. 1.5 and 1.25 become 150 and 125.
int compareExact(const Variant &a, const Variant &b)
{
    const int scale = std::max(a.decimalScale(), b.decimalScale());
    const __int128 x = scaledTo(a, scale);
    const __int128 y = scaledTo(b, scale);
    return x < y ? -1 : (x > y ? 1 : 0);
}

int compareDouble(double x, double y) { return x < y ? -1 : (x > y ? 1 : 0); }

int compareText(const QString &a, const QString &b, bool caseInsensitive)
{
    const int c = QString::compare(a, b, caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

double toOleDate(const QDate &date)
{
    return double(date.toJulianDay() - kBaseJulianDay);
}

// In an OLE date the fraction is the time of day whatever the sign, so before day 0 it is
// subtracted. 1899-12-29 06:00 is day -1 with a fraction of 0.25, giving -1.25.
double toOleDate(const QDateTime &dateTime)
{
    const double days = toOleDate(dateTime.date());
    const double fraction = dateTime.time().msecsSinceStartOfDay() / kMsPerDay;
    return days < 0 ? days - fraction : days + fraction;
}

QDateTime fromOleDate(double days)
{
    // Undoes the sign rule of toOleDate(): truncation toward zero gives the day and the absolute
    // remainder the time, so -1.25 is again 06:00 on day -1. Rounding down would give day -2.
    const double whole = std::trunc(days);
    qint64 ms = std::llround(std::fabs(days - whole) * kMsPerDay);
    QDate date = QDate::fromJulianDay(kBaseJulianDay + qint64(whole));
    // Rounding to milliseconds can reach a full day, as with 1.9999999999, which QTime cannot
    // hold. It becomes midnight of the next day.
    if (ms >= qint64(kMsPerDay)) {
        date = date.addDays(1);
        ms = 0;
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

// The type tag set here tells later code which member of m_num is valid: i for Int and Decimal, d
// for Float and Date, b for Bool.
Variant::Variant(int v) : m_type(VarType::Int) { m_num.i = v; }
Variant::Variant(std::int64_t v) : m_type(VarType::Int) { m_num.i = v; }
Variant::Variant(double v) : m_type(VarType::Float) { m_num.d = v; }
Variant::Variant(bool v) : m_type(VarType::Bool) { m_num.b = v; }
Variant::Variant(const QString &v) : m_type(VarType::Text), m_text(v) {}
Variant::Variant(const char *utf8) : m_type(VarType::Text), m_text(QString::fromUtf8(utf8)) {}

// Keeps the bytes as they are and leaves decoding to text(), so text that is only passed on as
// UTF-8 is never converted. A null array is replaced by an empty one, and the value remains a
// text.
Variant Variant::fromUtf8(const QByteArray &utf8)
{
    Variant v;
    v.m_type = VarType::Text;
    v.m_shared = std::make_shared<QByteArray>(utf8.isNull() ? QByteArray("") : utf8);
    return v;
}

QByteArray Variant::toUtf8() const
{
    if (const QByteArray *bytes = utf8())
        return *bytes;
    return toString().toUtf8();
}

// Text has two storage forms, so other methods should read it through here and not from m_text.
// For the UTF-8 form each call decodes again; keep the result when it is needed more than once.
QString Variant::text() const
{
    const QByteArray *bytes = utf8();
    return bytes ? QString::fromUtf8(*bytes) : m_text;
}

Variant Variant::null()
{
    Variant v;
    v.m_type = VarType::Null;
    return v;
}

// The value is unscaled / 10^scale: 1250 with scale 2 is 12.50. The upper limit matches the range
// of pow10(), which other methods call with the stored scale unchecked.
Variant Variant::decimal(std::int64_t unscaled, int scale)
{
    if (scale < 0 || scale > numtext::kMaxScale)
        throw DataError(QStringLiteral("小数位数 %1 超出范围 0..18").arg(scale));
    Variant v;
    v.m_type = VarType::Decimal;
    v.m_num.i = unscaled;
    v.m_scale = std::int8_t(scale);
    return v;
}

// The scale comes from the text, so "12.340" is stored as 12340 with scale 3 and keeps its last
// zero.
Variant Variant::decimalFromText(const QString &text)
{
    const QByteArray latin = text.trimmed().toLatin1();
    std::int64_t unscaled = 0;
    int scale = 0;
    if (!numtext::parseDecimalNatural(std::string_view(latin.constData(), latin.size()), &unscaled, &scale))
        throw DataError(QStringLiteral("“%1”不是有效的数值").arg(text));
    return decimal(unscaled, scale);
}

Variant Variant::oleDate(double days)
{
    Variant v;
    v.m_type = VarType::Date;
    v.m_num.d = days;
    return v;
}

Variant Variant::fromDate(const QDate &date) { return oleDate(data::toOleDate(date)); }
Variant Variant::fromDateTime(const QDateTime &dateTime) { return oleDate(data::toOleDate(dateTime)); }

// Copies of the value share this vector until setAt() separates them.
Variant Variant::array(std::vector<Variant> elements, int lowBound)
{
    Variant v;
    v.m_type = VarType::Array;
    v.m_shared = std::make_shared<std::vector<Variant>>(std::move(elements));
    v.m_lowBound = lowBound;
    return v;
}

bool Variant::isNumeric() const
{
    return m_type == VarType::Int || m_type == VarType::Float || m_type == VarType::Decimal
        || m_type == VarType::Bool;
}

// Empty converts to 0 but Null fails. Text must be a whole number: "4.5" is refused, while the
// Float 4.5 is rounded.
std::int64_t Variant::toInt64(bool *ok) const
{
    *ok = true;
    std::int64_t r = 0;
    switch (m_type) {
    case VarType::Empty: return 0;
    case VarType::Int: return m_num.i;
    case VarType::Bool: return m_num.b ? 1 : 0;
    case VarType::Float:
    case VarType::Date:
        if (numtext::roundToInt64(m_num.d, &r))
            return r;
        break;
    case VarType::Decimal: {
        // Half to even, like the float conversion.
        const std::int64_t div = numtext::pow10(m_scale);
        std::int64_t q = m_num.i / div;
        const std::int64_t rem = m_num.i % div;
        const std::int64_t twice = 2 * (rem < 0 ? -rem : rem);
        // Division truncates toward zero, so the remainder has the sign of the value and the
        // correction moves away from zero. 2.5 gives q = 2, a tie on an even number, and stays 2;
        // 3.5 gives 3 and becomes 4; -3.5 gives -3 and becomes -4. Doubling the remainder cannot
        // overflow, as it is below 10^18.
        if (twice > div || (twice == div && (q % 2 != 0)))
            q += rem < 0 ? -1 : 1;
        return q;
    }
    case VarType::Text: {
        const QByteArray latin = text().trimmed().toLatin1();
        if (auto v = numtext::parseInt64(std::string_view(latin.constData(), latin.size())))
            return *v;
        break;
    }
    case VarType::Null:
    case VarType::Array: break;
    }
    *ok = false;
    return 0;
}

std::int64_t Variant::toInt64() const
{
    bool ok = false;
    const std::int64_t v = toInt64(&ok);
    if (!ok) {
        // Text failed because of its content, so the message quotes it; for other types the type
        // itself is named.
        if (m_type == VarType::Text)
            throw DataError(QStringLiteral("“%1”不是有效的整数").arg(text()));
        cannotConvert(m_type, "Int64");
    }
    return v;
}

int Variant::toInt() const
{
    const std::int64_t v = toInt64();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw DataError(QStringLiteral("%1 超出整数范围").arg(v));
    return int(v);
}

// A date yields its day count and a decimal is divided by its power of ten, so the result may be
// only the nearest double. compareExact() avoids this path for that reason.
double Variant::toDouble(bool *ok) const
{
    *ok = true;
    switch (m_type) {
    case VarType::Empty: return 0;
    case VarType::Int: return double(m_num.i);
    case VarType::Bool: return m_num.b ? 1 : 0;
    case VarType::Float:
    case VarType::Date: return m_num.d;
    case VarType::Decimal: return double(m_num.i) / double(numtext::pow10(m_scale));
    case VarType::Text: {
        const QByteArray latin = text().trimmed().toLatin1();
        if (auto v = numtext::parseDouble(std::string_view(latin.constData(), latin.size())))
            return *v;
        break;
    }
    case VarType::Null:
    case VarType::Array: break;
    }
    *ok = false;
    return 0;
}

double Variant::toDouble() const
{
    bool ok = false;
    const double v = toDouble(&ok);
    if (!ok) {
        if (m_type == VarType::Text)
            throw DataError(QStringLiteral("“%1”不是有效的浮点数").arg(text()));
        cannotConvert(m_type, "Double");
    }
    return v;
}

// For a decimal the unscaled number is enough, since the scale cannot make it zero or nonzero.
// Text may be the words true or false in either case, or a number: "0.0" is false, "2" is true.
bool Variant::toBool() const
{
    switch (m_type) {
    case VarType::Empty: return false;
    case VarType::Bool: return m_num.b;
    case VarType::Int:
    case VarType::Decimal: return m_num.i != 0;
    case VarType::Float:
    case VarType::Date: return m_num.d != 0;
    case VarType::Text: {
        const QString t = text().trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        // Uses the form with the flag, so that bad text is reported as a wrong boolean and not as
        // a wrong number.
        bool ok = false;
        const double d = toDouble(&ok);
        if (ok)
            return d != 0;
        throw DataError(QStringLiteral("“%1”不是有效的布尔值").arg(text()));
    }
    case VarType::Null:
    case VarType::Array: break;
    }
    cannotConvert(m_type, "Boolean");
}

// Numbers are taken as day counts, so the integer 1 means 1899-12-31. Only text goes through date
// parsing.
double Variant::toOleDate() const
{
    switch (m_type) {
    case VarType::Empty: return 0;
    case VarType::Date:
    case VarType::Float: return m_num.d;
    case VarType::Int:
    case VarType::Decimal:
    case VarType::Bool: return toDouble();
    case VarType::Text:
        if (auto d = parseDateText(text()))
            return *d;
        throw DataError(QStringLiteral("“%1”不是有效的日期").arg(text()));
    case VarType::Null:
    case VarType::Array: break;
    }
    cannotConvert(m_type, "Date");
}

QDateTime Variant::toDateTime() const { return fromOleDate(toOleDate()); }
QDate Variant::toDate() const { return toDateTime().date(); }

// Null and Empty both give an empty string, so the result cannot tell them apart from an empty
// text. Arrays throw.
QString Variant::toString() const
{
    switch (m_type) {
    case VarType::Empty:
    case VarType::Null: return {};
    case VarType::Int: return QString::number(m_num.i);
    case VarType::Float: return numtext::formatDouble(m_num.d);
    case VarType::Decimal: return numtext::formatDecimal(m_num.i, m_scale);
    case VarType::Text: return text();
    case VarType::Bool: return m_num.b ? QStringLiteral("True") : QStringLiteral("False");
    case VarType::Date: {
        // Calendar parts straight from the day count: no time zone may shift the text.
        const numtext::CivilTime t = numtext::civilFromOle(m_num.d);
        QString text = QDate(t.year, t.month, t.day).toString(dateFormatPattern());
        const QTime time(t.hour, t.minute, t.second, t.msec);
        // Midnight is shown as the date alone, so a date without a time and one at exactly 00:00
        // read the same.
        if (time.msecsSinceStartOfDay() != 0)
            text += QLatin1Char(' ') + time.toString(FormatSettings::longTimeFormat());
        return text;
    }
    case VarType::Array: break;
    }
    cannotConvert(m_type, "String");
}

// Together with decimalScale() this presents Int and Bool as decimals of scale 0, which lets
// compareExact() treat the three types alike.
std::int64_t Variant::decimalUnscaled() const
{
    switch (m_type) {
    case VarType::Int:
    case VarType::Decimal: return m_num.i;
    case VarType::Bool: return m_num.b ? 1 : 0;
    default: cannotConvert(m_type, "Decimal");
    }
}

int Variant::decimalScale() const { return m_type == VarType::Decimal ? m_scale : 0; }

int Variant::lowBound() const
{
    if (m_type != VarType::Array)
        throw DataError(QStringLiteral("值不是数组"));
    return m_lowBound;
}

// The bound is inclusive: low bound 1 and three elements give 3. For an empty array it is one
// below the low bound, so at() refuses every index.
int Variant::highBound() const { return lowBound() + arraySize() - 1; }

int Variant::arraySize() const
{
    if (m_type != VarType::Array)
        throw DataError(QStringLiteral("值不是数组"));
    return int(elements().size());
}

const Variant &Variant::at(int index) const
{
    if (index < lowBound() || index > highBound())
        throw DataError(QStringLiteral("数组下标 %1 超出范围 %2..%3")
                            .arg(index).arg(lowBound()).arg(highBound()));
    return elements()[std::size_t(index - m_lowBound)];
}

void Variant::setAt(int index, const Variant &value)
{
    // Throws before the copy below, so a bad index leaves the array shared and unchanged.
    at(index);   // bounds check
    // Copy on write: without it the change would show in every other variant that holds the same
    // vector.
    if (m_shared.use_count() > 1)
        m_shared = std::make_shared<std::vector<Variant>>(elements());
    elements()[std::size_t(index - m_lowBound)] = value;
}

bool Variant::operator==(const Variant &other) const
{
    const int ca = typeClass(m_type);
    const int cb = typeClass(other.m_type);
    if (ca != cb)
        return false;
    switch (ca) {
    // Null and Empty are different here, though compare() ranks them as equal.
    case 0: return m_type == other.m_type;
    case 1:
        if (isExactNumber(m_type) && isExactNumber(other.m_type))
            return compareExact(*this, other) == 0;
        // Reached when at least one side is a Float, so the other is brought to double as well;
        // Int 1 equals Float 1.0.
        return toDouble() == other.toDouble();
    case 2: return m_num.d == other.m_num.d;
    case 3: return text() == other.text();
    default:
        if (m_lowBound != other.m_lowBound || elements().size() != other.elements().size())
            return false;
        for (std::size_t i = 0; i < elements().size(); ++i)
            if (elements()[i] != other.elements()[i])
                return false;
        return true;
    }
}

// Letter case matters only in text, directly or inside arrays, which are compared element by
// element with this same method. Mixed types and other values fall through to the equality
// operator.
bool Variant::equalsIgnoreCase(const Variant &other) const
{
    if (m_type == VarType::Text && other.m_type == VarType::Text)
        return text().compare(other.text(), Qt::CaseInsensitive) == 0;
    if (m_type == VarType::Array && other.m_type == VarType::Array) {
        if (m_lowBound != other.m_lowBound || elements().size() != other.elements().size())
            return false;
        for (std::size_t i = 0; i < elements().size(); ++i)
            if (!elements()[i].equalsIgnoreCase(other.elements()[i]))
                return false;
        return true;
    }
    return *this == other;
}

int Variant::compare(const Variant &a, const Variant &b, bool caseInsensitive)
{
    const int ca = typeClass(a.m_type);
    const int cb = typeClass(b.m_type);
    // Values of different classes are ordered by class alone, so any number comes before any text,
    // even the text "0".
    if (ca != cb)
        return ca < cb ? -1 : 1;
    switch (ca) {
    case 0: return 0;
    case 1:
        if (isExactNumber(a.m_type) && isExactNumber(b.m_type))
            return compareExact(a, b);
        return compareDouble(a.toDouble(), b.toDouble());
    case 2: return compareDouble(a.m_num.d, b.m_num.d);
    case 3: return compareText(a.text(), b.text(), caseInsensitive);
    default: {
        // Arrays compare element by element, and the first difference decides. If one is a prefix
        // of the other, the shorter comes first: [1, 2] before [1, 2, 0]. Low bounds play no part,
        // although equality checks them.
        const std::size_t n = std::min(a.elements().size(), b.elements().size());
        for (std::size_t i = 0; i < n; ++i)
            if (const int c = compare(a.elements()[i], b.elements()[i], caseInsensitive))
                return c;
        return a.elements().size() < b.elements().size() ? -1 : (a.elements().size() > b.elements().size() ? 1 : 0);
    }
    }
}

// Mixes the class into the result, which separates for instance a date from a number of equal day
// count. Text hashes with its letter case, so this goes with the equality operator and not with
// equalsIgnoreCase().
std::size_t Variant::hash() const
{
    const std::size_t cls = std::size_t(typeClass(m_type)) * 0x9e3779b97f4a7c15ULL;
    switch (typeClass(m_type)) {
    // The type is added because equality tells Null from Empty.
    case 0: return cls + std::size_t(m_type);
    case 1: {
        // Numbers hash by their double value, whatever their type, because 1, 1.0 and true are
        // equal and must land in the same bucket.
        double d = 0;
        if (m_type == VarType::Decimal) {
            // Canonical form first, so that 1.50 and 1.5 hash alike.
            std::int64_t u = m_num.i;
            int s = m_scale;
            // Drops trailing zeros of the fraction: 150 with scale 2 becomes 15 with scale 1.
            // Scale 0 ends the loop, so 100 stays 100.
            while (s > 0 && u % 10 == 0) {
                u /= 10;
                --s;
            }
            d = double(u) / double(numtext::pow10(s));
        } else {
            d = toDouble();
        }
        if (d == 0)
            d = 0;   // -0.0 and 0.0 alike
        return cls ^ std::hash<double>()(d);
    }
    case 2: return cls ^ std::hash<double>()(m_num.d == 0 ? 0.0 : m_num.d);
    case 3: return cls ^ std::size_t(qHash(text()));
    default: {
        // The low bound enters the hash since arrays with different bounds are unequal;
        // multiplying at each step makes the order of the elements count.
        std::size_t h = cls ^ std::size_t(m_lowBound);
        for (const Variant &e : elements())
            h = h * 31 + e.hash();
        return h;
    }
    }
}

} // namespace data
