// Field checks and the uniqueness rule of the settings, without a database.
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include "data/adoxml.h"
#include "paramdoc.h"
#include "rowsets.h"
#include "settingrules.h"
#include "wirereply.h"

using namespace divrin::server;

namespace {

// Builds the attributes directly, without ParamDoc, so a test can hand over values in any form.
// QByteArray copies each text, so a pointer into a temporary string is good enough for the length
// of the call.
Attributes attrs(std::initializer_list<std::pair<const char *, const char *>> values)
{
    Attributes a;
    for (const auto &v : values)
        a.entries.emplace_back(QByteArray(v.first), QByteArray(v.second));
    return a;
}

// One row of the table below: the three fields as raw text, and a part of the expected message.
// Matching a part lets the rest of the wording change.
struct FieldCase
{
    const char *sfzt;
    const char *ztms;
    const char *ztrq;
    const char *errorPart;   // nullptr: accepted
};

class FieldForms : public testing::TestWithParam<FieldCase> {};

TEST_P(FieldForms, AcceptsOnlySoundCombinations)
{
    // Book and security are fixed to valid numbers, so the outcome depends on sfzt, ztms and ztrq
    // alone.
    const FieldCase c = GetParam();
    SettingFields f;
    const QString error =
        readSettingFields(attrs({{"ztbh", "1"}, {"zqnm", "10001"}, {"sfzt", c.sfzt}, {"ztms", c.ztms}, {"ztrq", c.ztrq}}), &f);
    if (!c.errorPart) {
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(f.sfzt, QString::fromUtf8(c.sfzt).toInt());
        // An empty text converts to 0, so this also checks that a mode left empty is read as 0.
        EXPECT_EQ(f.ztms, QString::fromUtf8(c.ztms).toInt());
        // In the accepted rows the date is either empty or eight digits, so the length tells
        // whether a valid date must come out.
        EXPECT_EQ(f.date.isValid(), QString::fromUtf8(c.ztrq).size() == 8);
    } else {
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.errorPart))) << error.toStdString();
    }
}

