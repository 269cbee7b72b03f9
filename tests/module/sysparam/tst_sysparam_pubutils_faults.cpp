// System parameters when the server fails or answers nothing: a scripted transport.
#include <QApplication>
#include <QSettings>

#include <gtest/gtest.h>

#include "cipher/zkPwd.h"
#include "sysparam/zkPubUtils.h"
#include "sysparam_fixture.h"
#include "zkfa/session.h"

using namespace testsysparam;

namespace {

// answerModes gives this code mode 2 in the tests that need it enciphered; no database stands
// behind it.
const QString Review = QStringLiteral("FHSZ_HLZTZPLSZSFFH");
const QString Key = QStringLiteral("A1B2C3D4E5F60718");

// Feeds the parameter functions chosen replies, one per server method, and looks at the returned
// text, the boxes shown and the calls made. No server is involved: the script is the only source
// of answers.
class SysParamFaults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("FUNDHOST_CONFIG", dir.filePath("fundhost.conf").toLocal8Bit());
        // The temporary QSettings is destroyed at the end of this statement and so writes the key
        // to the file before a test reads it.
        QSettings(dir.filePath("fundhost.conf"), QSettings::IniFormat).setValue("Security/ParamCipherKey", Key);
        zk::setInteractionHook(&hook);
        ResetEncryptModesForTest();
        auto t = std::make_unique<RecordingTransport>(nullptr, &log);
        // setTransport takes the ownership, so a plain pointer is kept for changing the script
        // later. It must not be used once TearDown has removed the transport.
        transport = t.get();
        // Scripted before the transport is installed, so that the answer is ready if it is asked
        // for at that moment.
        transport->script["Host_Context"] = hostContext(1);
        ASSERT_TRUE(zkfa::setTransport(std::move(t)));
        log.clear();
    }
    void TearDown() override
    {
        zkfa::setTransport(nullptr);
        zk::setInteractionHook(nullptr);
        ResetEncryptModesForTest();
        qunsetenv("FUNDHOST_CONFIG");
    }

    // Replaces the reply scripted before for this method; it then answers each later call until it
    // is changed again.
    void answerParam(const zkfa::CallReply &reply) { transport->script["Get_Account_SysParam"] = reply; }
    void answerModes(const zkfa::CallReply &reply) { transport->script["Get_SysParam_Encrypt"] = reply; }
    static zkfa::CallReply value(const QString &v) { return {1, {}, rowset({"vc_csz"}, {{v}})}; }
    // One row per parameter, with its code and its mode as text. The result is the number of rows,
    // so an empty list gives 0, which is still a success.
    static zkfa::CallReply modes(const std::vector<QStringList> &rows)
    {
        return {int(rows.size()), {}, rowset({"vc_csdm", "l_jmfs"}, rows)};
    }

    QTemporaryDir dir;
    RecordingHook hook;
    std::vector<Call> log;
    RecordingTransport *transport = nullptr;
};

} // namespace

TEST_F(SysParamFaults, ParameterErrorsKeepDefault)
{
    // A failed query ends before the modes are asked for; an answer without a value still
    // loads them.
    struct Case { const char *name; zkfa::CallReply reply; int result; QList<Box> boxes; int modeLoads; };
    // result is what GetSysParamEx must return, boxes what the operator sees and modeLoads how
    // often the mode list is asked for. Of the two failures only the one with a text shows a box.
    const Case cases[] = {
        {"error with text", {-1, QStringLiteral("参数表不存在"), {}}, -1,
         {{QStringLiteral("参数表不存在"), QStringLiteral("获取参数"), 48}}, 0},
        {"error without text", {-3, {}, {}}, -3, {}, 0},
        {"empty answer", {0, {}, {}}, 0, {}, 1},
        {"answer that is no rowset", {0, {}, QByteArray("<xml><broken")}, 0, {}, 1},
        {"rowset without rows", {0, {}, rowset({"vc_csz"}, {})}, 0, {}, 1},
    };
    for (const Case &c : cases) {
        // Otherwise the first case that loads the modes would leave them cached, and the later
        // ones would count 0 loads instead of 1.
        ResetEncryptModesForTest();
        hook.boxes.clear();
        log.clear();
        answerParam(c.reply);
        answerModes(modes({{Review, "2"}}));
        // A value unlike the default shows that the default is written to v even when the query
        // fails.
        QString v = "unset";
        EXPECT_EQ(c.result, GetSysParamEx(0, Review, "0", v)) << c.name;
        EXPECT_EQ(QString("0"), v) << c.name;
        EXPECT_EQ(c.boxes, hook.boxes) << c.name;
        EXPECT_EQ(c.modeLoads, countCalls(log, "Get_SysParam_Encrypt")) << c.name;
        // This read comes after the boxes and calls were compared, because it adds calls of its
        // own.
        EXPECT_EQ(QString("0"), GetSysParam(0, Review, "0")) << c.name;
    }
}

