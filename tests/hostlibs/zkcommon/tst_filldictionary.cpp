// FillDictionaryToItems through dlsym, against the real server code in-process.

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "embeddedtransport.h"
#include "workbookfixtures.h"
#include "zkfa/session.h"

namespace {

// These tests call the library's fillDictionaryToItems and compare the values and texts it puts
// into two parallel lists. Each test first calls login, which opens the embedded server on a
// temporary database and installs it as the session's transport; fill then works through that
// session. The call returns the number of entries, or 0 on failure. TearDown ends the session and
// clears the configuration path.
class FillDictionaryTest : public ::testing::Test
{
protected:
    void login(int user)
    {
        // Seeding writes the parameter key to the host's configuration: keep it in the test's folder.
        qputenv("FUNDHOST_CONFIG", m_dir.filePath(QStringLiteral("fundhost.conf")).toLocal8Bit());
        QString error;
        auto transport = divrin::server::EmbeddedTransport::open(m_dir.filePath(QStringLiteral("demo.db")), user, &error);
        ASSERT_TRUE(transport) << error.toStdString();
        ASSERT_TRUE(zkfa::setTransport(std::move(transport), &error)) << error.toStdString();
    }
    void TearDown() override
    {
        zkfa::logout();
        qunsetenv("FUNDHOST_CONFIG");
    }

    int fill(const char *name, QStringList *values, QStringList *texts)
    {
        return fixtures::zkCommon().fillDictionaryToItems(name, values, texts);
    }

    QTemporaryDir m_dir;
};

TEST_F(FillDictionaryTest, ValuesAndTextsInTheServersOrder)
{
    login(1);
    // The old entries, of different number in each list, must be gone afterwards: a successful
    // call replaces the content and does not append.
    QStringList values{QStringLiteral("old")};
    QStringList texts{QStringLiteral("old"), QStringLiteral("older")};
    ASSERT_EQ(fill("证券类别", &values, &texts), 6);
    EXPECT_EQ(values, (QStringList{"1", "2", "3", "4", "5", "11"}));
    EXPECT_EQ(texts, (QStringList{"股票", "债券", "回购", "基金", "权证", "理财产品"}));

    EXPECT_EQ(fill("用户列表", &values, &texts), 3);
    EXPECT_EQ(values, (QStringList{"1", "2", "3"}));
    EXPECT_EQ(texts, (QStringList{"张三", "李四", "王五"}));

    // Either list may be absent.
    EXPECT_EQ(fill("交易市场", nullptr, &texts), 4);
    EXPECT_EQ(texts.size(), 4);
    EXPECT_EQ(fill("交易市场", &values, nullptr), 4);
    EXPECT_EQ(values.last(), QStringLiteral("4"));
}

TEST_F(FillDictionaryTest, BooksFollowTheOperatorsRights)
{
    login(3);
    QStringList values, texts;
    ASSERT_EQ(fill("用户账套", &values, &texts), 2);
    // Operator 3 gets books 1 and 2 only, so the same dictionary name can give different entries
    // for another login.
    EXPECT_EQ(values, (QStringList{"1", "2"}));
    EXPECT_EQ(texts.size(), 2);
}

TEST_F(FillDictionaryTest, FailuresGiveZeroAndLeaveTheLists)
{
    login(1);
    const QStringList kept{QStringLiteral("kept")};
    // The second name contains the end of one XML element and the start of another with a valid
    // dictionary name. It must count as one unknown name, not as a request for 证券类别.
    for (const char *name : {"没有这个字典", "a\"/><Param name=\"证券类别", "<&>", ""}) {
        SCOPED_TRACE(name);
        QStringList values = kept, texts = kept;
        EXPECT_EQ(fill(name, &values, &texts), 0);
        EXPECT_EQ(values, kept);
        EXPECT_EQ(texts, kept);
    }
    QStringList values = kept;
    EXPECT_EQ(fill(nullptr, &values, nullptr), 0);
    EXPECT_EQ(values, kept);

    zkfa::logout();
    // The name is valid and gave six entries in the first test; without a session it gives 0 and
    // the list stays.
    EXPECT_EQ(fill("证券类别", &values, nullptr), 0);
    EXPECT_EQ(values, kept);
}

} // namespace
