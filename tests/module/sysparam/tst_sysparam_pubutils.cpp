// Dictionaries, system parameters and workbook reading against the real server in-process,
// on a demo database of the test's own.
#include <QApplication>
#include <QSettings>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include "demodata.h"
#include "embeddedtransport.h"
#include "server.h"
#include "sqlitestore.h"
#include "sysparams.h"

#include "cipher/zkPwd.h"
#include "data/recordset.h"
#include "sysparam/zkPubUtils.h"
#include "sysparam_fixture.h"
#include "zkfa/bussinessmethod.h"
#include "zkfa/session.h"

using namespace testsysparam;
namespace srv = divrin::server;

namespace {

// Code of a demo parameter held under mode 2 whose plain text is "1". It is spelled in upper case
// so that Review.toLower() is a really different request.
const QString Review = QStringLiteral("FHSZ_HLZTZPLSZSFFH");
// The demo database, the server options and the host's settings file get this same key. Tests that
// need a mismatch change only the host's copy, through setHostKey.
const QString Key = QStringLiteral("A1B2C3D4E5F60718");
// A wrong attempt to decipher this text would change it instead of falling back to the text as
// sent, so the mode-3 case would notice it.
const QString Base64Looking = QStringLiteral("QUJDREVGR0hJSktMTU5PUA=="); // deciphers without failing

// Runs the parameter and dictionary functions against a server opened in this process. Calls pass
// through a RecordingTransport, which notes them in log and hands them to the embedded server. The
// transport, the interaction hook, the mode cache and FUNDHOST_CONFIG belong to the process, not
// to the fixture, so SetUp sets them and TearDown puts them back.
class SysParamServer : public ::testing::Test
{
protected:
    // One demo database for the suite; each test gets a fresh login and an empty mode cache.
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        dbPath = dir->filePath("divrin.db");
        srv::InitOptions init;
        init.demo = true;
        // Must be the key that login gives the server and SetUp gives the host; otherwise the
        // mode-2 demo values would not read as their plain texts.
        init.paramCipherKey = Key;
        srv::initDatabase(dbPath, init);
        auto store = srv::SqliteStoreFactory(dbPath).open();
        // Beside the demo's parameters: a mode-3 one, an enciphered QYGMSF, a mode-2 value
        // that is no cipher text, and a mode-2 code whose line is written in lower case.
        srv::storeParam(*store, 0, "CS_MODE3", Base64Looking, 3, Key);
        // Here the mode and the value are written separately, and the value is enciphered before
        // it is handed to setParam.
        store->setEncryptMode("QYGMSF", 2);
        store->setParam(0, "QYGMSF", EncryptText("7", Key));
        store->setEncryptMode("CS_NOTCIPHER", 2);
        store->setParam(0, "CS_NOTCIPHER", "!!!");
        // The mode is stored as cs_lower and the value as CS_LOWER. Looking up the mode must
        // therefore ignore case, or the value would stay enciphered.
        store->setEncryptMode("cs_lower", 2);
        store->setParam(0, "CS_LOWER", EncryptText("lower-case line", Key));
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir removes the folder with the database and the settings file,
        // so it has to wait until the last test of the suite is done.
        delete dir;
        dir = nullptr;
    }

    void SetUp() override
    {
        qputenv("FUNDHOST_CONFIG", dir->filePath("fundhost.conf").toLocal8Bit());
        // The settings file lives as long as the suite, and some tests remove or replace the key,
        // so each test writes the right one again.
        setHostKey(Key);
        zk::setInteractionHook(&hook);
        ResetEncryptModesForTest();
        login(1);
    }
    void TearDown() override
    {
        // The transport and the hook hold addresses of log and hook, which die with the fixture.
        // Both are taken out of the process before that happens.
        zkfa::setTransport(nullptr);
        zk::setInteractionHook(nullptr);
        ResetEncryptModesForTest();
        qunsetenv("FUNDHOST_CONFIG");
    }

    // An empty key removes the entry rather than storing an empty text. The local QSettings writes
    // the file when it is destroyed, so the change is on disk once this returns.
    void setHostKey(const QString &key)
    {
        QSettings settings(dir->filePath("fundhost.conf"), QSettings::IniFormat);
        if (key.isEmpty())
            settings.remove("Security/ParamCipherKey");
        else
            settings.setValue("Security/ParamCipherKey", key);
    }

