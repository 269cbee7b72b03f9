/*
 * Checks the conversion between a recordset and ADO's XML rowset form in both directions. The
 * writer is compared with literal text and through round trips; the reader is given documents in
 * ADO's own spelling, malformed input and unusual row forms. Most inputs are assembled by
 * document(), so a case states just its fields and rows. A failed read returns null and puts a
 * message in the error string, and the tests look at both. The last test compares the two ways of
 * reading rows with each other.
 */
#include <gtest/gtest.h>

#include "data/adoxml.h"
#include "data/dataerror.h"
#include "fixtures.h"

using data::AdoXml;
using data::FieldDef;
using data::FieldType;
using data::Recordset;
using data::Variant;

namespace {

// Records a failure but still returns the pointer, possibly null: a gtest ASSERT cannot be used in
// a function that returns a value. A successful read must also leave the error text empty.
std::unique_ptr<Recordset> readOk(const QByteArray &xml)
{
    QString error;
    auto rs = AdoXml::read(xml, &error);
    EXPECT_TRUE(rs) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    return rs;
}

// Wraps field declarations and rows in a fixed envelope. The data element is written as an open
// and a close tag even when there are no rows, and a later test replaces exactly that text.
QByteArray document(const QByteArray &attributes, const QByteArray &rows)
{
    return "<xml xmlns:s=\"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882\" "
           "xmlns:dt=\"uuid:C2F41010-65B3-11d1-A29F-00AA00C14882\" "
           "xmlns:rs=\"urn:schemas-microsoft-com:rowset\" xmlns:z=\"#RowsetSchema\">"
           "<s:Schema id=\"RowsetSchema\"><s:ElementType name=\"row\" content=\"eltOnly\">"
        + attributes + "<s:extends type=\"rs:rowbase\"/></s:ElementType></s:Schema><rs:data>" + rows
        + "</rs:data></xml>";
}

// One 32-bit integer field, enough for cases that are about the rows or the envelope.
const QByteArray kIntField = "<s:AttributeType name=\"l_bh\" rs:number=\"1\"><s:datatype dt:type=\"int\" "
                             "dt:maxLength=\"4\"/></s:AttributeType>";

} // namespace

TEST(AdoXml, WritesTheAdoLayout)
{
    auto rs = fixtures::settings();
    const QByteArray xml = AdoXml::write(*rs);
    // These checks compare literal text, so a changed attribute order, prefix or quote style fails
    // here even where a reader would accept it.
    EXPECT_TRUE(xml.startsWith(
        "<xml xmlns:s=\"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882\" "
        "xmlns:dt=\"uuid:C2F41010-65B3-11d1-A29F-00AA00C14882\" xmlns:rs=\"urn:schemas-microsoft-com:rowset\" "
        "xmlns:z=\"#RowsetSchema\">"));
    EXPECT_TRUE(xml.contains("<s:Schema id=\"RowsetSchema\">"));
    EXPECT_TRUE(xml.contains("<s:ElementType name=\"row\" content=\"eltOnly\" rs:updatable=\"true\">"));
    EXPECT_TRUE(xml.contains("<s:AttributeType name=\"l_bh\" rs:number=\"1\""));
    // The precision of 10 and the maybenull of false come from the definition of l_bh in the
    // fixture.
    EXPECT_TRUE(xml.contains("<s:datatype dt:type=\"int\" dt:maxLength=\"4\" rs:precision=\"10\" "
                             "rs:fixedlength=\"true\" rs:maybenull=\"false\"/>"));
    EXPECT_TRUE(xml.contains("dt:type=\"number\" rs:dbtype=\"numeric\""));
    EXPECT_TRUE(xml.contains("rs:scale=\"4\""));
    EXPECT_TRUE(xml.contains("<s:extends type=\"rs:rowbase\"/>"));
    // The rate is stored as 15000 with scale 4 and is written as 1.5, without trailing zeros. The
    // date has no time part and the boolean is spelled True.
    EXPECT_TRUE(xml.contains("<z:row l_bh=\"1\" vc_zqdm=\"511990\" vc_zqjc=\"华宝添益\" l_xgbz=\"0\" "
                             "d_date=\"2019-01-01\" n_rate=\"1.5\" b_flag=\"True\"/>"));
    // Null is an absent attribute.
    EXPECT_TRUE(xml.contains("<z:row l_bh=\"4\" vc_zqdm=\"abc60\" vc_zqjc=\"abc\" l_xgbz=\"0\"/>"));
    EXPECT_TRUE(xml.trimmed().endsWith("</rs:data>\n</xml>"));
}

