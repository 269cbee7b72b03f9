/*
 * Checks the parts of the service library that work on texts and records alone, with no server or
 * transport. Parameter documents are written and read back, reply and session elements are parsed,
 * and a recordset is searched and read through its wrapper. Argument elements and rowsets are
 * turned into variants and recordsets, and failures are expected as nulls or empty results rather
 * than exceptions. The wrapper tests get a fresh recordset from settings() on every call, so none
 * sees another's cursor. The last test changes environment variables, which belong to the whole
 * process.
 */
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/gtestqt.h"

#include "zkfa/adodata.h"
#include "zkfa/bussinessmethod.h"
#include "zkfa/replyparser.h"
#include "zkfa/session.h"
#include "zkfa/xmloperator.h"

TEST(ZkfaXmlOperator, SetsAndReplacesRootAttributesWithEscaping)
{
    TXMLOperator doc;
    ASSERT_TRUE(doc.isValid());
    doc.SetElement(QString(), QStringLiteral("bh"), data::Variant(12));
    doc.SetElement(QString(), QStringLiteral("Verify"), data::Variant(1));
    doc.SetElement(QString(), QStringLiteral("bh"), data::Variant(13));     // replaces
    // bh keeps its first place although it was set last, so replacing edits the attribute where it
    // stands instead of removing it and adding it at the end.
    EXPECT_EQ(doc.XML(), QStringLiteral("<Params bh=\"13\" Verify=\"1\"/>"));

    struct Case { const char *value; const char *written; };
    // Tab and line feed have to be written as character references: an XML parser turns the raw
    // characters in an attribute value into spaces, and the read-back below would then differ. The
    // fourth value looks like the end of the element and a new one, yet must stay a single
    // attribute value.
    const Case cases[] = {
        {"a&b", "a&amp;b"},
        {"<x>", "&lt;x&gt;"},
        {"say \"hi\"", "say &quot;hi&quot;"},
        {"\"/><Evil a=\"", "&quot;/&gt;&lt;Evil a=&quot;"},
        {"红利", "红利"},
        {"a\tb\nc", "a&#9;b&#10;c"},
    };
    for (const Case &c : cases) {
        TXMLOperator one;
        // The literals are UTF-8 bytes; fromLatin1 would make three characters of each Chinese
        // one.
        one.SetElement(QString(), QStringLiteral("v"), data::Variant(QString::fromUtf8(c.value)));
        EXPECT_EQ(one.XML(), QStringLiteral("<Params v=\"%1\"/>").arg(QString::fromUtf8(c.written))) << c.value;
        // What was written reads back as it was given.
        TXMLOperator back(one.XML());
        EXPECT_EQ(back.GetElement(QString(), QStringLiteral("v")), data::Variant(QString::fromUtf8(c.value)));
    }
}

TEST(ZkfaXmlOperator, PathsNullsAndHostileNames)
{
    TXMLOperator doc(QStringLiteral("<Param/>"));
    // The path starts below the root, and both missing elements on it are created. The root keeps
    // the name Param that it was loaded with.
    doc.SetElement(QStringLiteral("Row/Item"), QStringLiteral("zqdm"), data::Variant(QStringLiteral("000001")));
    // A null is written as an empty attribute, not left out.
    doc.SetElement(QString(), QStringLiteral("d"), data::Variant::null());
    EXPECT_EQ(doc.XML(), QStringLiteral("<Param d=\"\"><Row><Item zqdm=\"000001\"/></Row></Param>"));
    EXPECT_EQ(doc.GetElement(QStringLiteral("Row/Item"), QStringLiteral("zqdm")), data::Variant(QStringLiteral("000001")));
    EXPECT_TRUE(doc.GetElement(QStringLiteral("Row/None"), QStringLiteral("zqdm")).isNull());

    // Taken after the valid edits, so that the comparison below shows that neither refused call
    // left an attribute or a half-built path behind.
    const QString before = doc.XML();
    doc.SetElement(QString(), QStringLiteral("a b=\"1\""), data::Variant(1));  // no XML name: refused
    doc.SetElement(QStringLiteral("x>y"), QStringLiteral("a"), data::Variant(1));
    EXPECT_EQ(doc.XML(), before);

    // A text that does not parse still leaves a usable, empty Params document. Only isValid()
    // tells that the input was lost.
    TXMLOperator broken(QStringLiteral("<Params"));
    EXPECT_FALSE(broken.isValid());
    EXPECT_EQ(broken.XML(), QStringLiteral("<Params/>"));
}

