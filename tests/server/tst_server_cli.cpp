// The divrin-server program's commands and the embedded transport, on files of their own.
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>

#include "data/adoxml.h"
#include "embeddedtransport.h"
#include "server.h"

using namespace divrin::server;

namespace {

class Cli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = m_dir.filePath(QStringLiteral("demo.db"));
        m_hostConfig = m_dir.filePath(QStringLiteral("host/fundhost.conf"));
        qputenv("FUNDHOST_CONFIG", m_hostConfig.toUtf8());
    }

    int run(const QStringList &args, QString *out = nullptr, const QByteArray &input = {})
    {
        QProcess p;
        p.start(QStringLiteral(DIVRIN_SERVER_BIN), args);
        EXPECT_TRUE(p.waitForStarted());
        if (!input.isEmpty())
            p.write(input);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000));
        if (out)
            *out = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitCode();
    }

    QString serverConfig() const { return m_dir.filePath(QStringLiteral("divrin-server.conf")); }

    QTemporaryDir m_dir;
    QString m_db;
    QString m_hostConfig;
};

TEST_F(Cli, InitDemoWritesTheKeyToBothConfigurationsPrivately)
{
    QString out;
    ASSERT_EQ(run({"init", "--db", m_db, "--demo"}, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("operator 2 password: 2"))) << out.toStdString();

    const QString key = QSettings(serverConfig(), QSettings::IniFormat).value("Security/ParamCipherKey").toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{16}$")).match(key).hasMatch()) << key.toStdString();
    QSettings host(m_hostConfig, QSettings::IniFormat);
    EXPECT_EQ(host.value("Security/ParamCipherKey").toString(), key);
    EXPECT_EQ(host.value("Server/Database").toString(), QFileInfo(m_db).absoluteFilePath());
    for (const QString &file : {serverConfig(), m_hostConfig}) {
        struct stat st {};
        ASSERT_EQ(::stat(file.toLocal8Bit().constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file.toStdString();
    }

    // A second init refuses and changes nothing.
    const QByteArray before = [&] { QFile f(m_db); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    EXPECT_EQ(run({"init", "--db", m_db, "--demo"}, &out), 1);
    EXPECT_TRUE(out.contains(QStringLiteral("already exists")));
    QFile f(m_db);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(QSettings(serverConfig(), QSettings::IniFormat).value("Security/ParamCipherKey").toString(), key);
}

TEST_F(Cli, PasswdAndSetParamChangeWhatTheServerUses)
{
    ASSERT_EQ(run({"init", "--db", m_db, "--demo"}), 0);
    QString out;
    ASSERT_EQ(run({"passwd", "--db", m_db, "--user", "2"}, &out, "new secret\n"), 0) << out.toStdString();
    EXPECT_EQ(run({"passwd", "--db", m_db, "--user", "9"}, &out, "x\n"), 1);
    // The review switched off through an enciphered value.
    ASSERT_EQ(run({"set-param", "--db", m_db, "--fund", "0", "--code", "fhsz_hlztzplszsffh", "--value", "0",
                   "--encrypt-mode", "2"}, &out), 0) << out.toStdString();
    EXPECT_EQ(run({"set-param", "--db", m_db, "--code", "A", "--value", "1", "--encrypt-mode", "7"}), 2);

    ServerOptions options;
    options.paramCipherKey = QSettings(serverConfig(), QSettings::IniFormat).value("Security/ParamCipherKey").toString();
    auto server = Server::openSqlite(m_db, options);
    EXPECT_FALSE(server->login(2, QStringLiteral("2")).ok);
    const LoginResult login = server->login(2, QStringLiteral("new secret"));
    ASSERT_TRUE(login.ok);
    ASSERT_GE(server->call(login.token, QStringLiteral("Divrin_Add"),
                           QStringLiteral("<Param Verify=\"1\" ztbh=\"5\" zqnm=\"10013\" sfzt=\"0\" ztms=\"\" ztrq=\"\" />")).result, 0);
    const CallResult list = server->call(login.token, QStringLiteral("Divrin_List"),
                                         QStringLiteral("<Param Verify=\"1\" ztbh=\"5\" sclb=\"3\"/>"));
    auto rs = data::AdoXml::read(list.rowset);
    ASSERT_TRUE(rs);
    rs->setFilter(QStringLiteral("l_zqnm=10013"));
    rs->moveFirst();
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->value(QStringLiteral("l_xgbz")).toInt(), 0);
}

TEST_F(Cli, ServeAnswersOnALoopbackPortAndStopsOnTerm)
{
    ASSERT_EQ(run({"init", "--db", m_db, "--demo"}), 0);
    QProcess serve;
    serve.start(QStringLiteral(DIVRIN_SERVER_BIN), {"serve", "--db", m_db, "--listen", "127.0.0.1:0", "--quiet"});
    ASSERT_TRUE(serve.waitForStarted());
    ASSERT_TRUE(serve.waitForReadyRead(10000));
    const QString line = QString::fromLocal8Bit(serve.readLine());
    const auto match = QRegularExpression(QStringLiteral("listening on http://127.0.0.1:(\\d+)")).match(line);
    ASSERT_TRUE(match.hasMatch()) << line.toStdString();

    httplib::Client client("127.0.0.1", match.captured(1).toInt());
    auto res = client.Post("/login", httplib::Params{{"user", "1"}, {"password", "1"}});
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    const std::string token = res->body.substr(res->body.find("token=\"") + 7, 64);
    res = client.Post("/call/Divrin_List", httplib::Headers{{"Authorization", "Bearer " + token}},
                      R"(<Param Verify="1" ztbh="1" sclb="3"/>)", "text/xml");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_NE(res->body.find("<xml"), std::string::npos);

    serve.terminate();
    ASSERT_TRUE(serve.waitForFinished(10000));
    EXPECT_EQ(serve.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(serve.exitCode(), 0);
}

TEST_F(Cli, CommandLineMistakesGiveUsage)
{
    QString out;
    EXPECT_EQ(run({}, &out), 2);
    EXPECT_EQ(run({"serve", "--db", m_db}, &out), 2);
    EXPECT_TRUE(out.contains(QStringLiteral("--listen")));
    EXPECT_EQ(run({"frobnicate", "--db", m_db}, &out), 2);
    EXPECT_EQ(run({"serve", "--db", m_db, "--listen", "127.0.0.1:0"}, &out), 1);   // no database there
    EXPECT_FALSE(QFileInfo::exists(m_db) && QFileInfo(m_db).size() > 0);
}

TEST_F(Cli, EmbeddedTransportSeedsANewDatabaseAndCallsInProcess)
{
    QString error;
    auto transport = EmbeddedTransport::open(m_db, 1, &error);
    ASSERT_TRUE(transport) << error.toStdString();
    EXPECT_EQ(transport->userName(), QStringLiteral("张三"));
    EXPECT_FALSE(QSettings(m_hostConfig, QSettings::IniFormat).value("Security/ParamCipherKey").toString().isEmpty());

    zkfa::CallReply reply = transport->call(QStringLiteral("Divrin_List"), QStringLiteral("<Param Verify=\"1\" ztbh=\"1\" sclb=\"3\"/>"));
    ASSERT_GE(reply.result, 0) << reply.error.toStdString();
    auto rs = data::AdoXml::read(reply.data);
    ASSERT_TRUE(rs);
    EXPECT_GT(rs->recordCount(), 0);
    reply = transport->call(QStringLiteral("Divrin_Del"), QStringLiteral("<Params Verify=\"1\" bh=\"x\"/>"));
    EXPECT_LT(reply.result, 0);
    EXPECT_FALSE(reply.error.isEmpty());

    transport->logout();
    reply = transport->call(QStringLiteral("Host_Context"), QString());
    EXPECT_LT(reply.result, 0);

    // A second new database keeps the host's key, so the module's key fits both.
    const QString key = QSettings(m_hostConfig, QSettings::IniFormat).value("Security/ParamCipherKey").toString();
    ASSERT_TRUE(EmbeddedTransport::open(m_dir.filePath(QStringLiteral("second/demo.db")), 1, &error)) << error.toStdString();
    EXPECT_EQ(QSettings(m_hostConfig, QSettings::IniFormat).value("Security/ParamCipherKey").toString(), key);
    EXPECT_EQ(QSettings(m_dir.filePath(QStringLiteral("second/divrin-server.conf")), QSettings::IniFormat)
                  .value("Security/ParamCipherKey").toString(), key);

    // An existing database is opened as it is; an unknown operator is refused.
    auto again = EmbeddedTransport::open(m_db, 2, &error);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->userId(), 2);
    EXPECT_FALSE(EmbeddedTransport::open(m_db, 9, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("9")));
}

} // namespace