TEST(AdoXml, WritesTheCurrentViewInOrder)
{
    auto rs = fixtures::settings();
    rs->setFilter(QStringLiteral("l_xgbz > 0"));
    // The filter keeps rows 2, 3 and 5, whose l_xgbz is 1, 2 and 3. The descending sort then gives
    // 5, 3, 2, and the rows left out must not be written.
    rs->setSort(QStringLiteral("l_bh DESC"));
    auto back = readOk(AdoXml::write(*rs));
    EXPECT_EQ(fixtures::keys(*back), (std::vector<int>{5, 3, 2}));
}

TEST(AdoXml, RoundTripKeepsTypesAndValues)
{
    // Covers each field type used in these tests, together with names that cannot serve as XML
    // attribute names as they stand. "my field" has index 8, which is where the name c8 of the
    // next field gets in the way.
    std::vector<FieldDef> fields = {
        {QStringLiteral("l_bh"), FieldType::Integer, 10, 0, 0, false, false},
        {QStringLiteral("l_big"), FieldType::BigInt},
        {QStringLiteral("n_fine"), FieldType::Decimal, 24, 8},
        {QStringLiteral("f_rate"), FieldType::Float},
        {QStringLiteral("vc_text"), FieldType::Text, 0, 0, 100},
        {QStringLiteral("d_date"), FieldType::Date},
        {QStringLiteral("d_sjc"), FieldType::DateTime},
        {QStringLiteral("b_ok"), FieldType::Boolean},
        {QStringLiteral("my field"), FieldType::Text},              // needs rs:name
        {QStringLiteral("c8"), FieldType::Integer},                  // collides with a generated name
        {QStringLiteral("l_hidden"), FieldType::Integer, 0, 0, 0, true, true},
        {QStringLiteral("v_cell"), FieldType::Variant},
    };
    Recordset rs(fields);
    // An XML parser turns raw tabs and line breaks in an attribute into blanks, and XML 1.0 does
    // not allow U+0001 at all. The writer therefore has to encode these characters in a form that
    // its own reader restores.
    const QString text = QStringLiteral("华宝 \"添益\" & <债> 'x'\n\ttab\r\x01");
    // The big integer lies far beyond 2^53, so a detour through double would change it. The
    // decimal is -1234.56789012 and needs its full scale of 8, and the DateTime carries 250
    // milliseconds that must survive.
    rs.appendRow({1, std::int64_t(-9000000000000000001), Variant::decimal(-123456789012, 8), 0.1, text,
                  Variant::fromDate(QDate(2019, 1, 1)),
                  Variant::fromDateTime(QDateTime(QDate(2019, 1, 1), QTime(10, 20, 30, 250))), true,
                  QStringLiteral("blank name"), 8, 9, Variant(QStringLiteral("cell"))});
    // A time on a date field survives too.
    rs.appendRow({2, Variant::null(), Variant::null(), Variant::null(), QString(), Variant::oleDate(43466.25),
                  Variant::oleDate(0), false});

    QString error;
    auto back = AdoXml::read(AdoXml::write(rs), &error);
    ASSERT_TRUE(back) << error.toStdString();
    ASSERT_EQ(back->fieldCount(), int(fields.size()));
    // Compares the field names as they were given, so a name replaced in the XML has to be
    // restored on reading.
    for (int i = 0; i < back->fieldCount(); ++i) {
        EXPECT_EQ(back->field(i).name, fields[std::size_t(i)].name);
        EXPECT_EQ(back->field(i).type, fields[std::size_t(i)].type) << i;
    }
    EXPECT_EQ(back->field(2).scale, 8);
    EXPECT_EQ(back->field(2).precision, 24);
    EXPECT_EQ(back->field(4).size, 100);
    EXPECT_FALSE(back->field(0).maybeNull);
    EXPECT_TRUE(back->field(1).maybeNull);
    EXPECT_TRUE(back->field(10).hidden);
    ASSERT_EQ(back->recordCount(), 2);
    // Both sides are read by position, so Nulls and left-out values are compared as well as the
    // filled ones.
    for (int row = 1; row <= 2; ++row)
        for (int f = 0; f < back->fieldCount(); ++f)
            EXPECT_EQ(back->valueAt(row, f), rs.valueAt(row, f)) << "row " << row << " field " << f;
    EXPECT_EQ(back->valueAt(1, 2).decimalScale(), 8);
    EXPECT_EQ(back->valueAt(1, 4).toString(), text);
    EXPECT_TRUE(back->valueAt(2, 2).isNull());
    EXPECT_FALSE(back->valueAt(2, 4).isNull());   // an empty text is not Null
    // The reader has to leave the cursor on the first row, because value() reads from the current
    // row and callers use it straight after reading.
    EXPECT_EQ(back->absolutePosition(), 1);
}