TEST(ZkfaWire, RepliesAreReadWithTheRowsetHandedOnAsItStands)
{
    // The > inside an attribute value is legal XML. A reader that ended a tag at the first > would
    // cut this rowset, or the Reply tag with error="a>b", at the wrong place.
    const QByteArray rowset = "<xml a=\"x>y\"><rs:data/></xml>";
    struct Case { QByteArray body; bool ok; int result; const char *error; QByteArray data; };
    // A negative result is still a well-formed reply. Nothing is returned when the result is
    // missing or no number, when the end tag is missing, or when the body is no Reply at all. Line
    // breaks around the rowset do not become part of the data.
    const Case cases[] = {
        {"<Reply result=\"0\" error=\"\"/>", true, 0, "", {}},
        {"<Reply result=\"-1\" error=\"证券代码&quot;x&quot;不存在 &gt; 0\"/>", true, -1, "证券代码\"x\"不存在 > 0", {}},
        {"<Reply result=\"3\" error=\"a>b\">" + rowset + "</Reply>", true, 3, "a>b", rowset},
        {"<Reply result=\"2\" error=\"\">\n" + rowset + "\n</Reply>\n", true, 2, "", rowset},
        {"<Reply error=\"\"/>", false, 0, "", {}},
        {"<Reply result=\"x\"/>", false, 0, "", {}},
        {"<Reply result=\"1\">unterminated", false, 0, "", {}},
        {"garbage", false, 0, "", {}},
        {"", false, 0, "", {}},
    };
    for (const Case &c : cases) {
        const auto reply = zkfa::wire::parseReply(c.body);
        // This must be an ASSERT, since the reply is dereferenced below when ok is true.
        ASSERT_EQ(reply.has_value(), c.ok) << c.body.constData();
        if (!c.ok)
            continue;
        EXPECT_EQ(reply->result, c.result);
        EXPECT_EQ(reply->error, QString::fromUtf8(c.error));
        EXPECT_EQ(reply->data, c.data);
    }
    const auto session = zkfa::wire::parseSession("<Session token=\"abc\" user=\"2\" name=\"李四\"/>");
    ASSERT_TRUE(session);
    EXPECT_EQ(session->token, QByteArray("abc"));
    EXPECT_EQ(session->user, 2);
    EXPECT_EQ(session->name, QStringLiteral("李四"));
    // A user without a token makes no session.
    EXPECT_FALSE(zkfa::wire::parseSession("<Session user=\"2\"/>"));
}

namespace {

// Three records in which l_bh is unique while l_ztbh repeats (1, 1, 2), so that one-field and
// two-field lookups differ. Decimals are given as unscaled digits with a scale: 1 at scale 6 is
// 0.000001, and the first rate is 123456789012.345678, more digits than a double can hold. The
// second vc_maker is null.
std::shared_ptr<data::Recordset> settings()
{
    auto rs = std::make_shared<data::Recordset>(std::vector<data::FieldDef>{
        {QStringLiteral("l_bh"), data::FieldType::Integer},
        {QStringLiteral("l_ztbh"), data::FieldType::Integer},
        {QStringLiteral("en_rate"), data::FieldType::Decimal, 18, 6},
        {QStringLiteral("vc_maker"), data::FieldType::Text}});
    rs->appendRow({data::Variant(1), data::Variant(1), data::Variant::decimal(123456789012345678LL, 6), data::Variant(QStringLiteral("1"))});
    rs->appendRow({data::Variant(2), data::Variant(1), data::Variant::decimal(1, 6), data::Variant::null()});
    rs->appendRow({data::Variant(3), data::Variant(2), data::Variant::decimal(-5, 6), data::Variant(QStringLiteral("2"))});
    return rs;
}

} // namespace

TEST(ZkfaAdoData, LocatesByTheIndexWithoutMovingTheSource)
{
    const auto source = settings();
    source->moveFirst();
    TpsADOData wrapper;
    // The index name differs in case from the field l_bh and must still match.
    wrapper.SetIndexFields(QStringLiteral("L_BH"));
    wrapper.SetRecordset(source->clone());

    EXPECT_TRUE(wrapper.Locate(data::Variant(3)));
    EXPECT_EQ(wrapper.FieldValue(QStringLiteral("vc_maker")), data::Variant(QStringLiteral("2")));
    EXPECT_TRUE(wrapper.Locate(data::Variant(2.0)));        // node IDs compare by value
    EXPECT_TRUE(wrapper.FieldValue(QStringLiteral("VC_MAKER")).isNull());
    EXPECT_FALSE(wrapper.Locate(data::Variant(9)));
    EXPECT_FALSE(wrapper.Locate(data::Variant::null()));
    EXPECT_EQ(source->absolutePosition(), 1);              // the grid's record stays

    // For two fields the key is an array in the order of the fields. {2, 3} is the third record;
    // {1, 3} fails although each value occurs, because no single record has both.
    wrapper.SetIndexFields(QStringLiteral("l_ztbh;l_bh"));
    EXPECT_TRUE(wrapper.Locate(data::Variant::array({data::Variant(2), data::Variant(3)})));
    EXPECT_FALSE(wrapper.Locate(data::Variant::array({data::Variant(1), data::Variant(3)})));
    EXPECT_FALSE(wrapper.Locate(data::Variant(1)));         // one value for two fields
    // An index field that the recordset lacks makes the lookup fail instead of throwing.
    wrapper.SetIndexFields(QStringLiteral("no_such_field"));
    EXPECT_FALSE(wrapper.Locate(data::Variant(1)));
}

