// The store's sessions, login throttling, login audit, pending-change numbers and the
// uniqueness rule's index, through the Store interface only, and the upgrade of a database made by the first schema.
#include <map>

#include <sqlite3.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "serverfixture.h"
#include "settingrules.h"
#include "store.h"
#include "storeerror.h"

namespace divrin::server::testing {
namespace {

// A test gets a fresh database and two stores opened on it separately. Tests write through one
// store and read through the other, so an expectation holds when the change reached the database
// and not just the memory of one object.
class StoreBase : public ::testing::Test
{
protected:
    // SetUp asks this before it makes the database, so a derived fixture can choose another kind;
    // used as it stands, the fixture runs on SQLite.
    virtual StoreKind storeKind() const { return StoreKind::Sqlite; }

    void SetUp() override
    {
        m_database = std::make_unique<DemoDatabase>(storeKind());
        m_path = m_database->db();
        m_store = storeFactory(m_path)->open();
        m_other = storeFactory(m_path)->open();
    }

    void TearDown() override
    {
        // The stores were opened on the path m_database gave, so both are let go before it.
        m_store.reset();
        m_other.reset();
        m_database.reset();
    }

    static SessionRecord session(char tag, int user, std::int64_t created, std::int64_t expires)
    {
        // The hash is the tag repeated 32 times, so a test can name a session by one letter.
        return SessionRecord{QByteArray(32, tag), user, created, expires, QStringLiteral("127.0.0.1")};
    }

    std::unique_ptr<DemoDatabase> m_database;
    QString m_path;                   // the --db value
    std::unique_ptr<Store> m_store;
    std::unique_ptr<Store> m_other;   // a second connection, as a second server would have
};

class StoreTest : public OnBothStores<StoreBase> {};
using SqliteStoreTest = StoreBase;

// The one read a call makes of its caller gives what the three reads give apart: the session,
// its operator (none when gone) and the grants of existing books only.
TEST_P(StoreTest, ACallersSessionOperatorAndGrantsComeInOneRead)
{
    m_store->addSession(session('a', 1, 100, 1000));
    m_store->addSession(session('z', 987, 100, 1000));   // an operator that is not there
    m_store->setGrant(1, 999, 7);                         // a book that is not there
    for (char tag : {'a', 'z'}) {
        const QByteArray hash(32, tag);
        const auto one = m_other->sessionOperator(hash, 500);
        const auto alone = m_other->session(hash, 500);
        ASSERT_TRUE(one && alone);
        EXPECT_EQ(one->session.tokenHash, alone->tokenHash);
        EXPECT_EQ(one->session.userId, alone->userId);
        EXPECT_EQ(one->session.createdAt, alone->createdAt);
        EXPECT_EQ(one->session.expiresAt, alone->expiresAt);
        EXPECT_EQ(one->session.address, alone->address);
        const auto user = m_other->user(alone->userId);
        ASSERT_EQ(one->user.has_value(), user.has_value());
        if (user) {
            EXPECT_EQ(one->user->name, user->name);
            EXPECT_EQ(one->user->passwordHash, user->passwordHash);
            EXPECT_EQ(one->user->enabled, user->enabled);
            EXPECT_EQ(one->grants, m_other->grants(user->id));
            EXPECT_FALSE(one->grants.empty());
            EXPECT_EQ(one->grants.count(999), 0u);
        }
    }
    EXPECT_FALSE(m_other->sessionOperator(QByteArray(32, 'a'), 1000));   // expired
    EXPECT_FALSE(m_other->sessionOperator(QByteArray(32, 'q'), 500));
}

TEST_P(StoreTest, SessionsAreListedRevokedAndTrimmedPerOperator)
{
    m_store->addSession(session('a', 1, 100, 1000));
    m_store->addSession(session('b', 1, 200, 1000));
    m_store->addSession(session('c', 1, 300, 1000));
    m_store->addSession(session('d', 2, 150, 1000));
    m_store->addSession(session('e', 2, 160, 400));   // expired at 500

    // The second argument is the present time: at 500, b (expires 1000) is found, while e (expires
    // 400) is not.
    const auto found = m_other->session(QByteArray(32, 'b'), 500);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->userId, 1);
    EXPECT_EQ(found->createdAt, 200);
    EXPECT_EQ(found->expiresAt, 1000);
    EXPECT_EQ(found->address, QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(m_other->session(QByteArray(32, 'e'), 500));

    // Operator 0 asks for the sessions of all operators. Five were added and e has expired, which
    // leaves four.
    const auto all = m_other->sessions(0, 500);
    ASSERT_EQ(all.size(), 4u);
    // The order is by operator, then by creation time. By creation time alone, d (150) would come
    // second and c (300) last.
    EXPECT_EQ(all[0].tokenHash, QByteArray(32, 'a'));
    EXPECT_EQ(all[3].tokenHash, QByteArray(32, 'd'));
    EXPECT_EQ(m_other->sessions(2, 500).size(), 1u);

    // The two newest of operator 1 stay.
    m_store->trimSessions(1, 2);
    // Of a (100), b (200) and c (300), trimming to two drops a; the rest are listed oldest first.
    const auto kept = m_other->sessions(1, 500);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].tokenHash, QByteArray(32, 'b'));
    EXPECT_EQ(kept[1].tokenHash, QByteArray(32, 'c'));