    // Opens a new server on the suite's database and installs a transport for the given user,
    // replacing the one before. A failed ASSERT_TRUE leaves only this function, not the calling
    // test.
    void login(int user)
    {
        srv::ServerOptions options;
        options.paramCipherKey = Key;
        std::shared_ptr<srv::Server> server = srv::Server::openSqlite(dbPath, options);
        auto inner = std::make_unique<srv::EmbeddedTransport>(server, user);
        ASSERT_TRUE(inner->isLoggedIn()) << inner->loginError().toStdString();
        QString error;
        ASSERT_TRUE(zkfa::setTransport(std::make_unique<RecordingTransport>(std::move(inner), &log), &error))
            << error.toStdString();
        // Drops calls made while the transport was being installed, so that log.front() is the
        // test's own first call.
        log.clear();
    }

    // What the server sends for a parameter, without any deciphering.
    QString rawParam(const QString &code)
    {
        // Goes straight to the server method, so it neither deciphers nor loads the modes. The
        // empty Default keeps a made-up value out of the answer, and no row gives an empty text.
        // The call itself lands in log.
        data::Variant reply;
        QString error;
        EXPECT_GE(BussinessMethod("Get_Account_SysParam",
                                  QStringLiteral("<Param FundID=\"0\" Param=\"%1\" Default=\"\" Desc=\"\"/>").arg(code),
                                  reply, error), 0);
        const auto rs = XmlToRecordSet(reply);
        if (!rs || rs->recordCount() == 0)
            return {};
        rs->moveFirst();
        return rs->value(0).toString();
    }

    // A dictionary as the host gives it, for comparison.
    static std::pair<QStringList, QStringList> hostDictionary(const QString &name)
    {
        data::Variant reply;
        QString error;
        EXPECT_GE(BussinessMethod("Host_Dictionary", QStringLiteral("<Param name=\"%1\"/>").arg(name), reply, error), 0);
        QStringList values, texts;
        // Field 0 is the value and field 1 the text. A reply that is no rowset leaves both lists
        // empty, which the caller has to check.
        if (const auto rs = XmlToRecordSet(reply)) {
            for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
                values << rs->value(0).toString();
                texts << rs->value(1).toString();
            }
        }
        return {values, texts};
    }

    static QTemporaryDir *dir;
    static QString dbPath;
    RecordingHook hook;
    std::vector<Call> log;
};

QTemporaryDir *SysParamServer::dir = nullptr;
QString SysParamServer::dbPath;

} // namespace

TEST_F(SysParamServer, ParametersByMode)
{
    // Each case gives the code as asked, the default passed in and the text expected back.
    struct Case { const char *name; QString code; QString defaultValue; QString expected; };
    const Case cases[] = {
        {"review, mode 2", Review, "0", "1"},
        {"review asked in lower case", Review.toLower(), "0", "1"},
        {"operator's key, mode 1", "XTCS_MMYXQ", "", "90"},
        {"plain, mode 0", "FHSZ_ZTRQTS", "", "5"},
        {"mode 3 comes as sent", "CS_MODE3", "", Base64Looking},
        {"mode line in lower case", "CS_LOWER", "", "lower-case line"},
        {"not cipher text stays as sent", "CS_NOTCIPHER", "", "!!!"},
        {"missing parameter gives the default", "CS_MISSING", "0", "0"},
    };
    for (const Case &c : cases) {
        QString value;
        // A result of zero or more is success, also for the missing parameter and for the text
        // that cannot be deciphered.
        EXPECT_GE(GetSysParamEx(0, c.code, c.defaultValue, value), 0) << c.name;
        EXPECT_EQ(c.expected, value) << c.name;
    }
    EXPECT_TRUE(hook.boxes.empty());
    // The code goes to the server in upper case, also when asked in lower case.
    int asked = 0;
    for (const Call &c : log) {
        if (c.method != "Get_Account_SysParam")
            continue;
        ++asked;
        EXPECT_FALSE(c.parameters.contains(Review.toLower())) << c.parameters.toStdString();
    }
    // One request per case shows that parameter values are asked for each time, unlike the modes,
    // which are cached.
    EXPECT_EQ(int(std::size(cases)), asked);
    EXPECT_EQ(QStringLiteral("<Param FundID=\"0\" Param=\"FHSZ_HLZTZPLSZSFFH\" Default=\"0\" Desc=\"\"/>"),
              log.front().parameters);
}

