// Which number formats make a cell's number a date or a duration: the built-in ids and custom codes.

#include <gtest/gtest.h>

#include "numberformat.h"

namespace {

using zkcommon::NumberShown;
constexpr bool N = false;   // shown as a number
constexpr bool D = true;    // as a date or time

TEST(NumberFormat, DatesByIdAndByCode)
{
    const struct
    {
        int id;
        const char *code;
        bool date;
    } cases[] = {
        {0, "", N},   {1, "", N},   {13, "", N},  {14, "", D},   {22, "", D},
        {23, "", N},  {27, "", D},  {36, "", D},  {37, "", N},  {44, "", N},
        {45, "", D},  {47, "", D},  {48, "", N},  {49, "", N},  {50, "", D},
        {58, "", D},  {59, "", N},  {164, "", N},
        {164, "yyyy-mm-dd", true},
        {164, "h:mm AM/PM", true},
        {164, "[$-409]mmmm d, yyyy", true},
        {164, "yyyy\"年\"m\"月\"d\"日\"", true},
        {164, "General", false},
        {164, "@", false},
        {164, "0.00E+00", false},
        {164, "#,##0;[Red]-#,##0", false},
        {164, "\"days\" 0", false},
        {164, "0\\d", false},
        {164, "_d0", false},
        {164, "*d0", false},
        {164, "[$€-2] #,##0.00", false},
        {164, "\"unterminated", false},
        {14, "0.00", false},   // the workbook's own code for an id wins
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.code);
        EXPECT_EQ(zkcommon::numberShownBy(c.id, QString::fromUtf8(c.code)), c.date ? NumberShown::Date : NumberShown::Number);
    }
}

// Elapsed time is a length of time: its days are kept, with no calendar's leap day.
TEST(NumberFormat, ElapsedTimeIsADuration)
{
    const struct
    {
        int id;
        const char *code;
        NumberShown shown;
    } cases[] = {
        {46, "", NumberShown::Duration},
        {164, "[h]:mm:ss", NumberShown::Duration},
        {164, "[ss]", NumberShown::Duration},
        {164, "[MM]:ss", NumberShown::Duration},
        {164, "[Red][h]:mm", NumberShown::Duration},
        {164, "h:mm;[h]", NumberShown::Date},        // the first section decides
        {164, "[hh]\"h\"", NumberShown::Duration},
        {164, "\"[h]\" 0", NumberShown::Number},
        {164, "[$-409]h:mm", NumberShown::Date},
        {46, "0.00", NumberShown::Number},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.code);
        EXPECT_EQ(zkcommon::numberShownBy(c.id, QString::fromUtf8(c.code)), c.shown);
    }
}

} // namespace