    // The result is the number of sessions removed, here the two that trimming left. Operator 2
    // keeps d.
    EXPECT_EQ(m_store->removeSessionsOf(1), 2);
    EXPECT_TRUE(m_other->sessions(1, 500).empty());
    EXPECT_EQ(m_other->sessions(2, 500).size(), 1u);
}

TEST_P(StoreTest, LoginFailuresCountOnEveryConnectionAndAreForgottenAfterTheWindow)
{
    // A key without failures reads as a count of 0 and is no error.
    EXPECT_EQ(m_store->loginFailures(QStringLiteral("user:1")).count, 0);
    // The arguments are the key, the time of the failure and the start of the window. With a
    // window from 0, the failures at 100, 101 and 102 add up.
    EXPECT_EQ(m_store->addLoginFailure(QStringLiteral("user:1"), 100, 0).count, 1);
    EXPECT_EQ(m_other->addLoginFailure(QStringLiteral("user:1"), 101, 0).count, 2);
    const LoginFailures three = m_store->addLoginFailure(QStringLiteral("user:1"), 102, 0);
    EXPECT_EQ(three.count, 3);
    EXPECT_EQ(three.lastAt, 102);
    EXPECT_EQ(m_other->loginFailures(QStringLiteral("user:1")).count, 3);
    EXPECT_EQ(m_other->loginFailures(QStringLiteral("addr:127.0.0.1")).count, 0);

    // The last failure lies before the window: the count begins again.
    EXPECT_EQ(m_store->addLoginFailure(QStringLiteral("user:1"), 1000, 500).count, 1);
    // Clearing through one connection must show on the other, as counting does.
    m_other->clearLoginFailures(QStringLiteral("user:1"));
    EXPECT_EQ(m_store->loginFailures(QStringLiteral("user:1")).count, 0);
}

TEST_P(StoreTest, LoginEventsComeBackNewestFirst)
{
    m_store->addLoginEvent(LoginEvent{10, 1, QStringLiteral("10.0.0.1"), QStringLiteral("failed")});
    m_store->addLoginEvent(LoginEvent{11, 99, QStringLiteral("10.0.0.2"), QStringLiteral("throttled")});
    const auto events = m_other->loginEvents(10);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].userId, 99);
    EXPECT_EQ(events[0].event, QStringLiteral("throttled"));
    EXPECT_EQ(events[0].address, QStringLiteral("10.0.0.2"));
    EXPECT_EQ(events[1].time, 10);
    // The argument limits how many events are returned: of the two stored, one comes back.
    EXPECT_EQ(m_other->loginEvents(1).size(), 1u);
}

TEST_P(StoreTest, EveryPendingChangeGetsANewNumberAlsoAfterItWasRemoved)
{
    SettingVersion v;
    v.bh = m_store->newSettingId();
    v.kind = 1;
    v.ztbh = 1;
    v.zqnm = kFreeSecurity;
    v.maker = QStringLiteral("1");
    const std::int64_t first = m_store->putPending(v);
    EXPECT_GT(first, 0);
    EXPECT_EQ(m_other->record(v.bh).pending->bbh, first);
    const std::int64_t second = m_other->putPending(v);
    EXPECT_GT(second, first);
    m_store->removePending(v.bh);
    const std::int64_t third = m_store->putPending(v);
    EXPECT_GT(third, second);

    // The lists carry the number of the pending change, 0 for a committed row.
    ListScope scope;
    scope.books = {1};
    bool seen = false;
    m_other->listSettings(scope, [&](const SettingRow &row) {
        if (row.v.bh == v.bh) {
            seen = true;
            EXPECT_EQ(row.v.bbh, third);
        } else if (row.v.kind == 0) {
            EXPECT_EQ(row.v.bbh, 0);
        }
    });
    EXPECT_TRUE(seen);
}

