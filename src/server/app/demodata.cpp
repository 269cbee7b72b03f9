/*
 * Creates the settings database and fills it, either with the code lists and the review parameter
 * alone or with a complete demo deployment. initDatabase does the work in one transaction: schema,
 * code lists, then for a demo the operators, books and securities, the hand-made settings, the
 * bulk settings and the parameters. The seeding helpers share the row order of kSecurities, from
 * which both the securities and the settings derive their ids. Errors inside are StoreError
 * exceptions that leave before the commit; initDemoDeployment turns them into text and then writes
 * the key to the configuration files.
 */
#include "demodata.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "config.h"
#include "credentials.h"
#include "database.h"
#include "rowsets.h"
#include "store.h"
#include "storeerror.h"
#include "sysparams.h"

namespace divrin::server {

namespace {

// One row of the demo securities. The zqlb and sclb values used in the table each have an entry in
// the lists of seedCodeLists. Accepted rows have zqlb 4 or 11, sclb 3 and hblx 1; each refused row
// breaks at least one of these.
struct DemoSecurity
{
    const char *code;
    const char *name;
    int zqlb;
    int sclb;
    int hblx;
};

// Accepted ones first (interbank, fund or wealth-management product, compounding money-market),
// then look-alikes that the settings must refuse.
const DemoSecurity kSecurities[] = {
    {"000198", "天弘余额货币A", 4, 3, 1},     {"000330", "汇添富现金宝", 4, 3, 1},
    {"000343", "华夏财富宝货币", 4, 3, 1},     {"000397", "汇添富全额宝", 4, 3, 1},
    {"000588", "招商招钱宝货币A", 4, 3, 1},    {"000621", "易方达现金增利B", 4, 3, 1},
    {"000638", "富国富钱包货币", 4, 3, 1},     {"000686", "建信嘉薪宝货币", 4, 3, 1},
    {"000719", "鹏华添利宝货币", 4, 3, 1},     {"000836", "国投瑞银添利宝", 4, 3, 1},
    {"001009", "工银添益快线", 4, 3, 1},       {"001134", "南方天天利货币B", 4, 3, 1},
    {"002753", "嘉实现金宝货币", 4, 3, 1},     {"003003", "华夏现金增利A", 4, 3, 1},
    {"004137", "博时合惠货币B", 4, 3, 1},      {"004545", "永赢天天利货币", 4, 3, 1},
    {"LC0001", "招银日日金1号", 11, 3, 1},     {"LC0002", "工银天天盈理财", 11, 3, 1},
    {"LC0003", "建行乾元日鑫月溢", 11, 3, 1},  {"LC0004", "中银日积月累", 11, 3, 1},
    {"LC0005", "交银现金添利1号", 11, 3, 1},   {"LC0006", "农银时时付", 11, 3, 1},
    {"LC0007", "兴银添利天天利", 11, 3, 1},    {"LC0008", "光大阳光碧机构款", 11, 3, 1},
    // Refused: another market, a simple-interest type, not money-market, another category.
    {"511990", "华宝添益货币ETF", 4, 1, 1},    {"511880", "银华日利货币ETF", 4, 1, 1},
    {"159001", "易方达保证金货币", 4, 2, 1},   {"159003", "招商快线货币ETF", 4, 2, 1},
    {"000009", "易方达天天理财A", 4, 3, 2},    {"000016", "华夏纯债债券A", 4, 3, 0},
    {"050003", "博时现金收益A", 4, 3, 2},      {"LC0101", "平安灵活宝单利型", 11, 3, 2},
    {"LC0102", "浦银季季鑫", 11, 3, 0},        {"LC0103", "民生天溢金定开", 11, 1, 1},
    {"190205", "19国开05", 2, 3, 0},           {"200210", "20国开10", 2, 3, 0},
    {"204001", "GC001", 3, 1, 0},              {"600036", "招商银行", 1, 1, 0},
    {"000001", "平安银行", 1, 2, 0},           {"110059", "浦发转债", 2, 1, 0},
};
// Must equal the number of accepted rows at the head of kSecurities. seedBulk uses indices 12 to
// 23, so a larger count would give settings to securities that are meant to be refused.
constexpr int kAccepted = 24;
constexpr int kDemoPairs = 12;    // accepted securities the hand-made settings use; the rest is for --demo-rows

// A security's id is this plus its row index: row 0 is 10001 and row 39 is 10040. seedReference
// and version() both count this way, so inserting a row shifts the ids of all later ones in both
// places.
constexpr std::int64_t kFirstZqnm = 10001;

// Builds one version of a setting. security is a row index in kSecurities, not an id. fhr 0
// becomes an empty string, which the pending versions use; the committed ones name an operator
// other than the maker.
SettingVersion version(std::int64_t bh, int kind, int ztbh, int security, int sfzt, int ztms, QDate date,
                       int maker, int fhr, const QDateTime &sjc)
{
    SettingVersion v;
    v.bh = bh;
    v.kind = kind;
    v.ztbh = ztbh;
    v.zqnm = kFirstZqnm + security;
    v.sfzt = sfzt;
    v.ztms = ztms;
    v.date = date;
    v.maker = QString::number(maker);
    v.fhr = fhr ? QString::number(fhr) : QString();
    v.sjc = sjc;
    return v;
}

// Needs result.passwords filled for operators 1 to 3 in that order, as initDatabase does first;
// only the hashes reach the store.
void seedReference(Store &store, const InitResult &result)
{
    const char *const users[] = {"张三", "李四", "王五"};
    for (int id = 1; id <= 3; ++id)
        store.putUser(User{id, QString::fromUtf8(users[id - 1]), hashPassword(result.passwords[id - 1].second), true, {}});

    const char *const books[] = {"华夏现金增利账套", "南方天天利账套", "嘉实货币账套", "招商理财一号账套", "工银现金宝账套"};
    for (int ztbh = 1; ztbh <= 5; ++ztbh) {
        store.putBook(Book{ztbh, QString::fromUtf8(books[ztbh - 1])});
        store.setGrant(1, ztbh, 7);
        store.setGrant(2, ztbh, 7);
    }
    // Operator 3 gets books 1 and 2 only, with a smaller grant value than the other two operators
    // have on all five books.
    store.setGrant(3, 1, 1);
    store.setGrant(3, 2, 1);
    for (int id = 1; id <= 3; ++id)
        store.setFormGrant(id, QString(), 1);

    int index = 0;
    for (const DemoSecurity &s : kSecurities) {
        store.putSecurity(Security{kFirstZqnm + index, QString::fromUtf8(s.code), QString::fromUtf8(s.name),
                                   s.zqlb, s.sclb, s.hblx});
        ++index;
    }
}

// Every setting stands in the audit as it was made, so that check --deep finds its values there.
void auditSeeded(Store &store, const SettingRecord &record, const QDateTime &at)
{
    // At least one version must be present, or this reads an empty optional. Where both are, they
    // carry the same bh, so either would name the setting.
    const std::int64_t bh = record.committed ? record.committed->bh : record.pending->bh;
    store.addAudit(AuditEntry{0, QStringLiteral("init --demo"), bh, {}, auditJson(record), at, {}, 0, {}});
}

// A few dozen settings in every change state, each book and security following the uniqueness rule.
void seedSettings(Store &store)
{
    const QDateTime at(QDate(2024, 3, 1), QTime(9, 30));
    const QDate d1(2024, 6, 30), d2(2024, 12, 31), d3(2025, 6, 30);
    for (int ztbh = 1; ztbh <= 5; ++ztbh) {
        // The six steps give each book six different securities and each of the six patterns once.
        // Book 1 with s = 4 gets security 5 and pattern 3, a pending addition. Five books make 30
        // pairs, and since pattern 2 stores two settings, 35 settings in all.
        for (int s = 0; s < kDemoPairs; s += 2) {
            const int security = (s + ztbh) % kDemoPairs;
            const int pattern = (ztbh + s / 2) % 6;
            // Not const, because pattern 2 needs a second id. A pending change to a committed
            // setting reuses the id, which ties the two versions together.
            std::int64_t bh = store.newSettingId();
            const auto put = [&](std::optional<SettingVersion> committed, std::optional<SettingVersion> pending) {
                if (committed)
                    store.putCommitted(*committed);
                if (pending)
                    store.putPending(*pending);
                auditSeeded(store, SettingRecord{committed, pending}, at);
            };
            switch (pattern) {
            case 0:   // committed, no reinvestment
                put(version(bh, ChangeNone, ztbh, security, 0, 0, {}, 1, 2, at), std::nullopt);
                break;
            case 1:   // committed, daily
                put(version(bh, ChangeNone, ztbh, security, 1, 1, {}, 2, 1, at), std::nullopt);
                break;
            case 2:   // committed on two dates
                put(version(bh, ChangeNone, ztbh, security, 1, 2, d1, 1, 2, at), std::nullopt);
                // The second setting has the same book and security, and only its date tells it
                // from the first.
                bh = store.newSettingId();
                put(version(bh, ChangeNone, ztbh, security, 1, 2, d2, 1, 2, at), std::nullopt);
                break;
            case 3:   // pending addition by operator 1
                put(std::nullopt, version(bh, ChangeAdded, ztbh, security, 1, 2, d3, 1, 0, at.addDays(2)));
                break;
            case 4:   // pending modification by operator 1: daily becomes a date
                put(version(bh, ChangeNone, ztbh, security, 1, 1, {}, 2, 1, at),
                    version(bh, ChangeModified, ztbh, security, 1, 2, d1, 1, 0, at.addDays(3)));
                break;
            case 5:   // pending deletion by operator 2
                // The pending deletion repeats the committed values; what differs is the kind, the
                // maker, the empty fhr and the time.
                put(version(bh, ChangeNone, ztbh, security, 0, 0, {}, 1, 2, at),
                    version(bh, ChangeDeleted, ztbh, security, 0, 0, {}, 2, 0, at.addDays(4)));
                break;
            }
        }
    }
}

// Committed settings on distinct dates, over the securities the hand-made ones leave free.
void seedBulk(Store &store, int rows, int book)
{
    const QDateTime at(QDate(2024, 1, 2), QTime(8, 0));
    const QDate first(2000, 1, 1);
    const int books = book > 0 ? 1 : 5;
    // The number of book and security pairs in one round: 5 * 12 = 60 over all books, or 12 when a
    // single book is asked for.
    const int pairs = books * (kAccepted - kDemoPairs);
    // The ids are taken as one consecutive run, since row i uses firstBh + i. With no rows nothing
    // is reserved.
    const std::int64_t firstBh = rows ? store.newSettingIds(rows) : 0;
    for (int i = 0; i < rows; ++i) {
        // Each round visits every pair once and the next round moves one day on, so no pair gets
        // the same date twice. Over all books, i = 67 is pair 7: book 7 % 5 + 1 = 3, security 12 +
        // 7 / 5 = 13, date 2000-01-02. The securities start at 12, clear of those in seedSettings.
        const int pair = i % pairs;
        const int ztbh = book > 0 ? book : pair % 5 + 1;
        const int security = kDemoPairs + pair / books;
        const SettingVersion committed = version(firstBh + i, 0, ztbh, security, 1, 2, first.addDays(i / pairs),
                                                 1 + i % 2, 2 - i % 2, at);
        store.putCommitted(committed);
        auditSeeded(store, SettingRecord{committed, std::nullopt}, at);
    }
}

} // namespace

// Runs for demo and production databases alike, as neither has these lists after createSchema
// alone.
void seedCodeLists(Store &store)
{
    const std::pair<const char *, const char *> categories[] = {
        {"1", "股票"}, {"2", "债券"}, {"3", "回购"}, {"4", "基金"}, {"5", "权证"}, {"11", "理财产品"}};
    for (const auto &c : categories)
        store.addDictEntry(QStringLiteral("证券类别"), {QString::fromUtf8(c.first), QString::fromUtf8(c.second)});
    const std::pair<const char *, const char *> markets[] = {
        {"1", "上海证券交易所"}, {"2", "深圳证券交易所"}, {"3", "银行间市场"}, {"4", "场外市场"}};
    for (const auto &m : markets)
        store.addDictEntry(QStringLiteral("交易市场"), {QString::fromUtf8(m.first), QString::fromUtf8(m.second)});
}

InitResult initDatabase(const QString &database, const InitOptions &options)
{
    const std::string name = databaseName(database).toStdString();
    const bool file = !isPostgresUrl(database);
    // An existing file of zero bytes counts as new and is filled; only one with content is
    // refused.
    if (file && QFileInfo(database).exists() && QFileInfo(database).size() > 0)
        throw StoreError("database " + name + " already exists; nothing was changed");
    InitResult result;
    result.paramCipherKey = options.paramCipherKey;
    // Only the demo needs a key here, because it enciphers two of its parameters; otherwise an
    // empty key is returned as it came.
    if (options.demo && result.paramCipherKey.isEmpty())
        result.paramCipherKey = newParamCipherKey();
    for (int id = 1; id <= 3; ++id)
        result.passwords.emplace_back(id, options.password.isEmpty() ? QString::number(id) : options.password);

    if (file && !QDir().mkpath(QFileInfo(database).absolutePath()))
        throw StoreError("cannot create the directory of " + name);
    const std::unique_ptr<Store> store = storeFactory(database, 10000, true)->open();
    // The schema and the demo data are one transaction: a failure leaves nothing behind.
    Transaction tx(*store, true);
    // The file test above does not cover a PostgreSQL URL, so the schema version is what protects
    // a database in use there. It must be read before createSchema.
    if (store->schemaVersion() > 0)
        throw StoreError("database " + name + " already holds a settings schema; nothing was changed");
    store->createSchema();
    seedCodeLists(*store);
    if (options.demo) {
        seedReference(*store, result);
        seedSettings(*store);
        seedBulk(*store, options.demoRows, options.demoBook);
        // storeParam returns its error as text. Each later call runs only while that is empty, so
        // the first error is the one thrown. The modes other than 0 are given the key; mode 0 gets
        // an empty one.
        QString error = storeParam(*store, 0, QString::fromLatin1(kReviewParam), QStringLiteral("1"), 2,
                                   result.paramCipherKey);
        if (error.isEmpty())
            error = storeParam(*store, 0, QStringLiteral("FHSZ_ZTRQTS"), QStringLiteral("5"), 0, {});
        if (error.isEmpty())
            error = storeParam(*store, 0, QStringLiteral("XTCS_MMYXQ"), QStringLiteral("90"), 1, result.paramCipherKey);
        if (error.isEmpty())
            error = storeParam(*store, 0, QStringLiteral("QYGMSF"), QStringLiteral("0"), 0, {});
        if (!error.isEmpty())
            throw StoreError(error.toStdString());
    } else {
        // Production: no operator, book or security; the review as asked, on by default, in
        // plain text so that it holds whatever becomes of the deployment key.
        result.passwords.clear();
        const QString error = storeParam(*store, 0, QString::fromLatin1(kReviewParam),
                                         options.review ? QStringLiteral("1") : QStringLiteral("0"), 0, {});
        if (!error.isEmpty())
            throw StoreError(error.toStdString());
    }
    // Must stay the last step on the store: each throw above leaves the transaction uncommitted.
    tx.commit();
    return result;
}

QString initDemoDeployment(const QString &dbPath, const InitOptions &options, const QString &serverConfigPath,
                           const QString &deskConfigPath, InitResult *result)
{
    // Works on a copy with demo forced on, so the caller's options need not set it and stay
    // unchanged.
    InitOptions demo = options;
    demo.demo = true;
    try {
        *result = initDatabase(dbPath, demo);
    } catch (const StoreError &e) {
        return QString::fromStdString(e.what());
    }
    QString error;
    // The database is committed by now, so an error from here on concerns the configuration files
    // only. The key comes from the result because initDatabase may have generated it, and both
    // files must hold the one that enciphered the parameters.
    if (!writeServerKey(serverConfigPath, result->paramCipherKey, &error))
        return error;
    if (!deskConfigPath.isEmpty() && !writeHostConfig(deskConfigPath, result->paramCipherKey, dbPath, &error))
        return error;
    return {};
}

} // namespace divrin::server