TEST(ZkfaAdoData, FieldValuesAreExactAndNeverThrow)
{
    const auto rs = settings();
    rs->moveFirst();
    const data::Variant rate = TpsADOData::GetFieldValue(*rs, QStringLiteral("en_rate"));
    EXPECT_EQ(rate.type(), data::VarType::Decimal);
    // Comparing the unscaled digits shows that the value did not pass through a double, which
    // would round the last of the 18 digits.
    EXPECT_EQ(rate.decimalUnscaled(), 123456789012345678LL);
    EXPECT_EQ(rate.decimalScale(), 6);
    EXPECT_TRUE(TpsADOData::GetFieldValue(*rs, QStringLiteral("missing")).isNull());
    EXPECT_TRUE(TpsADOData::GetFieldValue(*rs, 99).isNull());
    rs->moveLast();
    rs->moveNext();
    ASSERT_TRUE(rs->eof());
    // Past the last record even a valid column reads as null.
    EXPECT_TRUE(TpsADOData::GetFieldValue(*rs, 0).isNull());
}

TEST(ZkfaAdoData, ArgumentListElementsBecomeVariants)
{
    EXPECT_TRUE(GetVarValue(TVarRec{}).isEmpty());
    EXPECT_EQ(GetVarValue(TVarRec{42}), data::Variant(42));
    // 2^40 does not fit in 32 bits, so a conversion through int would lose it.
    EXPECT_EQ(GetVarValue(TVarRec{std::int64_t(1) << 40}), data::Variant(std::int64_t(1) << 40));
    EXPECT_EQ(GetVarValue(TVarRec{QStringLiteral("账套")}), data::Variant(QStringLiteral("账套")));
    // The type is compared here, so a bool that came out as an integer would be noticed.
    EXPECT_EQ(GetVarValue(TVarRec{true}).type(), data::VarType::Bool);
    EXPECT_EQ(GetVarValue(TVarRec{data::Variant::decimal(15, 1)}), data::Variant(1.5));
}

TEST(ZkfaXmlToRecordSet, NullOnEmptyOrBadData)
{
    EXPECT_EQ(XmlToRecordSet(QString()), nullptr);
    EXPECT_EQ(XmlToRecordSet(QStringLiteral("<xml><broken")), nullptr);
    EXPECT_EQ(XmlToRecordSet(data::Variant()), nullptr);
    EXPECT_EQ(XmlToRecordSet(data::Variant(5)), nullptr);
    EXPECT_EQ(XmlToRecordSet(data::Variant::fromUtf8(" \r\n\t")), nullptr);
    EXPECT_EQ(XmlToRecordSet(data::Variant::fromUtf8("<xml><broken")), nullptr);
}

// The rowset a business method answers stays in its bytes: both forms read the same rows.
TEST(ZkfaXmlToRecordSet, ReadsTheReplyBytesAsTheText)
{
    // White space stands before and after the root on purpose, and both forms have to accept it.
    // The schema declares a single string column, which is why value(0) is enough.
    const QByteArray rowset =
        "\n <xml xmlns:s=\"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882\" xmlns:dt=\"uuid:C2F41010-65B3-11d1-A29F-00AA00C14882\" "
        "xmlns:rs=\"urn:schemas-microsoft-com:rowset\" xmlns:z=\"#RowsetSchema\"><s:Schema id=\"RowsetSchema\">"
        "<s:ElementType name=\"row\"><s:AttributeType name=\"vc_zqjc\"><s:datatype dt:type=\"string\"/>"
        "</s:AttributeType></s:ElementType></s:Schema><rs:data><z:row vc_zqjc=\"华夏现金\"/></rs:data></xml>\n";
    const auto fromBytes = XmlToRecordSet(data::Variant::fromUtf8(rowset));
    const auto fromText = XmlToRecordSet(QString::fromUtf8(rowset));
    ASSERT_TRUE(fromBytes);
    ASSERT_TRUE(fromText);
    // Nothing moves the cursor first, so the recordset must come back standing on its first
    // record.
    EXPECT_EQ(fromBytes->value(0), data::Variant(QStringLiteral("华夏现金")));
    EXPECT_EQ(fromBytes->value(0), fromText->value(0));
}

TEST(ZkfaSession, HostConfigPathFollowsTheEnvironment)
{
    QTemporaryDir dir;
    const QByteArray saved = qgetenv("FUNDHOST_CONFIG");
    // The variable is taken as the whole path of the file; nothing here creates it.
    qputenv("FUNDHOST_CONFIG", "/srv/fund/host.conf");
    EXPECT_EQ(zkfa::hostConfigPath(), QStringLiteral("/srv/fund/host.conf"));
    // With this variable gone the path is built from XDG_CONFIG_HOME instead.
    qunsetenv("FUNDHOST_CONFIG");
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    EXPECT_EQ(zkfa::hostConfigPath(), dir.path() + QStringLiteral("/fundhost/fundhost.conf"));
    qputenv("XDG_CONFIG_HOME", xdg);
    if (!saved.isEmpty())
        qputenv("FUNDHOST_CONFIG", saved);
}