TEST_F(SysParamFaults, ValueIsTheFirstFieldOfTheFirstRow)
{
    using data::Variant;
    struct Case { const char *name; std::vector<data::FieldDef> fields; std::vector<std::vector<Variant>> rows; QString expected; };
    // A row whose field is null is an answer and gives an empty text; only a missing row brings in
    // the caller's default.
    const Case cases[] = {
        {"null field gives the empty text", {{"vc_csz", data::FieldType::Text}}, {{Variant::null()}}, ""},
        {"by position, not by name", {{"vc_desc", data::FieldType::Text}, {"vc_csz", data::FieldType::Text}},
         {{Variant(QStringLiteral("first")), Variant(QStringLiteral("second"))}}, "first"},
        {"first of several rows", {{"vc_csz", data::FieldType::Text}},
         {{Variant(QStringLiteral("row 1"))}, {Variant(QStringLiteral("row 2"))}}, "row 1"},
        {"a number as its text", {{"l_csz", data::FieldType::Integer}}, {{Variant(42)}}, "42"},
    };
    // No parameter has a mode here, so the values come back undeciphered.
    answerModes(modes({}));
    for (const Case &c : cases) {
        data::Recordset rs(c.fields);
        for (const auto &row : c.rows)
            rs.appendRow(row);
        // The result code is 0 although there are rows: the value is taken from the rowset,
        // whatever the code counts.
        answerParam({0, {}, data::AdoXml::write(rs)});
        EXPECT_EQ(c.expected, GetSysParam(0, QStringLiteral("CS_VALUE"), QStringLiteral("default"))) << c.name;
    }
}

TEST_F(SysParamFaults, ModeTextDecides)
{
    // Only a mode that reads as 1 or 2 deciphers; any other text leaves the value as sent.
    const QString cipher = EncryptText("plain", Key);
    struct Case { QString mode; QString expected; };
    // "two" and the empty text are no numbers, while "3" and "-2" are numbers without a
    // deciphering mode. In these four cases the cipher text comes back unchanged.
    const Case cases[] = {{"2", "plain"}, {"two", cipher}, {"", cipher}, {"3", cipher}, {"-2", cipher}};
    answerParam(value(cipher));
    for (const Case &c : cases) {
        // Without this the mode 2 of the first case would stay cached and the other cases would
        // decipher too.
        ResetEncryptModesForTest();
        answerModes(modes({{"CS_VALUE", c.mode}}));
        EXPECT_EQ(c.expected, GetSysParam(0, "CS_VALUE", "0")) << c.mode.toStdString();
    }
}

TEST_F(SysParamFaults, FailedModeLoadShowsBoxOnceAndDeciphersNothing)
{
    const QString cipher = EncryptText("1", Key);
    answerParam(value(cipher));
    // The failure comes once with a text and once without.
    for (const QString &error : {QStringLiteral("无权读取加密设置"), QString()}) {
        ResetEncryptModesForTest();
        hook.boxes.clear();
        log.clear();
        answerModes({-1, error, {}});
        // The box comes with the empty caption, also for an empty text; the list is not asked again.
        EXPECT_EQ(cipher, GetSysParam(0, Review, "0"));
        EXPECT_EQ(cipher, GetSysParam(0, Review, "0"));
        // Two reads gave one box. Unlike a failed parameter query, a failed mode query shows its
        // box even when the text is empty.
        EXPECT_EQ((QList<Box>{{error, QString(), 0}}), hook.boxes);
        EXPECT_EQ(1, countCalls(log, "Get_SysParam_Encrypt"));
        // The list stays empty after the failure, yet it counts as loaded, so emptiness alone must
        // not trigger a new query.
        EXPECT_TRUE(EncryptModes().isEmpty());
    }
}

TEST_F(SysParamFaults, DefaultIsNeverDeciphered)
{
    // The caller's default is plain text even when it looks like cipher text.
    const QString cipherLooking = EncryptText("1", Key);
    answerParam({0, {}, rowset({"vc_csz"}, {})});
    // The mode is 2 and the host has the right key, so deciphering would succeed and give "1".
    // Only the origin of the text, the default, keeps it as it is.
    answerModes(modes({{Review, "2"}}));
    EXPECT_EQ(cipherLooking, GetSysParam(0, Review, cipherLooking));
}

TEST_F(SysParamFaults, ParameterTextIsEscaped)
{
    answerParam(value("x"));
    answerModes(modes({}));
    // The code must be put in upper case before it is escaped, or &quot; would turn into &QUOT;.
    // The default is escaped but keeps its case.
    GetSysParam(7, QStringLiteral("ab\"c"), QStringLiteral("<0&>"));
    ASSERT_FALSE(log.empty());
    // The parameter query goes out before the mode query, so it is at the front of the log.
    EXPECT_EQ(QStringLiteral("<Param FundID=\"7\" Param=\"AB&quot;C\" Default=\"&lt;0&amp;&gt;\" Desc=\"\"/>"),
              log.front().parameters);
}

int main(int argc, char **argv)
{
    // The choice of platform is read when QApplication is built, so it comes first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
