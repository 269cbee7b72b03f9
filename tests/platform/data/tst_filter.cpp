/*
 * Checks the filter language of Recordset::setFilter: which rows a text selects, which texts are
 * refused and how large a text may grow. Most cases filter the six fixture rows and compare the
 * l_bh values left in view, read by keys() in view order. A new filter replaces the one before it
 * and is applied to the stored rows, so the tables can run on one recordset. A refused text throws
 * DataError and changes neither the filter nor the cursor.
 */
#include <gtest/gtest.h>

#include "data/dataerror.h"
#include "fixtures.h"

using fixtures::keys;

// Null matches only the comparisons with null: row 4 has no b_flag and is missing from both the
// true and the false case. Numbers are compared unrounded: 1.2345 in row 5 is greater than
// 1.23449, though that number rounded to the field's four places would equal it.
TEST(Filter, Cases)
{
    const struct
    {
        const char *filter;
        std::vector<int> expected;
    } cases[] = {
        {"l_bh = 3", {3}},
        {"l_bh <> 3", {1, 2, 4, 5, 6}},
        {"l_bh < 3", {1, 2}},
        {"l_bh > 4", {5, 6}},
        {"l_bh <= 2", {1, 2}},
        {"l_bh >= 5", {5, 6}},
        {"l_xgbz>0", {2, 3, 5}},
        {"l_xgbz=0", {1, 4, 6}},
        {"L_BH=1", {1}},                                 // field names without regard to case
        {"[vc_zqdm] = '600000'", {2}},
        {"vc_zqdm = 600000", {2}},                       // a number against a text field
        {"vc_zqdm like '%60%'", {2, 3, 4}},
        {"vc_zqdm like '*60*'", {2, 3, 4}},
        {"vc_zqdm like '60%'", {2}},
        {"vc_zqdm like '%60'", {4}},
        {"vc_zqdm LIKE 'ABC60'", {4}},                    // no wildcard: equality, any case
        {"vc_zqjc like 'abc%'", {3, 4, 5}},
        {"vc_zqjc = 'ABC'", {4, 5}},                      // texts compare without regard to case
        {"vc_zqjc = 'abc''s fund'", {3}},                 // '' inside a text
        {"vc_zqjc like '%华宝%'", {1}},
        {"vc_zqjc > 'abc'", {1, 2, 3, 6}},
        {"vc_zqdm = null", {5}},
        {"vc_zqdm <> NULL", {1, 2, 3, 4, 6}},
        {"d_date = #2019-01-01#", {1, 6}},
        {"d_date = #1/1/2019#", {1, 6}},
        {"d_date > #2019/06/30#", {3}},
        {"d_date < '2019-01-01'", {5}},
        {"n_rate = 1.5", {1, 6}},
        {"n_rate < 0", {2}},
        {"n_rate > 1.23449", {1, 5, 6}},
        {"n_rate = 1.23456", {}},
        {"b_flag = true", {1, 3, 6}},
        {"b_flag = False", {2, 5}},
        // AND binds tighter than OR; parentheses regroup.
        {"l_bh = 1 or l_bh = 2 and l_xgbz = 0", {1}},
        {"(l_bh = 1 or l_bh = 2) and l_xgbz = 1", {2}},
        {"l_xgbz = 0 and (vc_zqdm like '511%' or vc_zqjc = 'abc')", {1, 4, 6}},
        {"  ", {1, 2, 3, 4, 5, 6}},
    };
    auto rs = fixtures::settings();
    for (const auto &c : cases) {
        // The table holds UTF-8 bytes, and one pattern contains Chinese text, so the conversion
        // has to name the encoding.
        rs->setFilter(QString::fromUtf8(c.filter));
        EXPECT_EQ(keys(*rs), c.expected) << c.filter;
        EXPECT_EQ(rs->recordCount(), int(c.expected.size())) << c.filter;
    }
}

TEST(Filter, ErrorsLeaveTheViewAsItWas)
{
    // The texts fail for different reasons: some do not parse, others parse but name an unknown
    // field or give a value the field type cannot take. Null is accepted with = and <> but not
    // with an ordering operator.
    const char *bad[] = {
        "nosuch = 1",            // unknown field
        "l_bh =",                // no value
        "l_bh = 'x'",            // no number
        "vc_zqdm = 'open",       // unterminated text
        "vc_zqdm like '6%0'",    // wildcard inside
        "vc_zqdm like 60",       // pattern unquoted
        "(l_bh = 1",             // parenthesis
        "l_bh = 1 l_bh = 2",     // no AND/OR
        "d_date = #2019-13-01#", // no date
        "l_bh > null",
        "l_bh ! 1",
    };
    auto rs = fixtures::settings();
    rs->setFilter(QStringLiteral("l_xgbz = 0"));
    // Rests on position 3 of rows 1, 4 and 6. A successful setFilter goes to the first row, so a
    // cursor moved by a failed one would show. keys() leaves the cursor alone, or the last check
    // would not hold.
    rs->moveLast();
    for (const char *f : bad) {
        EXPECT_THROW(rs->setFilter(QString::fromUtf8(f)), data::DataError) << f;
        EXPECT_EQ(rs->filter(), QStringLiteral("l_xgbz = 0")) << f;
        EXPECT_EQ(keys(*rs), (std::vector<int>{1, 4, 6})) << f;
        EXPECT_EQ(rs->absolutePosition(), 3) << f;
    }
    // The message must quote the unknown name. The loop above has already shown that this text
    // throws.
    try {
        rs->setFilter(QStringLiteral("nosuch = 1"));
    } catch (const data::DataError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("“nosuch”"))) << e.message().toStdString();
    }
}