// 20240229 passes because 2024 is a leap year, while 20230229 fails. 18991230 counts as no date,
// and the day after it is an ordinary one. Cases are named by index, so a row put in the middle
// renames those behind it.
INSTANTIATE_TEST_SUITE_P(Table, FieldForms, testing::Values(
    FieldCase{"0", "", "", nullptr},
    FieldCase{"1", "1", "", nullptr},
    FieldCase{"1", "2", "20240229", nullptr},
    FieldCase{"2", "", "", "是否转投只能为0或1"},
    FieldCase{"", "", "", "是否转投只能为0或1"},
    FieldCase{" 1", "1", "", "是否转投只能为0或1"},
    FieldCase{"0", "1", "", "不转投时"},
    FieldCase{"0", "", "20240101", "不转投时"},
    FieldCase{"1", "", "", "转投模式只能为1或2"},
    FieldCase{"1", "3", "", "转投模式只能为1或2"},
    FieldCase{"1", "1", "20240101", "每日转投时"},
    FieldCase{"1", "2", "", "须填写转投日期"},
    FieldCase{"1", "2", "20230229", "转投日期"},
    FieldCase{"1", "2", "2024-01-01", "转投日期"},
    FieldCase{"1", "2", "2024011", "转投日期"},
    FieldCase{"1", "2", "18991230", "须填写转投日期"},   // an empty date picker
    FieldCase{"1", "2", "18991231", nullptr}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

TEST(FieldIds, BookAndSecurityMustBePlainNumbers)
{
    // An empty book number has a message of its own, compared whole here; the loop below looks
    // only for the field's name.
    SettingFields none;
    EXPECT_EQ(readSettingFields(attrs({{"ztbh", ""}, {"zqnm", "1"}, {"sfzt", "0"}}), &none),
              QStringLiteral("请选择账套（账套编号为空）"));
    // Signs, spaces, decimals and exponents are all refused, and so is the full-width digit at the
    // end, which Unicode counts as a digit.
    const char *const bad[] = {"", "abc", "1' OR '1'='1", "-1", "1.0", " 1", "1e3", "１"};
    for (const char *value : bad) {
        SettingFields f;
        const QString error = readSettingFields(attrs({{"ztbh", value}, {"zqnm", "1"}, {"sfzt", "0"}}), &f);
        EXPECT_TRUE(error.contains(QStringLiteral("账套编号"))) << value;
        // The book is valid this time, so the message must come from the security number and not
        // from the check before it.
        const QString zqnmError = readSettingFields(attrs({{"ztbh", "1"}, {"zqnm", value}, {"sfzt", "0"}}), &f);
        EXPECT_TRUE(zqnmError.contains(QStringLiteral("证券"))) << value;
    }
    SettingFields f;
    // Digits only, but larger than 2147483647, the largest 32-bit integer: it must be refused, not
    // cut down to some other book.
    EXPECT_FALSE(readSettingFields(attrs({{"ztbh", "99999999999"}, {"zqnm", "1"}, {"sfzt", "0"}}), &f).isEmpty());
}

TEST(SecurityRule, OnlyInterbankCompoundingFundsAndProducts)
{
    // The last three numbers decide. Kinds 4 and 11 pass with 3 and 1 behind them, and each
    // refused line below changes exactly one number of the first accepted one.
    EXPECT_TRUE(isAcceptedSecurity(Security{1, "a", "a", 4, 3, 1}));
    EXPECT_TRUE(isAcceptedSecurity(Security{1, "a", "a", 11, 3, 1}));
    EXPECT_FALSE(isAcceptedSecurity(Security{1, "a", "a", 4, 1, 1}));   // exchange market
    EXPECT_FALSE(isAcceptedSecurity(Security{1, "a", "a", 4, 3, 2}));   // not compounding
    EXPECT_FALSE(isAcceptedSecurity(Security{1, "a", "a", 2, 3, 1}));   // bond
}

// The defaults, book 1 and security 7, are the ones candidate() uses, so two settings meet in
// scope unless a test passes something else.
SettingVersion existing(std::int64_t bh, int sfzt, int ztms, QDate date, int ztbh = 1, std::int64_t zqnm = 7)
{
    SettingVersion v;
    v.bh = bh;
    v.ztbh = ztbh;
    v.zqnm = zqnm;
    v.sfzt = sfzt;
    v.ztms = ztms;
    v.date = date;
    return v;
}

SettingFields candidate(int sfzt, int ztms, QDate date)
{
    return SettingFields{1, 7, sfzt, ztms, date};
}

// One setting already stored, one to be added, and a part of the message expected when the two
// cannot stand together.
struct UniqueCase
{
    int existingSfzt, existingZtms, existingDay;   // day 0: no date
    int sfzt, ztms, day;
    const char *errorPart;                         // nullptr: no conflict
};

class Uniqueness : public testing::TestWithParam<UniqueCase> {};

TEST_P(Uniqueness, OneWithoutOrOneDailyOrDistinctDates)
{
    const UniqueCase c = GetParam();
    // Day 3 becomes 2024-01-03, which the message shows as 20240103; day 0 becomes a null date.
    const auto day = [](int d) { return d ? QDate(2024, 1, d) : QDate(); };
    // The code 000198 serves the message only; settings are compared by zqnm. No record number is
    // passed, so nothing is left out of the comparison.
    const QString error = uniquenessConflict(candidate(c.sfzt, c.ztms, day(c.day)), QStringLiteral("000198"),
                                             {existing(5, c.existingSfzt, c.existingZtms, day(c.existingDay))});
    if (!c.errorPart) {
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    } else {
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.errorPart))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("账套为1证券代码为000198"))) << error.toStdString();
    }
}

