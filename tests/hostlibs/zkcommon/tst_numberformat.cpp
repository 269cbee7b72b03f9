// Which number formats make a cell's number a date: the built-in ids and custom codes.

#include <gtest/gtest.h>

#include "numberformat.h"

namespace {

// isDateFormat is run over pairs of format id and code. With an empty code the id decides;
// otherwise the code does, so 14 is a date alone but not with "0.00".
TEST(NumberFormat, DatesByIdAndByCode)
{
    // The id rows sit on both sides of each range's edge: 13 is no date, 14 and 22 are, 23 is not.
    // In codes, date letters count only when they are not quoted or preceded by a backslash,
    // underscore or asterisk. Brackets count for elapsed time such as [h] or [ss], but not for
    // [Red], despite its d.
    const struct
    {
        int id;
        const char *code;
        bool date;
    } cases[] = {
        {0, "", false},   {1, "", false},   {13, "", false},  {14, "", true},   {22, "", true},
        {23, "", false},  {27, "", true},   {36, "", true},   {37, "", false},  {44, "", false},
        {45, "", true},   {47, "", true},   {48, "", false},  {49, "", false},  {50, "", true},
        {58, "", true},   {59, "", false},  {164, "", false},
        {164, "yyyy-mm-dd", true},
        {164, "h:mm AM/PM", true},
        {164, "[h]:mm:ss", true},
        {164, "[ss]", true},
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
        EXPECT_EQ(zkcommon::isDateFormat(c.id, QString::fromUtf8(c.code)), c.date);
    }
}

} // namespace