// Parentheses and conditions are bounded, so that a text typed into a search cannot exhaust
// the stack of the parser or of the matching; the error quotes the filter cut.
TEST(Filter, NestingAndLengthAreBounded)
{
    auto rs = fixtures::settings();
    // nested(2) gives "((l_bh = 3))", so depth is the number of open parentheses around the
    // condition.
    const auto nested = [](int depth) {
        return QString(depth, u'(') + QStringLiteral("l_bh = 3") + QString(depth, u')');
    };
    // 32 levels is the deepest nesting accepted; 33 fails below.
    rs->setFilter(nested(32));
    EXPECT_EQ(keys(*rs), (std::vector<int>{3}));
    QStringList terms;
    // 256 conditions is the most accepted. i % 7 gives 0 to 6: 0 matches no row and 1 to 6 match
    // the six rows.
    for (int i = 0; i < 256; ++i)
        terms << QStringLiteral("l_bh = %1").arg(i % 7);
    rs->setFilter(terms.join(QStringLiteral(" or ")));
    EXPECT_EQ(keys(*rs).size(), 6u);

    struct Case { QString filter; const char *problem; };
    // The third text is never closed, yet the error is about depth, so the limit is applied while
    // reading and before the missing parentheses are noticed. The last text has 512 conditions.
    const Case cases[] = {
        {nested(33), "括号嵌套超过 32 层"},
        {nested(10000), "括号嵌套超过 32 层"},
        {QString(100000, u'('), "括号嵌套超过 32 层"},
        {(terms + terms).join(QStringLiteral(" and ")), "条件超过 256 个"},
    };
    for (const Case &c : cases) {
        try {
            rs->setFilter(c.filter);
            ADD_FAILURE() << "accepted: " << c.filter.left(40).toStdString();
        } catch (const data::DataError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.problem))) << e.message().toStdString();
            // Holds even for the filter of 100000 characters, so the message cannot contain the
            // whole text.
            EXPECT_LT(e.message().size(), 120);
        }
    }
}

TEST(Filter, MovesToTheFirstRowAndEmptyTextRemovesIt)
{
    auto rs = fixtures::settings();
    // Starts on row 6, which the filter hides. The cursor must land on row 2, the first match.
    rs->moveLast();
    rs->setFilter(QStringLiteral("l_xgbz > 0"));
    EXPECT_EQ(rs->value(0).toInt(), 2);
    rs->setFilter(QStringLiteral("l_bh = 99"));
    // With no row in view, both ends are reported at once, as for an empty recordset.
    EXPECT_TRUE(rs->bof());
    EXPECT_TRUE(rs->eof());
    rs->setFilter(QString());
    EXPECT_EQ(rs->recordCount(), 6);
    EXPECT_EQ(rs->filter(), QString());
}

// A wildcard character in brackets is the character itself, wherever it stands.
TEST(Filter, BracketedWildcardsAreLiteral)
{
    // Built here because the names must contain %, * and brackets. Keys count from 1 in the order
    // of the list, so "[x]" is row 5.
    data::Recordset rs({{QStringLiteral("l_bh"), data::FieldType::Integer}, {QStringLiteral("vc_zqjc"), data::FieldType::Text}});
    int key = 0;
    for (const char *name : {"收益50%", "5000", "a*b", "ab", "[x]", "z"})
        rs.appendRow({++key, QString::fromUtf8(name)});
    // In '%50[%]%' the outer signs are wildcards and the bracketed one is a character, so "50%"
    // matches and "5000" does not. '[[]x]%' means a literal "[" followed by "x]". '[%]' has no
    // wildcard left and is an equality with "%", which no row meets.
    const struct
    {
        const char *filter;
        std::vector<int> expected;
    } cases[] = {
        {"vc_zqjc like '%50[%]%'", {1}},
        {"vc_zqjc like '%z[%]%'", {}},
        {"vc_zqjc like '%[*]%'", {3}},
        {"vc_zqjc like 'a[*]b'", {3}},
        {"vc_zqjc like '[[]x]%'", {5}},
        {"vc_zqjc like '[%]'", {}},
        {"vc_zqjc like '%'", {1, 2, 3, 4, 5, 6}},
    };
    for (const auto &c : cases) {
        rs.setFilter(QString::fromUtf8(c.filter));
        EXPECT_EQ(keys(rs), c.expected) << c.filter;
    }
}