// A stored setting without reinvestment or with a daily one conflicts with every form of
// candidate. A dated one leaves room only for another date: with day 3 stored, day 3 is refused
// and day 4 accepted.
INSTANTIATE_TEST_SUITE_P(Table, Uniqueness, testing::Values(
    UniqueCase{0, 0, 0, 0, 0, 0, "不转投"},
    UniqueCase{0, 0, 0, 1, 1, 0, "不转投"},
    UniqueCase{0, 0, 0, 1, 2, 3, "不转投"},
    UniqueCase{1, 1, 0, 0, 0, 0, "按日转投"},
    UniqueCase{1, 1, 0, 1, 1, 0, "按日转投"},
    UniqueCase{1, 1, 0, 1, 2, 3, "按日转投"},
    UniqueCase{1, 2, 3, 0, 0, 0, "按日期转投"},
    UniqueCase{1, 2, 3, 1, 1, 0, "按日期转投"},
    UniqueCase{1, 2, 3, 1, 2, 3, "转投日期为20240103"},
    UniqueCase{1, 2, 3, 1, 2, 4, nullptr},
    UniqueCase{7, 0, 0, 0, 0, 0, nullptr}),   // an odd stored value never conflicts
    [](const auto &info) { return "case" + std::to_string(info.index); });

TEST(UniquenessScope, OtherBooksSecuritiesAndTheRecordItselfDoNotCount)
{
    const SettingFields none = candidate(0, 0, {});
    // The first two lines change the book and then the security; either difference alone takes the
    // stored setting out of the comparison.
    EXPECT_TRUE(uniquenessConflict(none, "x", {existing(5, 0, 0, {}, 2, 7)}).isEmpty());
    EXPECT_TRUE(uniquenessConflict(none, "x", {existing(5, 0, 0, {}, 1, 8)}).isEmpty());
    // The last argument is the number of the record being edited, which must not conflict with its
    // own stored version.
    EXPECT_TRUE(uniquenessConflict(none, "x", {existing(5, 0, 0, {})}, 5).isEmpty());
    // Leaving out record 5 does not end the search: record 6 holds the same setting and still
    // conflicts.
    EXPECT_FALSE(uniquenessConflict(none, "x", {existing(5, 0, 0, {}), existing(6, 0, 0, {})}, 5).isEmpty());
}

TEST(ParamText, BothFormsEmptyTextItemsAndBadInput)
{
    QString error;
    auto doc = ParamDoc::parse(R"(<Param Verify="1" ztbh="1,2" sclb="3"/>)", &error);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->root.text("ztbh"), "1,2");
    EXPECT_EQ(doc->root.text("verify"), "1");    // names match without regard to case

    doc = ParamDoc::parse(R"(<Params bh="5"/>)", &error);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->root.text("bh"), "5");

    // An empty text is a valid request without parameters, not a parse error.
    doc = ParamDoc::parse("", &error);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->root.entries.empty());

    doc = ParamDoc::parse(R"(<Param ><Item ztbh="1" a="&lt;&amp;"/><Item ztbh="2"/></Param>)", &error);
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->items.size(), 2u);
    // Entity references are already resolved in the stored value, so callers see the plain
    // characters.
    EXPECT_EQ(doc->items[0].text("a"), "<&");
    EXPECT_EQ(doc->items[1].text("ztbh"), "2");

    // No entity is ever declared or read: a document type declaration is refused.
    for (const char *text : {"<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><Param a=\"&e;\"/>",
                             "<!DOCTYPE x [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><Param a=\"&b;\"/>"}) {
        // Cleared before each parse, so a message left from the previous text cannot satisfy the
        // check.
        error.clear();
        EXPECT_FALSE(ParamDoc::parse(text, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("不接受文档类型声明"))) << error.toStdString();
    }

    const char *const bad[] = {"not xml", "<Param a=\"1\"", "<Other/>", "<Param><Item></Param>"};
    for (const char *text : bad) {
        error.clear();
        EXPECT_FALSE(ParamDoc::parse(text, &error)) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
}