// Two different parameters are read, one of mode 2 and one of mode 0. The second read has to use
// the list loaded by the first, so the log holds a single Get_SysParam_Encrypt.
TEST_F(SysParamServer, ModesLoadOncePerProcess)
{
    EXPECT_EQ(QString("1"), GetSysParam(0, Review, "0"));
    EXPECT_EQ(QString("5"), GetSysParam(0, "FHSZ_ZTRQTS", ""));
    EXPECT_EQ(1, countCalls(log, "Get_SysParam_Encrypt"));
    // The cached list holds lines of the form code=mode, here FHSZ_HLZTZPLSZSFFH=2.
    EXPECT_TRUE(EncryptModes().contains(Review + "=2", Qt::CaseInsensitive));
}

// The suite stored this parameter as the cipher text of "7" with mode 2, so any attempt to
// decipher it would give "7" instead of the text sent.
TEST_F(SysParamServer, QygmsfIsNeverDecipheredAndLoadsNothing)
{
    const QString sent = rawParam("QYGMSF");
    ASSERT_FALSE(sent.isEmpty());
    log.clear();
    EXPECT_EQ(sent, GetSysParam(0, "QYGMSF", "0"));
    EXPECT_EQ(0, countCalls(log, "Get_SysParam_Encrypt"));
    // SetUp emptied the cache and rawParam does not fill it, so a filled list could only come from
    // GetSysParam.
    EXPECT_TRUE(EncryptModes().isEmpty());
}

TEST_F(SysParamServer, ModeOneUsesTheCurrentOperator)
{
    // Each operator gets the value under a key of his own ID, and reads the same plain text.
    for (int user : {1, 2}) {
        login(user);
        // Without this the second operator would read with the modes cached for the first, and the
        // load under his own login would go untested.
        ResetEncryptModesForTest();
        EXPECT_EQ(QString("90"), GetSysParam(0, "XTCS_MMYXQ", "")) << user;
    }
    // The value on the wire differs from "90", so the equal results above come from deciphering
    // and not from a value sent in plain.
    EXPECT_NE(rawParam("XTCS_MMYXQ"), QString("90"));
}

TEST_F(SysParamServer, WithoutDeploymentKeyModeTwoStaysEnciphered)
{
    setHostKey({});
    // With no key the text is handed on exactly as the server sent it.
    EXPECT_EQ(rawParam(Review), GetSysParam(0, Review, "0"));
    setHostKey("0000000000000000");
    // Only the plain "1" is ruled out, since the text a wrong key leads to is not fixed by this
    // test.
    EXPECT_NE(QString("1"), GetSysParam(0, Review, "0"));
}

// The server enforces the review with a switch it can decipher; a host without the key, or with
// a wrong one, must not show the settings as if there were none: the switch counts as on, and
// the operator hears of it once a process.
TEST_F(SysParamServer, AnUndecipherableReviewSwitchCountsAsOnAndIsToldOnce)
{
    EXPECT_TRUE(ReviewSwitchOn());   // the right key: the demo's "1"
    EXPECT_TRUE(hook.boxes.isEmpty());
    // The three cases are no key at all, a wrong key as long as the right one, and a wrong key of
    // another length.
    for (const char *key : {"", "0000000000000000", "wrong key"}) {
        setHostKey(QString::fromLatin1(key));
        // Stands for a new process, so each key starts with nothing loaded.
        ResetEncryptModesForTest();
        hook.boxes.clear();
        EXPECT_TRUE(ReviewSwitchOn()) << key;
        EXPECT_TRUE(ReviewSwitchOn()) << key;
        // The switch was read twice but the box came once, so the second read stayed quiet.
        ASSERT_EQ(hook.boxes.size(), 1) << key;
        EXPECT_EQ(hook.boxes[0].caption, QStringLiteral("获取参数"));
        EXPECT_EQ(hook.boxes[0].flags, 48);
        EXPECT_TRUE(hook.boxes[0].text.contains(QStringLiteral("无法解密"))) << key;
        EXPECT_TRUE(hook.boxes[0].text.contains(QStringLiteral("ParamCipherKey"))) << key;
    }
}

