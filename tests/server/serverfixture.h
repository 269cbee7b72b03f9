#pragma once

// A server on a copy of the demo database, and helpers to call it and read its rowsets.
#include <memory>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "data/adoxml.h"
#include "data/recordset.h"
#include "demodata.h"
#include "server.h"
#include "sqlitestore.h"

namespace divrin::server::testing {

inline const QString kTestKey = QStringLiteral("0123456789ABCDEF");

// Demo securities by their internal number: the first 24 are accepted, 12 of them free of
// hand-made settings; then refused ones.
constexpr std::int64_t kFreeSecurity = 10013;
constexpr std::int64_t kExchangeFund = 10025;      // 511990, market 1
constexpr std::int64_t kSimpleInterest = 10029;    // 000009, simple-interest type
constexpr std::int64_t kBond = 10035;              // 190205, category 2

// The seeded database is made once per process and copied for every test.
inline const QString &demoTemplate()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("template.db"));
        InitOptions options;
        options.demo = true;
        options.paramCipherKey = kTestKey;
        initDatabase(file, options);
        return file;
    }();
    return path;
}

class ServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("divrin.db"));
        ASSERT_TRUE(QFile::copy(demoTemplate(), m_path));
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        m_server = Server::openSqlite(m_path, options());
        for (int user = 1; user <= 3; ++user) {
            const LoginResult login = m_server->loginTrusted(user);
            ASSERT_TRUE(login.ok);
            m_tokens[user] = login.token;
        }
    }

    virtual ServerOptions options() const
    {
        ServerOptions o;
        o.paramCipherKey = kTestKey;
        return o;
    }

    CallResult call(int user, const char *method, const QString &parameters)
    {
        return m_server->call(m_tokens[user], QString::fromLatin1(method), parameters);
    }

    // The rowset of a successful call; fails the test otherwise.
    static std::unique_ptr<data::Recordset> rows(const CallResult &r)
    {
        EXPECT_GE(r.result, 0) << r.error.toStdString();
        QString error;
        auto rs = data::AdoXml::read(r.rowset, &error);
        EXPECT_TRUE(rs) << error.toStdString();
        return rs;
    }

    // The list row of a record, positioned; false when it is not listed.
    static bool seek(data::Recordset &rs, std::int64_t bh)
    {
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            if (rs.value(QStringLiteral("l_bh")).toInt64() == bh)
                return true;
        }
        return false;
    }

    // Uses the store directly, for set-up and for checks that no method offers.
    std::unique_ptr<Store> store() { return SqliteStoreFactory(m_path).open(); }

    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<Server> m_server;
    QString m_tokens[4];
};

} // namespace divrin::server::testing
