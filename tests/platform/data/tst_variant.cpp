/*
 * Checks what Variant promises its callers: conversion to text, integers, floats, booleans and
 * dates, then equality, order and hashing, and finally arrays. The tests build values through
 * constructors or factories and compare what comes back, with refused input expected to throw
 * DataError. Date texts depend on process-wide format settings, so the fixture sets these again
 * before each test and the tests can run in any order.
 */
#include <gtest/gtest.h>

#include "data/dataerror.h"
#include "data/formatsettings.h"
#include "data/variant.h"

using data::DataError;
using data::Variant;

namespace {

class VariantTest : public ::testing::Test
{
protected:
    // FormatSettings is static state that DateTextFollowsTheProcessWideSettings changes. Without
    // this reset the date texts expected elsewhere would depend on which test ran first.
    void SetUp() override
    {
        data::FormatSettings::setShortDateFormat(QStringLiteral("yyyy/M/d"));
        data::FormatSettings::setDateSeparator(QLatin1Char('/'));
        data::FormatSettings::setLongTimeFormat(QStringLiteral("hh:mm:ss"));
    }
};

// With the time left at midnight, toString is expected to give the date alone, without 00:00:00.
Variant date(int y, int m, int d, int h = 0, int mi = 0, int s = 0)
{
    return Variant::fromDateTime(QDateTime(QDate(y, m, d), QTime(h, mi, s)));
}

} // namespace