TEST_F(SysParamServer, DictionariesFromTheHost)
{
    // Without showValue the case calls FillDictionary and takes the dictionary's own default;
    // otherwise the flag goes to FillDictionaryEx. prefixed tells whether texts are expected as
    // value_text.
    struct Case { QString name; std::optional<bool> showValue; bool prefixed; };
    const Case cases[] = {
        {QStringLiteral("用户列表"), std::nullopt, false},
        {QStringLiteral("交易市场"), std::nullopt, false},
        {QStringLiteral("用户账套"), std::nullopt, true},
        {QStringLiteral("用户账套"), true, true},
        {QStringLiteral("用户账套"), false, false},
        {QStringLiteral("证券类别"), true, true},
    };
    for (const Case &c : cases) {
        const auto [values, texts] = hostDictionary(c.name);
        // An empty host answer would make the comparisons below pass without checking anything.
        ASSERT_FALSE(values.isEmpty()) << c.name.toStdString();
        QStringList gotValues, gotTexts;
        const int count = c.showValue ? FillDictionaryEx(c.name, &gotValues, &gotTexts, c.showValue)
                                      : FillDictionary(c.name, &gotValues, &gotTexts);
        EXPECT_EQ(values.size(), count) << c.name.toStdString();
        EXPECT_EQ(values, gotValues) << c.name.toStdString();
        QStringList expected = texts;
        if (c.prefixed)
            for (int i = 0; i < expected.size(); ++i)
                expected[i] = values[i] + "_" + texts[i];
        EXPECT_EQ(expected, gotTexts) << c.name.toStdString();
    }
}

TEST_F(SysParamServer, DictionaryEdgeCases)
{
    // No such dictionary: count 0, the lists as they were.
    QStringList values{"v"}, texts{"t"};
    EXPECT_EQ(0, FillDictionary(QStringLiteral("没有的字典"), &values, &texts));
    EXPECT_EQ(QStringList{"v"}, values);
    EXPECT_EQ(QStringList{"t"}, texts);
    // Either list may be absent; book texts are not prefixed without the values.
    const auto [bookValues, bookTexts] = hostDictionary(QStringLiteral("用户账套"));
    QStringList textsOnly, valuesOnly;
    // With no list for the values the prefix is dropped, although this dictionary has it by
    // default when both lists are given.
    EXPECT_EQ(bookValues.size(), FillDictionary(QStringLiteral("用户账套"), nullptr, &textsOnly));
    EXPECT_EQ(bookTexts, textsOnly);
    EXPECT_EQ(bookValues.size(), FillDictionary(QStringLiteral("用户账套"), &valuesOnly, nullptr));
    EXPECT_EQ(bookValues, valuesOnly);
}

TEST_F(SysParamServer, ReadsWorkbookThroughTheCommonLibrary)
{
    const QString path = dir->filePath("import.xlsx");
    lxw_workbook *wb = workbook_new(path.toUtf8().constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    // Rows and columns count from 0: row 0 holds the two headings and row 1 the data.
    worksheet_write_string(ws, 0, 0, "账套", nullptr);
    worksheet_write_string(ws, 0, 1, "证券代码", nullptr);
    worksheet_write_number(ws, 1, 0, 1, nullptr);
    // Written as a string, because a number cell would lose the leading zeros of the code.
    worksheet_write_string(ws, 1, 1, "000001", nullptr);
    // libxlsxwriter writes the file only when the workbook is closed, and wb may not be used
    // afterwards.
    ASSERT_EQ(LXW_NO_ERROR, workbook_close(wb));

    std::shared_ptr<data::Recordset> rs = std::make_shared<data::Recordset>(std::vector<data::FieldDef>{});
    QString error = "old";
    ASSERT_TRUE(ReadExcelToRecordset("select * from [$A1:IU65535]", path, false, rs, error)) << error.toStdString();
    ASSERT_TRUE(rs);
    // The heading row counts as data here, so there are two records and the code stands in the
    // second.
    EXPECT_EQ(2, rs->recordCount());
    rs->moveFirst();
    rs->moveNext();
    EXPECT_EQ(QString("000001"), rs->value(1).toString());

    EXPECT_FALSE(ReadExcelToRecordset("select * from [$A1:IU65535]", dir->filePath("missing.xlsx"), false, rs, error));
    // rs still held the first workbook's records, so a failed read has to clear the pointer and
    // not leave old rows behind.
    EXPECT_FALSE(rs);
    EXPECT_FALSE(error.isEmpty());
}

int main(int argc, char **argv)
{
    // Has to be set before QApplication is built, which picks its platform plugin then. With
    // offscreen the tests run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