TEST(ParamText, ErrorsNameTheProblemInChinese)
{
    // The text is a QByteArray and not a plain pointer because one case is put together at run
    // time.
    struct Case { QByteArray text; const char *problem; };
    // The last two cases follow from names being matched without regard to case: zqdm and ZQDM
    // would both answer the same lookup, so the second is refused instead of one silently winning.
    const Case cases[] = {
        {"not xml", "没有根元素"},
        {"<Param a=\"1\"", "标记未结束"},
        {"<Param a=1/>", "无法识别的标记"},
        {"<Param a=\"&#1;\"/>", "字符引用无效"},
        {"<Param a=\"&nbsp;\"/>", "未定义的实体"},
        {"<Param><Item></Param>", "开始标记与结束标记不匹配"},
        {"<Param><!-- x", "标记未结束"},
        {"<Param></Params>", "开始标记与结束标记不匹配"},
        {"<Other/>", "根元素应为Param或Params"},
        {"<" + QByteArray(5000, 'X') + "/>", "根元素应为Param或Params"},
        {"<Param zqdm=\"000001\" ZQDM=\"600000\"/>", "属性“ZQDM”重复"},
        {"<Param><Item ztbh=\"1\" Ztbh=\"3\"/></Param>", "属性“Ztbh”重复"},
    };
    for (const Case &c : cases) {
        QString error;
        EXPECT_FALSE(ParamDoc::parse(c.text, &error)) << c.text.left(40).toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.problem))) << c.text.left(40).toStdString() << ": " << error.toStdString();
        // No English from the XML library, and no echo of a long name.
        EXPECT_FALSE(error.contains(QStringLiteral("Error"), Qt::CaseInsensitive)) << error.toStdString();
        // The case with a name of 5000 characters is what puts this limit to the test.
        EXPECT_LT(error.size(), 80) << error.left(100).toStdString();
    }
}

// What a request may make the server build is bounded, and refused at the first element past
// the bound: items of an import, attributes of an element, elements and attributes in all,
// nesting.
TEST(ParamText, BoundsAreRefusedBeforeAnythingIsBuiltPastThem)
{
    const auto items = [](std::size_t n, const char *item) {
        QByteArray text = "<Param >";
        for (std::size_t i = 0; i < n; ++i)
            text += item;
        return text + "</Param>";
    };
    QString error;
    // Exactly kMaxItems items must still pass; the first case below has one more.
    auto doc = ParamDoc::parse(items(ParamDoc::kMaxItems, "<Item/>"), &error);
    ASSERT_TRUE(doc) << error.toStdString();
    EXPECT_EQ(doc->items.size(), ParamDoc::kMaxItems);

    // The loop runs up to and including the bound, which gives one attribute too many. The names
    // are numbered so that the duplicate check does not refuse the text first.
    QByteArray manyAttributes = "<Param";
    for (std::size_t i = 0; i <= ParamDoc::kMaxAttributes; ++i)
        manyAttributes += " a" + QByteArray::number(qulonglong(i)) + "=\"\"";
    // One level deeper than allowed, and never closed: the depth must be reported before the
    // parser reaches the missing end tags.
    QByteArray deep;
    for (int i = 0; i <= ParamDoc::kMaxDepth; ++i)
        deep += "<Param>";
    // Each round adds 34 nodes, two elements and 32 attributes, for every 32 of the bound, so the
    // total ends about 6% over. No single element has more than 32 attributes, so the bound on the
    // total is the one that answers.
    QByteArray manyNodes = "<Param>";
    for (std::size_t i = 0; i < ParamDoc::kMaxNodes / 32; ++i)
        manyNodes += "<X a=\"\" b=\"\" c=\"\" d=\"\" e=\"\" f=\"\" g=\"\" h=\"\" i=\"\" j=\"\" k=\"\" l=\"\" "
                     "m=\"\" n=\"\" o=\"\" p=\"\" q=\"\" r=\"\" s=\"\" t=\"\" u=\"\" v=\"\" w=\"\" x=\"\" y=\"\" z=\"\" "
                     "A=\"\" B=\"\" C=\"\" D=\"\" E=\"\" F=\"\"/><X/>";
    struct Case { QByteArray text; const char *problem; };
    const Case cases[] = {
        {items(ParamDoc::kMaxItems + 1, "<Item/>"), "一次最多导入65535条记录"},
        {items(8000000, "<Item/>"), "一次最多导入65535条记录"},   // 56 MB of empty items
        {manyAttributes + "/>", "32个以上的属性"},
        {deep, "嵌套超过16层"},
        {manyNodes + "</Param>", "元素和属性超过"},
    };
    for (const Case &c : cases) {
        error.clear();
        EXPECT_FALSE(ParamDoc::parse(c.text, &error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.problem))) << error.toStdString();
    }
}