TEST(AdoXml, ReadsWhatAdoWrites)
{
    // Single quotes, an escaped field name, a currency field, types ADO uses, and an
    // attribute that is no field.
    const QByteArray xml =
        "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\n"
        "\txmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>\n"
        "<s:Schema id='RowsetSchema'>\n"
        "\t<s:ElementType name='row' content='eltOnly' rs:CommandTimeout='30'>\n"
        "\t\t<s:AttributeType name='c0' rs:name='Order Date' rs:number='2' rs:nullable='true'>\n"
        "\t\t\t<s:datatype dt:type='dateTime' rs:dbtype='timestamp' dt:maxLength='16'/>\n"
        "\t\t</s:AttributeType>\n"
        "\t\t<s:AttributeType name='id' rs:number='1'>\n"
        "\t\t\t<s:datatype dt:type='i2' dt:maxLength='2' rs:maybenull='false'/>\n"
        "\t\t</s:AttributeType>\n"
        "\t\t<s:AttributeType name='price' rs:number='3' rs:nullable='true'>\n"
        "\t\t\t<s:datatype dt:type='number' rs:dbtype='currency' dt:maxLength='8'/>\n"
        "\t\t</s:AttributeType>\n"
        "\t\t<s:AttributeType name='memo' rs:number='4' rs:nullable='true'>\n"
        "\t\t\t<s:datatype dt:type='string' dt:maxLength='2147483647' rs:long='true'/>\n"
        "\t\t</s:AttributeType>\n"
        "\t\t<s:AttributeType name='ok' rs:number='5' dt:type='boolean'/>\n"
        "\t\t<s:extends type='rs:rowbase'/>\n"
        "\t</s:ElementType>\n"
        "</s:Schema>\n"
        "<rs:data>\n"
        "\t<z:row id='7' c0='2019-01-01T10:20:30' price='12.3456' memo='line1&#xA;line2' ok='false' rs:forcenull='x'/>\n"
        "\t<rs:insert><z:row id='8'/></rs:insert>\n"
        "</rs:data>\n"
        "</xml>";
    auto rs = readOk(xml);
    // Stops here on a null result, since the lines below dereference it.
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->fieldCount(), 5);
    EXPECT_EQ(rs->field(0).name, QStringLiteral("id"));   // rs:number orders the fields
    // The two-byte type i2 is widened to the ordinary integer type.
    EXPECT_EQ(rs->field(0).type, FieldType::Integer);
    EXPECT_FALSE(rs->field(0).maybeNull);
    EXPECT_EQ(rs->field(1).name, QStringLiteral("Order Date"));
    // The document gives no rs:scale for this field; the scale of 4 follows from the currency
    // type.
    EXPECT_EQ(rs->field(2).scale, 4);
    // This is the largest length accepted. One more, 2147483648, is among the refused inputs of
    // the error test.
    EXPECT_EQ(rs->field(3).size, 2147483647);
    EXPECT_EQ(rs->field(4).type, FieldType::Boolean);
    // The row inside rs:insert counts like the one directly under rs:data.
    EXPECT_EQ(rs->recordCount(), 2);
    // The field is called "Order Date"; the lookup by name ignores case.
    EXPECT_EQ(rs->value(QStringLiteral("order date")).toDateTime(),
              QDateTime(QDate(2019, 1, 1), QTime(10, 20, 30)));
    // 12.3456 at scale 4 is the unscaled number 123456.
    EXPECT_EQ(rs->value(2), Variant::decimal(123456, 4));
    // The character reference &#xA; stays a line break, while a raw line break in an attribute
    // would be read as a blank.
    EXPECT_EQ(rs->value(3), Variant(QStringLiteral("line1\nline2")));
    EXPECT_EQ(rs->value(4), Variant(false));
    rs->moveNext();
    EXPECT_EQ(rs->value(0), Variant(8));
    // The second row has just an id, so its missing attributes read as Null.
    EXPECT_TRUE(rs->value(1).isNull());
}