// The lists of both stores over records in every state of a pending change, in two books of
// their own: what each list shows, in record order, as (record, kind, book, change number given).
TEST_P(StoreTest, ListsMergePendingChangesOverCommittedSettingsInRecordOrder)
{
    constexpr std::int64_t kMissingSecurity = 99999;   // no such security: empty columns
    m_store->putBook(Book{8, QStringLiteral("八")});
    m_store->putBook(Book{9, QStringLiteral("九")});
    std::map<char, std::int64_t> bh;
    const auto version = [&](char name, int kind, int ztbh, std::int64_t zqnm) {
        SettingVersion v;
        v.bh = bh[name];
        v.kind = kind;
        v.ztbh = ztbh;
        v.zqnm = zqnm;
        v.sfzt = 1;
        v.ztms = 2;
        v.date = QDate(2024, 1, 1).addDays(int(v.bh));   // distinct dates: the uniqueness rule holds
        v.maker = kind == ChangeNone ? QStringLiteral("1") : QStringLiteral("2");
        v.sjc = QDateTime(QDate(2024, 5, 1), QTime(10, 0)).addSecs(kind * 60);
        return v;
    };
    for (char name = 'A'; name <= 'I'; ++name)
        bh[name] = m_store->newSettingId();
    m_store->putCommitted(version('A', ChangeNone, 8, kFreeSecurity));              // committed only
    m_store->putCommitted(version('B', ChangeNone, 8, kFreeSecurity));              // modified in its book
    m_store->putPending(version('B', ChangeModified, 8, kFreeSecurity));
    m_store->putCommitted(version('C', ChangeNone, 8, kFreeSecurity));              // moved to book 9
    m_store->putPending(version('C', ChangeModified, 9, kFreeSecurity));
    m_store->putCommitted(version('D', ChangeNone, 9, kFreeSecurity));              // moved to book 8
    m_store->putPending(version('D', ChangeModified, 8, kFreeSecurity));
    m_store->putCommitted(version('E', ChangeNone, 8, kFreeSecurity));              // to be deleted
    m_store->putPending(version('E', ChangeDeleted, 8, kFreeSecurity));
    m_store->putPending(version('F', ChangeAdded, 8, kFreeSecurity));               // added
    m_store->putPending(version('G', ChangeAdded, 9, kFreeSecurity));
    m_store->putCommitted(version('H', ChangeNone, 8, kExchangeFund));              // market 1
    m_store->putPending(version('I', ChangeAdded, 8, kMissingSecurity));

    struct Case
    {
        const char *what;
        bool versions;
        std::vector<int> books;
        int sclb;
        const char *expected;   // name, kind, book, '+' with a change number, '-' without
    };
    const Case cases[] = {
        {"shown, book 8", false, {8}, 0, "A08- B28+ D28+ E38+ F18+ H08- I18+"},
        {"shown, book 9", false, {9}, 0, "C29+ G19+"},
        {"shown, both books", false, {8, 9}, 0, "A08- B28+ C29+ D28+ E38+ F18+ G19+ H08- I18+"},
        {"shown, book 8, market 3", false, {8}, 3, "A08- B28+ D28+ E38+ F18+"},
        {"shown, book 8, market 1", false, {8}, 1, "H08-"},
        {"versions, book 8", true, {8}, 0, "A08- B08- B28+ C08- D28+ E08- F18+ H08- I18+"},
        {"versions, book 9", true, {9}, 0, "C29+ D09- G19+"},
        {"versions, book 8, market 3", true, {8}, 3, "A08- B08- B28+ C08- D28+ E08- F18+"},
        {"no books", false, {}, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QStringList got;
        const auto collect = [&](const SettingRow &row) {
            char name = '?';
            for (const auto &[n, number] : bh) {
                if (number == row.v.bh)
                    name = n;
            }
            if (name == '?')
                return;   // the demo's own settings
            got << QStringLiteral("%1%2%3%4").arg(QChar::fromLatin1(name)).arg(row.v.kind).arg(row.v.ztbh)
                       .arg(QChar(row.v.bbh > 0 ? u'+' : u'-'));
            EXPECT_EQ(row.zqdm.isEmpty(), row.v.zqnm == kMissingSecurity) << row.v.bh;
            if (row.v.kind == ChangeDeleted) {   // the committed values with the deletion's maker and time
                EXPECT_EQ(row.v.maker, QStringLiteral("2"));
                EXPECT_EQ(row.v.sjc.time(), QTime(10, 3));
            }
        };
        const ListScope scope{c.books, c.sclb};
        if (c.versions)
            m_other->listVersions(scope, collect);
        else
            m_other->listSettings(scope, collect);
        EXPECT_EQ(got.join(u' ').toStdString(), c.expected);
    }
}

// A database of the first schema: sessions without a creation time, pending rows without a
// number. Opening it for the server brings it up to date and keeps its settings.
// The version is recorded by init; a newer one than this program knows is refused on open.
TEST_P(StoreTest, ADatabaseOfANewerSchemaIsRefused)
{
    EXPECT_EQ(m_store->schemaVersion(), kSchemaVersion);
    execSql(m_path, "UPDATE schema_version SET l_version = l_version + 1");
    // m_other was opened before the update and still sees the raised number, so the version is
    // read from the database and not remembered from opening.
    EXPECT_EQ(m_other->schemaVersion(), kSchemaVersion + 1);
    try {
        Server::open(m_path, {});
        ADD_FAILURE() << "opened";
    } catch (const StoreError &e) {
        // The message must name the version found in the database, one above the program's own.
        EXPECT_NE(std::string(e.what()).find("has schema version " + std::to_string(kSchemaVersion + 1)), std::string::npos)
            << e.what();
    }
    try {
        // Setting up a database that already exists must fail too; here any StoreError will do.
        initDatabase(m_path, demoOptions());
        ADD_FAILURE() << "initialised twice";
    } catch (const StoreError &) {
    }
}

TEST_F(SqliteStoreTest, AnOlderDatabaseIsUpgraded)
{
    const QByteArray file = m_path.toUtf8();
    m_store.reset();
    m_other.reset();
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(file.constData(), &db), SQLITE_OK);
    const char *downgrade =
        "DROP TABLE sessions; DROP TABLE login_failures; DROP TABLE login_audit; DROP TABLE counters;"
        "CREATE TABLE sessions(vc_tokenhash BLOB PRIMARY KEY, l_userid INTEGER NOT NULL, l_expires INTEGER NOT NULL);"
        "INSERT INTO sessions VALUES(x'00', 1, 99999999999);"
        "ALTER TABLE divrin_pending DROP COLUMN l_bbh; DROP TABLE schema_version;";
    ASSERT_EQ(sqlite3_exec(db, downgrade, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);

    EXPECT_EQ(storeFactory(m_path)->open()->schemaVersion(), 1);
    const auto server = Server::openSqlite(m_path, {});
    auto store = storeFactory(m_path)->open();
    EXPECT_EQ(store->schemaVersion(), kSchemaVersion);
    EXPECT_TRUE(store->sessions(0, 0).empty());
    ListScope scope;
    scope.books = {1, 2, 3, 4, 5};
    std::int64_t highest = 0;
    int pending = 0;
    store->listSettings(scope, [&](const SettingRow &row) {
        if (row.v.kind != 0) {
            ++pending;
            EXPECT_GT(row.v.bbh, 0);
            highest = std::max(highest, row.v.bbh);
        }
    });
    EXPECT_GT(pending, 0);
    SettingVersion v;
    v.bh = store->newSettingId();
    v.kind = 1;
    v.ztbh = 1;
    v.zqnm = kFreeSecurity;
    EXPECT_GT(store->putPending(v), highest);
    store->addSession(session('z', 1, 1, 2));
    EXPECT_EQ(store->loginFailures(QStringLiteral("user:1")).count, 0);
}

DIVRIN_ON_BOTH_STORES(StoreTest);

// The uniqueness rule asked of the index (a few witnesses) answers as the rule over every
// version of the pair, for every candidate and record replaced, over stored pairs that hold
// each kind of setting, committed and pending, many dates, and rows that must not count.
struct StoredVersion
{
    int record;          // 1..: a record of its own; the same number twice: committed and pending
    int kind;            // -1: committed; else the pending change's kind
    int sfzt, ztms, day; // day 0: no date
    std::int64_t zqnm = 0;   // 0: the pair's security
};

struct WitnessCase
{
    const char *name;
    bool conflicts;      // some candidate conflicts with what is stored
    std::vector<StoredVersion> stored;
    int dates = 0;       // and as many committed dated settings on days 101.. (a long history)
};

constexpr std::int64_t kPairSecurity = 990001;
constexpr std::int64_t kOtherSecurity = 990002;

void PrintTo(const WitnessCase &c, std::ostream *out)
{
    *out << c.name;
}

class UniquenessWitnesses : public StoreBase,
                            public ::testing::WithParamInterface<std::tuple<StoreKind, WitnessCase>>
{
protected:
    StoreKind storeKind() const override { return std::get<0>(GetParam()); }
};

TEST_P(UniquenessWitnesses, AnswerAsTheRuleOverEveryVersion)
{
    const WitnessCase &c = std::get<1>(GetParam());
    const auto day = [](int d) { return d ? QDate(2024, 1, 1).addDays(d - 1) : QDate(); };
    const std::int64_t first = m_store->newSettingIds(200 + c.dates);
    const auto store = [&](int record, int kind, int sfzt, int ztms, int d, std::int64_t zqnm) {
        SettingVersion v;
        v.bh = first + record;
        v.ztbh = 1;
        v.zqnm = zqnm ? zqnm : kPairSecurity;
        v.sfzt = sfzt;
        v.ztms = ztms;
        v.date = day(d);
        v.maker = QStringLiteral("1");
        if (kind < 0) {
            m_store->putCommitted(v);
        } else {
            v.kind = kind;
            m_store->putPending(v);
        }
    };
    m_store->begin(true);
    for (const StoredVersion &s : c.stored)
        store(s.record, s.kind, s.sfzt, s.ztms, s.day, s.zqnm);
    for (int i = 0; i < c.dates; ++i)
        store(100 + i, -1, 1, 2, 101 + i, 0);
    m_store->commit();

    struct Candidate { int sfzt, ztms, day; };
    const Candidate candidates[] = {{0, 0, 0}, {1, 1, 0}, {1, 2, 3}, {1, 2, 4}, {1, 2, 150}, {1, 2, 101 + c.dates / 2}};
    int conflicts = 0;
    for (const Candidate &k : candidates) {
        const SettingFields fields{1, kPairSecurity, k.sfzt, k.ztms, day(k.day)};
        for (int self : {0, 1, 2, 3, 100}) {
            const std::int64_t bh = self ? first + self : 0;
            m_other->begin(true);
            const QString scanned = uniquenessConflict(fields, QStringLiteral("X"), m_other->versionsOf(1, kPairSecurity), bh);
            const QString indexed = uniquenessConflict(*m_other, fields, QStringLiteral("X"), bh);
            m_other->rollback();
            EXPECT_EQ(indexed.toStdString(), scanned.toStdString())
                << "candidate " << k.sfzt << k.ztms << " day " << k.day << " replacing record " << self;
            conflicts += !scanned.isEmpty();
        }
    }
    EXPECT_EQ(conflicts > 0, c.conflicts);
}

const WitnessCase kWitnessCases[] = {
    {"EmptyPair", false, {}},
    {"NoReinvestment", true, {{1, -1, 0, 0, 0}}},
    {"Daily", true, {{1, -1, 1, 1, 0}}},
    {"OneDate", true, {{1, -1, 1, 2, 3}}},
    {"LongHistoryOfDates", true, {}, 300},
    {"LongHistoryAndTheCandidatesDate", true, {{1, -1, 1, 2, 3}}, 300},
    {"DatesBesideANoReinvestmentSetting", true, {{1, -1, 0, 0, 0}}, 40},
    {"PendingAddition", true, {{1, 1, 1, 1, 0}}},
    {"PendingModificationCountsBesideItsCommittedVersion", true, {{1, -1, 0, 0, 0}, {1, 2, 1, 2, 3}}},
    {"PendingDeletionIsNoVersion", false, {{1, 3, 1, 2, 3}}},
    {"ReplacedRecordOnlyAmongOthers", true, {{1, -1, 1, 2, 3}, {2, -1, 1, 2, 4}, {3, 2, 1, 2, 3}}},
    {"TwoOfAKind", true, {{1, -1, 0, 0, 0}, {2, -1, 0, 0, 0}, {3, -1, 1, 1, 0}, {3, 2, 1, 1, 0}}},
    {"OddValuesNeverCount", false, {{1, -1, 7, 0, 0}, {2, -1, 1, 0, 0}, {3, -1, 1, 3, 5}, {4, -1, 1, 2, 0}}},
    {"OtherSecurityDoesNotCount", false, {{1, -1, 0, 0, 0, kOtherSecurity}, {2, -1, 1, 2, 3, kOtherSecurity}}},
};

INSTANTIATE_TEST_SUITE_P(Table, UniquenessWitnesses,
                         ::testing::Combine(::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                                            ::testing::ValuesIn(kWitnessCases)),
                         [](const auto &info) {
                             return storeName({std::get<0>(info.param), info.index})
                                    + std::get<1>(info.param).name;
                         });


} // namespace
} // namespace divrin::server::testing