TEST(ParamText, LongValuesAreCutWhereTheyAreQuoted)
{
    EXPECT_EQ(shownValue(QStringLiteral("abc")), "abc");
    // Exactly 32 characters are shown whole; anything longer is cut to 32 and gets an ellipsis.
    const QString exact(32, u'x');
    EXPECT_EQ(shownValue(exact), exact);
    EXPECT_EQ(shownValue(QString(1 << 20, u'9')), QString(32, u'9') + QStringLiteral("…"));
    SettingFields f;
    // Only the book number is given. Reading stops at this first bad field, so the missing ones do
    // not change the message.
    const QString error = readSettingFields(attrs({{"ztbh", std::string(100000, '7').c_str()}}), &f);
    EXPECT_TRUE(error.startsWith(QStringLiteral("账套编号“7777"))) << error.left(80).toStdString();
    EXPECT_LT(error.size(), 80);
}

} // namespace

// A list writes its rows straight into the rowset text: the same text, byte for byte, as the
// recordset of the same rows written whole. Nulls, empty and escaped texts, CJK, times with
// milliseconds, the largest numbers.
TEST(SettingRowset, StreamedRowsWriteAsTheRecordsetDoes)
{
    std::vector<SettingRow> rows(3);
    rows[0].v = {1, 0, 1, 10002, 1, 1, QDate(), QStringLiteral("1"), QStringLiteral("2"),
                 QDateTime(QDate(2024, 3, 1), QTime(9, 30)), 0};
    rows[0].zqdm = QStringLiteral("000330");
    rows[0].zqjc = QStringLiteral("汇添富现金宝");
    rows[0].zqlb = 4;
    rows[0].sclb = 3;
    // The largest 32-bit numbers, characters XML must escape, a null text and a time with 7
    // milliseconds. The next name adds a character outside the 16-bit range and a line break.
    rows[1].v = {2147483647, 2, 5, 2147483647, 1, 2, QDate(2024, 12, 31), QStringLiteral("a\"<&>\tb"), QString(),
                 QDateTime(QDate(1999, 1, 2), QTime(23, 59, 58, 7)), 42};
    rows[1].zqjc = QStringLiteral("\U0001F600 line\nbreak");
    // Null texts, no time stamp and an early date, so that the way missing values are written is
    // compared too.
    rows[2].v = {3, 3, 1, 1, 0, 0, QDate(1900, 1, 1), QString(), QString(), QDateTime(), 0};
    auto whole = newSettingRowset();
    data::AdoXmlWriter streamed(settingFields());
    // Each row goes to both writers in the same pass, so a difference in the texts can only come
    // from the writing. A column added to one of appendSetting and writeSetting but not to the
    // other shows up here.
    for (const SettingRow &row : rows) {
        appendSetting(*whole, row);
        writeSetting(streamed, row);
    }
    EXPECT_EQ(streamed.rows(), 3);
    const QByteArray text = streamed.finish();
    EXPECT_EQ(text.toStdString(), rowsetXml(*whole).toStdString());
    // Equal texts could both be wrong in the same way, so the result is also read back.
    const auto back = data::AdoXml::read(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->recordCount(), 3);
}