TEST(AdoXml, EmptyDataAndMissingRowsElement)
{
    auto rs = readOk(document(kIntField, ""));
    ASSERT_TRUE(rs);
    // No rows is a valid result and not an error: the recordset exists, knows its fields and
    // stands at its end.
    EXPECT_EQ(rs->recordCount(), 0);
    EXPECT_TRUE(rs->eof());
}

TEST(AdoXml, MalformedOrHostileInputGivesAClearError)
{
    // Each entity holds ten of the one before, from lol1 with ten copies up to lol9 with 10^9. The
    // expected error names the DOCTYPE, so the refusal concerns the declaration and not the size
    // of the expanded text.
    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE xml [<!ENTITY lol \"lol\">";
    laughs += "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">";
    for (int i = 2; i < 10; ++i)
        laughs += "<!ENTITY lol" + QByteArray::number(i) + " \"" + QByteArray("&lol").append(QByteArray::number(i - 1)).append(";").repeated(10) + "\">";
    laughs += "]>" + document(kIntField, "<z:row l_bh=\"&lol9;\"/>").mid(0);
    // Each case breaks one thing. Some numbers are chosen for their edges: 4294967296 is 2^32,
    // whose low 32 bits are zero, so a plain cut to 32 bits would pass as 0. 2019-02-30 has the
    // right form but is no day of the calendar.
    const struct
    {
        const char *name;
        QByteArray xml;
        // Just a piece of the message is compared, so the wording around it may change. Where a
        // row is at fault, the piece can include the row number and the field name.
        const char *fragment;
    } cases[] = {
        {"empty", QByteArray(), "为空"},
        {"not XML", "hello", "XML 格式错误"},
        {"broken", document(kIntField, "<z:row l_bh=\"1\">"), "XML 格式错误"},
        {"unclosed attribute", document(kIntField, "<z:row l_bh=\"1/>"), "XML 格式错误"},
        {"other root", "<html/>", "根元素"},
        {"no schema", "<xml><rs:data/></xml>", "s:Schema"},
        {"wrong integer", document(kIntField, "<z:row l_bh=\"abc\"/>"), "第 1 行字段“l_bh”"},
        {"integer overflow", document(kIntField, "<z:row l_bh=\"4294967296\"/>"), "l_bh"},
        {"wrong date",
         document("<s:AttributeType name=\"d\"><s:datatype dt:type=\"date\"/></s:AttributeType>",
                  "<z:row d=\"2019-02-30\"/>"),
         "不是日期"},
        {"wrong boolean",
         document("<s:AttributeType name=\"b\"><s:datatype dt:type=\"boolean\"/></s:AttributeType>",
                  "<z:row b=\"maybe\"/>"),
         "不是布尔值"},
        {"decimal overflow",
         document("<s:AttributeType name=\"n\"><s:datatype dt:type=\"number\" rs:scale=\"4\"/></s:AttributeType>",
                  "<z:row n=\"99999999999999999999\"/>"),
         "数值"},
        {"scale out of range",
         document("<s:AttributeType name=\"n\"><s:datatype dt:type=\"number\" rs:scale=\"40\"/></s:AttributeType>", ""),
         "rs:scale"},
        {"2 GB length claim",
         document("<s:AttributeType name=\"t\"><s:datatype dt:type=\"string\" dt:maxLength=\"2147483648\"/></s:AttributeType>",
                  "<z:row t=\"x\"/>"),
         "dt:maxLength"},
        {"huge length claim",
         document("<s:AttributeType name=\"t\"><s:datatype dt:type=\"string\" dt:maxLength=\"99999999999999999999999\"/></s:AttributeType>", ""),
         "dt:maxLength"},
        {"unknown type",
         document("<s:AttributeType name=\"t\"><s:datatype dt:type=\"bin.hex\"/></s:AttributeType>", ""),
         "bin.hex"},
        {"billion laughs", laughs, "DOCTYPE"},
    };
    for (const auto &c : cases) {
        QString error;
        const auto rs = AdoXml::read(c.xml, &error);
        EXPECT_FALSE(rs) << c.name;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.fragment))) << c.name << ": " << error.toStdString();
    }
    // Without an error text to fill the result is still null.
    EXPECT_FALSE(AdoXml::read(QByteArray("<xml")));
    // A zero size reads nothing; a 2 GB size claim is refused before anything is read or
    // allocated for it (the buffer here is far shorter, so touching it would fault).
    EXPECT_FALSE(AdoXml::read("<xml/>", 0));
    // The size passed below is 2^31, one more than a signed 32-bit length can hold.
    QString error;
    EXPECT_FALSE(AdoXml::read("<xml/>", std::size_t(2147483648u), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("超过上限"))) << error.toStdString();
}