TEST_F(VariantTest, GeneralTextConversion)
{
    // Reals are expected with 15 significant digits, so a third stops after fifteen 3s. A decimal
    // is digits and scale, so decimal(150, 2) is 150 / 100 and reads 1.5 without the trailing
    // zero. The int64 case is -(2^53 + 1), which a detour through double would change in its last
    // digit.
    const struct
    {
        Variant value;
        const char *text;
    } cases[] = {
        {Variant(), ""},
        {Variant::null(), ""},
        {Variant(4), "4"},
        {Variant(20190101), "20190101"},
        {Variant(std::int64_t(-9007199254740993)), "-9007199254740993"},
        {Variant(0.1), "0.1"},
        {Variant(4.0), "4"},
        {Variant(-2.5e-7), "-2.5e-07"},
        {Variant(1.0 / 3.0), "0.333333333333333"},
        {Variant::decimal(150, 2), "1.5"},
        {Variant::decimal(100, 2), "1"},
        {Variant::decimal(-5, 1), "-0.5"},
        {Variant::decimal(1234567, 6), "1.234567"},
        {Variant::decimalFromText(QStringLiteral("-0.000")), "0"},
        {Variant(true), "True"},
        {Variant(false), "False"},
        {Variant(QStringLiteral("华宝添益")), "华宝添益"},
        {date(2019, 1, 1), "2019/1/1"},
        {date(2019, 1, 1, 10, 20, 30), "2019/1/1 10:20:30"},
        {Variant::oleDate(0), "1899/12/30"},
        {Variant::oleDate(-1.25), "1899/12/29 06:00:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.value.toString(), QString::fromUtf8(c.text)) << c.text;
}

TEST_F(VariantTest, DateTextFollowsTheProcessWideSettings)
{
    // The '/' in the pattern from SetUp stands for the current separator, so yyyy/M/d now gives
    // 2019-3-7.
    data::FormatSettings::setDateSeparator(QLatin1Char('-'));
    EXPECT_EQ(date(2019, 3, 7).toString(), QStringLiteral("2019-3-7"));
    // Dots are literal text in the pattern, so the separator, still '-' here, has no effect on it.
    data::FormatSettings::setShortDateFormat(QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(date(2019, 3, 7).toString(), QStringLiteral("07.03.2019"));
    // Parsing follows the same pattern. Read month first, this text would be 3 July instead of 7
    // March.
    EXPECT_DOUBLE_EQ(Variant(QStringLiteral("07.03.2019")).toOleDate(), date(2019, 3, 7).toOleDate());
}

TEST_F(VariantTest, IntegerConversions)
{
    // Blanks around the number and a leading sign are accepted, while a blank inside, as in "1 2"
    // below, is refused.
    EXPECT_EQ(Variant(QStringLiteral(" 42 ")).toInt64(), 42);
    EXPECT_EQ(Variant(QStringLiteral("-7")).toInt64(), -7);
    EXPECT_EQ(Variant(QStringLiteral("+3")).toInt(), 3);
    // An empty Variant counts as 0, whereas null throws, as checked further down.
    EXPECT_EQ(Variant().toInt64(), 0);
    EXPECT_EQ(Variant(true).toInt64(), 1);
    // Half to even, as the original platform rounds.
    EXPECT_EQ(Variant(2.5).toInt64(), 2);
    EXPECT_EQ(Variant(3.5).toInt64(), 4);
    EXPECT_EQ(Variant(-2.5).toInt64(), -2);
    EXPECT_EQ(Variant::decimal(25, 1).toInt64(), 2);
    EXPECT_EQ(Variant::decimal(35, 1).toInt64(), 4);
    EXPECT_EQ(Variant::decimal(-36, 1).toInt64(), -4);

    // Text has to be a plain integer: even a zero fraction is refused, and the long run of nines
    // lies beyond the int64 maximum of about 9.22e18.
    for (const char *bad : {"4.0", "abc", "", "1 2", "-", "99999999999999999999"}) {
        EXPECT_THROW(Variant(QString::fromLatin1(bad)).toInt64(), DataError) << bad;
        // Starts true so that the check proves the call cleared it. With the flag passed, failure
        // is reported there and no exception may escape.
        bool ok = true;
        Variant(QString::fromLatin1(bad)).toInt64(&ok);
        EXPECT_FALSE(ok) << bad;
    }
    EXPECT_THROW(Variant::null().toInt64(), DataError);
    // 2^40 fits in 64 bits but not in an int. Its low 32 bits are all zero, so plain truncation
    // would quietly give 0.
    EXPECT_THROW(Variant(std::int64_t(1) << 40).toInt(), DataError);
    // The message has to quote the refused text. The loop above already asserts that "4.0" throws,
    // so this block looks at the wording alone.
    try {
        Variant(QStringLiteral("4.0")).toInt64();
    } catch (const DataError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("“4.0”")));
    }
}

TEST_F(VariantTest, FloatAndBooleanConversions)
{
    EXPECT_DOUBLE_EQ(Variant(QStringLiteral(" 4.5 ")).toDouble(), 4.5);
    EXPECT_DOUBLE_EQ(Variant(QStringLiteral("1e3")).toDouble(), 1000);
    EXPECT_DOUBLE_EQ(Variant::decimal(-1234, 3).toDouble(), -1.234);
    EXPECT_THROW(Variant(QStringLiteral("4,5")).toDouble(), DataError);
    EXPECT_THROW(Variant::null().toDouble(), DataError);
    EXPECT_TRUE(Variant(QStringLiteral("true")).toBool());
    EXPECT_FALSE(Variant(QStringLiteral("False")).toBool());
    EXPECT_TRUE(Variant(QStringLiteral("1")).toBool());
    EXPECT_THROW(Variant(QStringLiteral("yes")).toBool(), DataError);
    // Equality ignores the scale, so 12.3400 equals 1234 / 100, yet decimalScale still reports the
    // four digits that were written.
    EXPECT_EQ(Variant::decimalFromText(QStringLiteral("12.3400")), Variant::decimal(1234, 2));
    EXPECT_EQ(Variant::decimalFromText(QStringLiteral("12.3400")).decimalScale(), 4);
    EXPECT_THROW(Variant::decimalFromText(QStringLiteral("1.2.3")), DataError);
    EXPECT_THROW(Variant::decimal(1, 19), DataError);
}

TEST_F(VariantTest, OleDates)
{
    EXPECT_EQ(data::fromOleDate(0), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    EXPECT_DOUBLE_EQ(data::toOleDate(QDate(2019, 1, 1)), 43466);
    EXPECT_EQ(data::fromOleDate(43466.5), QDateTime(QDate(2019, 1, 1), QTime(12, 0)));
    // Before the base day the fraction still counts forward from midnight.
    EXPECT_EQ(data::fromOleDate(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    // -1.25 means day -1 plus a quarter of a day, which is 06:00 on the 29th. Read as an ordinary
    // negative number it would be 18:00 on the 28th.
    EXPECT_DOUBLE_EQ(data::toOleDate(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
    // One second before midnight on a leap day: the trip through a double must lose neither the
    // second nor the day.
    const QDateTime dt(QDate(2024, 2, 29), QTime(23, 59, 59));
    EXPECT_EQ(data::fromOleDate(data::toOleDate(dt)), dt);
    EXPECT_EQ(Variant(QStringLiteral("2019/1/2")).toDate(), QDate(2019, 1, 2));
    // The ISO form is accepted too, although the format set for the test is yyyy/M/d.
    EXPECT_EQ(Variant(QStringLiteral("2019-01-02T03:04:05")).toDateTime(),
              QDateTime(QDate(2019, 1, 2), QTime(3, 4, 5)));
    EXPECT_THROW(Variant(QStringLiteral("2019/13/2")).toOleDate(), DataError);
}

TEST_F(VariantTest, EqualityOrderAndHash)
{
    // Numbers compare by value across integer, double and decimal. Equal values must also hash
    // alike, or a hash container would miss a key stored as another kind.
    EXPECT_EQ(Variant(1), Variant(1.0));
    EXPECT_EQ(Variant(1), Variant::decimal(100, 2));
    EXPECT_EQ(Variant::decimal(150, 2), Variant::decimal(15, 1));
    EXPECT_EQ(Variant::decimal(150, 2).hash(), Variant::decimal(15, 1).hash());
    EXPECT_EQ(Variant(1).hash(), Variant(1.0).hash());
    EXPECT_EQ(Variant(std::int64_t(3)).hash(), Variant::decimal(3000, 3).hash());
    EXPECT_NE(Variant(QStringLiteral("a")), Variant(QStringLiteral("A")));
    EXPECT_TRUE(Variant(QStringLiteral("a")).equalsIgnoreCase(Variant(QStringLiteral("A"))));
    // Kinds are not converted for equality: the number 4 is not the text "4", and below a date is
    // not its day number 43466.
    EXPECT_NE(Variant(4), Variant(QStringLiteral("4")));
    EXPECT_EQ(Variant::null(), Variant::null());
    EXPECT_NE(Variant::null(), Variant());
    EXPECT_NE(date(2019, 1, 1), Variant(43466));

    // Null sorts before numbers, negative ones included.
    EXPECT_LT(Variant::compare(Variant::null(), Variant(-5)), 0);
    EXPECT_LT(Variant::compare(Variant(2), Variant::decimal(21, 1)), 0);
    EXPECT_EQ(Variant::compare(Variant(QStringLiteral("abc")), Variant(QStringLiteral("ABC"))), 0);
    // The false asks for a case-sensitive order, where 'a' (0x61) comes after 'A' (0x41).
    EXPECT_GT(Variant::compare(Variant(QStringLiteral("abc")), Variant(QStringLiteral("ABC")), false), 0);
}

// A text kept in its UTF-8 bytes behaves as the same text held as a QString, and hands the
// bytes on without a copy.
TEST_F(VariantTest, TextKeptInUtf8)
{
    // The Chinese characters make the two forms differ in length, 9 bytes in UTF-8 against 5
    // UTF-16 units, so equality and hash cannot rest on the raw storage.
    const QByteArray bytes = QStringLiteral("账套 42").toUtf8();
    const Variant utf8 = Variant::fromUtf8(bytes);
    const Variant wide(QStringLiteral("账套 42"));
    EXPECT_EQ(utf8.type(), data::VarType::Text);
    EXPECT_EQ(utf8.toString(), wide.toString());
    EXPECT_EQ(utf8, wide);
    EXPECT_EQ(utf8.hash(), wide.hash());
    EXPECT_EQ(Variant::compare(utf8, Variant(QStringLiteral("账套 41"))), 1);
    EXPECT_TRUE(Variant::fromUtf8("ABC").equalsIgnoreCase(Variant(QStringLiteral("abc"))));
    // Compares the two pointers, not the contents: the same address shows that the buffer is
    // shared.
    EXPECT_EQ(utf8.toUtf8().constData(), bytes.constData());
    EXPECT_EQ(wide.toUtf8(), bytes);
    EXPECT_EQ(Variant::fromUtf8(" 42 ").toInt(), 42);
    EXPECT_THROW(Variant::fromUtf8("x").toInt(), data::DataError);
    EXPECT_FALSE(Variant::fromUtf8(QByteArray()).isEmpty());   // a text, if an empty one
    EXPECT_EQ(Variant(5).toUtf8(), QByteArray("5"));
}

TEST_F(VariantTest, Arrays)
{
    // The second argument is the low bound, so the two elements sit at 1 and 2, and both 0 and 3
    // are out of range.
    Variant a = Variant::array({Variant(1), Variant(QStringLiteral("x"))}, 1);
    EXPECT_EQ(a.lowBound(), 1);
    EXPECT_EQ(a.highBound(), 2);
    EXPECT_EQ(a.at(2), Variant(QStringLiteral("x")));
    EXPECT_THROW(a.at(0), DataError);
    EXPECT_THROW(a.at(3), DataError);
    EXPECT_THROW(Variant(1).arraySize(), DataError);

    const Variant copy = a;
    a.setAt(1, Variant(7));
    EXPECT_EQ(copy.at(1), Variant(1));   // copies do not share writes
    EXPECT_EQ(a.at(1), Variant(7));

    // Elements compare by value, so 1 matches 1.0, but the low bound and the length count as well.
    EXPECT_EQ(Variant::array({Variant(1), Variant(2)}), Variant::array({Variant(1.0), Variant(2)}));
    EXPECT_NE(Variant::array({Variant(1), Variant(2)}, 0), Variant::array({Variant(1), Variant(2)}, 1));
    EXPECT_NE(Variant::array({Variant(1)}), Variant::array({Variant(1), Variant(2)}));
    EXPECT_THROW(a.toString(), DataError);
}