// The audit's JSON of a record, written by hand: the text as it stands in the audit table.
TEST(SettingRowset, AuditJsonOfARecord)
{
    SettingRecord record;
    // Covers the nulls: ztms 0 and the missing date must come out as null, and the 250
    // milliseconds are dropped from d_sjc.
    record.committed = SettingVersion{7, 0, 2, 10013, 0, 0, QDate(), QStringLiteral("张三"), QStringLiteral("a\"b\\c\n"),
                                      QDateTime(QDate(2024, 3, 1), QTime(9, 30, 5, 250)), 0};
    // A null vc_fhr is written as an empty text, not as null, and the year 999 is padded to four
    // digits.
    record.pending = SettingVersion{7, 2, 2, 10013, 1, 2, QDate(2024, 12, 31), QStringLiteral("1"), QString(),
                                    QDateTime(QDate(999, 1, 2), QTime(0, 0)), 3};
    EXPECT_EQ(auditJson(record).toStdString(),
              "{\"committed\":{\"l_xgbz\":0,\"l_ztbh\":2,\"l_zqnm\":10013,\"l_sfzt\":0,\"l_ztms\":null,\"d_date\":null,"
              "\"vc_maker\":\"张三\",\"vc_fhr\":\"a\\\"b\\\\c\\u000a\",\"d_sjc\":\"2024-03-01T09:30:05\"},"
              "\"pending\":{\"l_xgbz\":2,\"l_ztbh\":2,\"l_zqnm\":10013,\"l_sfzt\":1,\"l_ztms\":2,\"d_date\":\"2024-12-31\","
              "\"vc_maker\":\"1\",\"vc_fhr\":\"\",\"d_sjc\":\"0999-01-02T00:00:00\"}}");
    // A record with neither version gives an empty text, not an empty JSON object.
    EXPECT_TRUE(auditJson(SettingRecord{}).isEmpty());
}

// A reply's error text may quote what a client sent: a control character, which XML cannot
// carry even as a reference, must not make the reply unreadable for a strict reader.
TEST(ReplyText, ControlCharactersNeverReachTheWire)
{
    // Take care when editing this literal: a hex escape takes in every hex digit after it, so \x01
    // and \x1f must be followed by some other character, as they are here.
    const std::string xml = divrin::server::replyXml(-1, QStringLiteral("bad \x01 value \x1f, tab\tand <&\">"));
    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    ASSERT_TRUE(reader.readNextStartElement()) << xml;
    // Each control character becomes one U+FFFD. The tab is kept, which takes a character
    // reference in the XML, since a reader turns a raw tab in an attribute into a space.
    EXPECT_EQ(reader.attributes().value(QStringLiteral("error")).toString(),
              QStringLiteral("bad \uFFFD value \uFFFD, tab\tand <&\">"));
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
}

TEST(ReplyText, C1ControlsAndDirectionMarksAreShownAsReplacements)
{
    // XML 1.0 allows these characters, so the reader alone would not object; what counts is how
    // the text is displayed. 0x9B with 31m is a terminal colour sequence, and 0x202E reverses what
    // follows, so fdp.exe would look like exe.pdf.
    const QString text = QStringLiteral("代码“") + QChar(0x85) + QStringLiteral("a") + QChar(0x9B)
                         + QStringLiteral("31m") + QChar(0x202E) + QStringLiteral("fdp.exe") + QChar(0x2066)
                         + QStringLiteral("”不存在");
    const std::string xml = divrin::server::replyXml(-1, text);
    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    ASSERT_TRUE(reader.readNextStartElement()) << xml;
    // Each is replaced one for one and the text around it stays, so the message can still be read.
    EXPECT_EQ(reader.attributes().value(QStringLiteral("error")).toString(),
              QStringLiteral("代码“\uFFFDa\uFFFD31m\uFFFDfdp.exe\uFFFD”不存在"));
}