TEST(AdoXml, BadUtf8BecomesReplacementCharacters)
{
    const QByteArray field = "<s:AttributeType name=\"t\"><s:datatype dt:type=\"string\"/></s:AttributeType>";
    // 0xFF is not allowed anywhere in UTF-8, and 0xC3 announces a second byte that does not
    // follow. Each becomes one replacement character, and the quote after 0xC3 must still close
    // the attribute and not be swallowed as its second byte.
    auto rs = readOk(document(field, "<z:row t=\"a\xFF\xC3\"/>"));
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->value(0).toString(), QStringLiteral("a\uFFFD\uFFFD"));
}

// Rows in the form the server writes are read from the text itself, anything else through a
// tree of the document. Each case is read as it stands and once more with a comment after the
// root, which only the tree reading takes: both give the same rows, or the same error.
TEST(AdoXml, EveryFormOfRowsReadsAsTheTreeReadsIt)
{
    // Eight fields of different types, so that each conversion from text is exercised on both ways
    // of reading.
    const QByteArray fields =
        "<s:AttributeType name=\"i\" rs:number=\"1\"><s:datatype dt:type=\"int\"/></s:AttributeType>"
        "<s:AttributeType name=\"t\" rs:number=\"2\"><s:datatype dt:type=\"string\"/></s:AttributeType>"
        "<s:AttributeType name=\"d\" rs:number=\"3\"><s:datatype dt:type=\"dateTime\"/></s:AttributeType>"
        "<s:AttributeType name=\"n\" rs:number=\"4\"><s:datatype dt:type=\"number\" rs:scale=\"2\"/></s:AttributeType>"
        "<s:AttributeType name=\"b\" rs:number=\"5\"><s:datatype dt:type=\"boolean\"/></s:AttributeType>"
        "<s:AttributeType name=\"v\" rs:number=\"6\"><s:datatype rs:dbtype=\"variant\"/></s:AttributeType>"
        "<s:AttributeType name=\"f\" rs:number=\"7\"><s:datatype dt:type=\"float\"/></s:AttributeType>"
        "<s:AttributeType name=\"big\" rs:number=\"8\"><s:datatype dt:type=\"i8\"/></s:AttributeType>";
    // Rows whose number is divisible by 3 have a negative i and no t, so t reads as Null there.
    // The others carry both. The checks at the end of this test rely on that pattern.
    QByteArray many;
    for (int r = 0; r < 5000; ++r)
        many += r % 3 ? "<z:row i=\"" + QByteArray::number(r) + "\" t=\"行" + QByteArray::number(r) + "\"/>"
                      : "<z:row i=\"-" + QByteArray::number(r) + "\"/>";
    // The cases do not say whether a document is accepted. Some are broken on purpose, and the
    // test asks just that both ways of reading agree on the rows or on the error text.
    const struct
    {
        const char *name;
        QByteArray rows;
    } cases[] = {
        {"plain", "<z:row i=\"1\" t=\"中文\" d=\"2024-03-01T09:30:00\" n=\"12.5\" b=\"True\" v=\"x\" f=\"0.25\" big=\"9000000000\"/>"},
        {"single quotes and the other quote inside", "<z:row i='2' t='say \"hi\"'/><z:row t=\"it's\"/>"},
        {"entities", "<z:row t=\"a&amp;b&lt;c&gt;d&quot;e&apos;f&#20013;&#x4E2D;&#x1F600;\"/>"},
        {"unknown and broken entities", "<z:row t=\"&nbsp;\"/><z:row t=\"&#xZZ;&\"/>"},
        {"order, unknown attributes, forcenull", "<z:row t=\"x\" zz=\"1\" i=\"3\" rs:forcenull=\"t\"/>"},
        {"inserts", "<rs:insert><z:row i=\"4\"/><z:row i=\"5\"></z:row></rs:insert><rs:insert/><z:row i=\"6\"/>"},
        {"blanks", "\n\t<z:row\n i = \"7\"\tt\n=\n'x' />\r\n<z:row i=\"8\" ></z:row >\n"},
        {"blanks in values", "<z:row t=\"a\tb\nc\r\nd\re\"/>"},
        {"duplicate attribute", "<z:row i=\"1\" i=\"2\" t=\"a\" t=\"bb\"/>"},
        {"comment between rows", "<z:row i=\"1\"/><!-- <z:row i=\"2\"/> --><z:row i=\"3\"/>"},
        {"text between rows", "<z:row i=\"1\"/>text<z:row i=\"3\"/>"},
        {"other element", "<z:row i=\"1\"/><other><z:row i=\"2\"/></other><z:row i=\"3\"/>"},
        {"name that starts like a row", "<z:rowx i=\"1\"/><z:row i=\"2\"/>"},
        {"empty values", "<z:row i=\"1\" t=\"\" v=\"\"/>"},
        {"bad UTF-8", "<z:row t=\"a\xFF\xC3\xA9\xE4\xB8\"/>"},
        {"bad value", "<z:row i=\"1\"/><z:row i=\"x\"/>"},
        {"too large for int", "<z:row i=\"2147483648\"/>"},
        {"plus sign and leading zeros", "<z:row i=\"+007\" big=\"-0009\"/>"},
        {"no blank between attributes", "<z:row i=\"1\"t=\"x\"/>"},
        {"unquoted value", "<z:row i=1/>"},
        {"raw less-than in a value", "<z:row t=\"a<b\"/>"},
        {"unclosed row", "<z:row i=\"1\""},
        {"many rows over several blocks", many},
        {"no rows", ""},
    };
    // Writes the recordset back to XML, so fields and rows of two results compare as one byte
    // string. A failed read gives an empty array, which is why the error texts are compared as
    // well.
    auto readAll = [](const QByteArray &xml, QString *error) -> QByteArray {
        const auto rs = AdoXml::read(xml, error);
        return rs ? AdoXml::write(*rs) : QByteArray();
    };
    for (const auto &c : cases) {
        const QByteArray xml = document(fields, c.rows);
        QString plainError, treeError;
        const QByteArray plain = readAll(xml, &plainError);
        // A comment after the root is legal XML and adds nothing to the content, so it changes the
        // way of reading without changing the expected result.
        const QByteArray tree = readAll(xml + "<!-- after the root -->", &treeError);
        EXPECT_EQ(plain, tree) << c.name;
        EXPECT_EQ(plainError, treeError) << c.name;
    }
    // The data element written as empty, and a schema that names ":data" before it.
    for (const QByteArray &xml :
         {document(kIntField, "").replace("<rs:data></rs:data>", "<rs:data/>"),
          document("<!-- <rs:data> --><s:AttributeType name=\"l_bh\" rs:name=\"a:data b\"><s:datatype dt:type=\"int\"/>"
                   "</s:AttributeType>",
                   "<z:row l_bh=\"5\"/>")}) {
        // The second document has "<rs:data>" inside a comment and ":data" inside a field name. A
        // plain text search for the data element would stop too early at either one and miss the
        // row.
        QString plainError, treeError;
        EXPECT_EQ(readAll(xml, &plainError), readAll(xml + "<!---->", &treeError));
        // Unlike the cases above, these two documents must be read without an error.
        EXPECT_TRUE(plainError.isEmpty()) << plainError.toStdString();
        EXPECT_EQ(plainError, treeError);
    }
    // The rows in the text read as they were written, the Null texts among them too.
    const auto rs = readOk(document(fields, many));
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->recordCount(), 5000);
    // Row 4999 leaves a remainder of 1 when divided by 3 and so has a text. The row before it,
    // 4998, is divisible by 3 and must give Null, not the text of a neighbouring row.
    rs->moveLast();
    EXPECT_EQ(rs->value(0), Variant(4999));
    EXPECT_EQ(rs->value(1), Variant(QStringLiteral("行4999")));
    rs->movePrevious();
    EXPECT_TRUE(rs->value(1).isNull());
}
