// The return of a pending change, its notice to the maker, the history of a setting and the
// whole-workbook answers of the import check, in-process on a copy of the demo database.
#include "serverfixture.h"
#include "store.h"

using namespace divrin::server;
using namespace divrin::server::testing;

namespace {

// Holds the one helper the tests share. It is used twice: wrapped by OnBothStores for the
// parameterised tests, and plain, as ReviewOnSqlite, for the upgrade test that needs SQLite alone.
class ReviewBase : public ServerTest
{
protected:
    // A pending addition of book `ztbh` by operator 1; gives its number.
    std::int64_t addPending(int ztbh = 5, std::int64_t zqnm = kFreeSecurity)
    {
        // The values make a dated setting: sfzt 1, ztms 2 and the date 2025-01-01, which the
        // notice and history tests read back. A test needing several records passes a different
        // zqnm for each, because two settings of one book and security with the same date
        // conflict.
        return add(1, ztbh, zqnm, "1", "2", "20250101");
    }
};

class Review : public OnBothStores<ReviewBase> {};
using ReviewOnSqlite = ReviewBase;

TEST_P(Review, ReturnDiscardsThePendingChangeAndRecordsReasonAndChecker)
{
    // The audit rows are counted after the addition, so the difference checked below is the
    // return's row alone.
    const std::int64_t bh = addPending();
    const std::int64_t audits = auditRows();
    // The reason is sent with spaces at both ends; the entry below must hold it trimmed.
    ASSERT_GE(call(2, "Divrin_Return", returnText(bh, QStringLiteral("  日期填错，应为每日转投  "))).result, 0);
    EXPECT_EQ(listedKind(bh), -1);   // a returned addition is gone, as after an undo
    // Two entries are expected, the addition and the return. They come oldest first, so back() is
    // the return.
    const std::vector<AuditRecord> entries = store()->auditOf(bh);
    ASSERT_EQ(std::int64_t(entries.size()), 2);
    EXPECT_EQ(auditRows(), audits + 1);
    const AuditEntry &e = entries.back().entry;
    EXPECT_EQ(e.method, "Divrin_Return");
    EXPECT_EQ(e.userId, 2);
    EXPECT_EQ(e.reason, QStringLiteral("日期填错，应为每日转投"));
    // The user to notify is the maker of the change, operator 1, while userId is the checker who
    // returned it.
    EXPECT_EQ(e.notifyUser, 1);
    EXPECT_TRUE(e.time.isValid());
    EXPECT_TRUE(e.after.isEmpty());

    // A returned modification leaves the committed version.
    const std::int64_t edited = addPending(5, kFreeSecurity + 1);
    // Verifying first gives the record a committed version. Only then does the edit count as a
    // modification (kind 2); the return must bring it back to kind 0, not remove it.
    ASSERT_GE(call(2, "Divrin_Verify", verifyText(edited)).result, 0);
    ASSERT_GE(call(1, "Divrin_Edit", QStringLiteral("<Param Verify=\"1\" bh=\"%1\" ztbh=\"5\" zqnm=\"%2\" sfzt=\"0\" "
                                                    "ztms=\"\" ztrq=\"\"/>").arg(edited).arg(kFreeSecurity + 1))
                  .result, 0);
    EXPECT_EQ(listedKind(edited), 2);
    ASSERT_GE(call(2, "Divrin_Return", returnText(edited, QStringLiteral("不同意"))).result, 0);
    EXPECT_EQ(listedKind(edited), 0);
}

TEST_P(Review, ReturnRules)
{
    // This record stays pending through all the refused calls and is used up only by the
    // 200-character return further down, so the order of the steps matters.
    const std::int64_t bh = addPending();
    // Operator 3 can see book 1 but may not verify it. That is why the refusal names the missing
    // right; for book 5, which is hidden from this operator, the answer is that the record does
    // not exist.
    const std::int64_t otherBook = addPending(1, kFreeSecurity + 2);
    const QString tooLong(201, QChar(u'错'));
    struct Case
    {
        const char *what;
        int user;
        QString text;
        const char *error;
    };
    // Each row breaks one rule. The three spaces show that a reason is trimmed before it is tested
    // for being empty, and 201 characters is one past the limit.
    const Case cases[] = {
        {"the maker", 1, returnText(bh, QStringLiteral("理由")), "不能退回自己提交的修改"},
        {"no reason", 2, returnText(bh, QStringLiteral("   ")), "请填写退回原因"},
        {"reason over 200", 2, returnText(bh, tooLong), "退回原因不能超过200个字"},
        {"no verify right", 3, returnText(otherBook, QStringLiteral("理由")), "没有账套1的复核权限"},
        {"bad number", 2, QStringLiteral("<Params bh=\"x\" bbh=\"1\" thyy=\"x\"/>"), "格式错误"},
    };
    // Taken after both additions: a refused return must leave the pending change in place and
    // write no audit row.
    const std::int64_t audits = auditRows();
    for (const Case &c : cases) {
        const CallResult r = call(c.user, "Divrin_Return", c.text);
        EXPECT_LT(r.result, 0) << c.what;
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.error))) << c.what << ": " << r.error.toStdString();
    }
    EXPECT_EQ(listedKind(bh), 1);
    EXPECT_EQ(auditRows(), audits);

    // Only the change the checker was shown: a request without its number, or with the number
    // of a change replaced since, returns nothing.
    const QString shown = returnText(bh, QStringLiteral("理由"));
    // The text in `shown` was built before this edit, so its bbh names the change that the edit
    // replaces. Editing a pending addition leaves it an addition, so the kind is still 1
    // afterwards.
    ASSERT_GE(call(1, "Divrin_Edit", QStringLiteral("<Param Verify=\"1\" bh=\"%1\" ztbh=\"5\" zqnm=\"%2\" sfzt=\"0\" "
                                                    "ztms=\"\" ztrq=\"\"/>").arg(bh).arg(kFreeSecurity))
                  .result, 0);
    // The second text leaves out bbh altogether. It gets the same answer as an outdated number, so
    // a client cannot skip the check by omitting it.
    for (const QString &text : {shown, QStringLiteral("<Params bh=\"%1\" thyy=\"理由\"/>").arg(bh)}) {
        const CallResult stale = call(2, "Divrin_Return", text);
        EXPECT_LT(stale.result, 0);
        EXPECT_TRUE(stale.error.contains(QStringLiteral("该记录的修改已变化"))) << stale.error.toStdString();
    }
    EXPECT_EQ(listedKind(bh), 1);
    // 200 characters are allowed.
    EXPECT_GE(call(2, "Divrin_Return", returnText(bh, QString(200, QChar(u'错')))).result, 0);

    // Nothing pending any more; and a record of a book the operator cannot see answers like
    // a missing one, whatever its state.
    const CallResult done = call(2, "Divrin_Return", returnText(bh, QStringLiteral("理由")));
    EXPECT_TRUE(done.error.contains(QStringLiteral("记录不存在"))) << done.error.toStdString();
    const std::int64_t pendingOn5 = addPending(5, kFreeSecurity + 3);
    const CallResult hidden = call(3, "Divrin_Return", returnText(pendingOn5, QStringLiteral("理由")));
    const CallResult missing = call(3, "Divrin_Return", returnText(999999, QStringLiteral("理由")));
    // The two answers may differ only in the record number. After 999999 is swapped for the real
    // number they must be equal, so operator 3 cannot tell that the record exists.
    EXPECT_EQ(hidden.error, QString(missing.error).replace(QStringLiteral("999999"), QString::number(pendingOn5)));
    const std::int64_t committed = addPending(5, kFreeSecurity + 4);
    ASSERT_GE(call(2, "Divrin_Verify", verifyText(committed)).result, 0);
    // Operator 1 made this record, yet the answer is that nothing is pending, not that one cannot
    // return one's own change.
    const CallResult none = call(1, "Divrin_Return", returnText(committed, QStringLiteral("理由")));
    EXPECT_TRUE(none.error.contains(QStringLiteral("没有待复核的修改"))) << none.error.toStdString();
}

// A failing audit write undoes the return: both are one transaction.
TEST_P(Review, ReturnAndItsAuditAreOneTransaction)
{
    const std::int64_t bh = addPending();
    // The trigger is created after the addition and fires only for the return's audit row, so the
    // insert fails at that point alone. PostgreSQL needs a separate trigger function; SQLite can
    // raise the error in the trigger body.
    execSql(m_db, storeKind() == StoreKind::Sqlite
                      ? "CREATE TRIGGER no_return BEFORE INSERT ON audit_log WHEN NEW.vc_method = 'Divrin_Return'"
                        " BEGIN SELECT RAISE(ABORT, 'audit refused'); END;"
                      : "CREATE FUNCTION no_return() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
                        " RAISE EXCEPTION 'audit refused'; END $$;"
                        " CREATE TRIGGER no_return BEFORE INSERT ON audit_log FOR EACH ROW"
                        " WHEN (NEW.vc_method = 'Divrin_Return') EXECUTE FUNCTION no_return();");
    const CallResult r = call(2, "Divrin_Return", returnText(bh, QStringLiteral("理由")));
    EXPECT_LT(r.result, 0);
    // Still kind 1: the removal of the pending addition was rolled back along with the failed
    // audit insert.
    EXPECT_EQ(listedKind(bh), 1);
}

TEST_P(Review, MakerIsToldOnceOfReturnedChanges)
{
    // Two returns by one checker, so that the order of the notices can be checked as well as their
    // number.
    const std::int64_t first = addPending();
    const std::int64_t second = addPending(5, kFreeSecurity + 1);
    ASSERT_GE(call(2, "Divrin_Return", returnText(first, QStringLiteral("第一条的原因"))).result, 0);
    ASSERT_GE(call(2, "Divrin_Return", returnText(second, QStringLiteral("第二条的原因"))).result, 0);

    // Asking as the checker comes first on purpose: it must neither show the notices nor use them
    // up, since the maker's call after it still has to find both.
    EXPECT_EQ(rows(call(2, "Divrin_Returned", {}))->recordCount(), 0);   // the checker is not told
    auto notice = rows(call(1, "Divrin_Returned", {}));
    ASSERT_EQ(notice->recordCount(), 2);
    notice->moveFirst();
    // The first record returned comes first. Both additions are already gone, so the book, code,
    // kind and date in the notice cannot be read from the pending setting.
    EXPECT_EQ(notice->value(QStringLiteral("l_bh")).toInt64(), first);
    EXPECT_EQ(notice->value(QStringLiteral("l_ztbh")).toInt(), 5);
    EXPECT_FALSE(notice->value(QStringLiteral("vc_zqdm")).toString().isEmpty());
    EXPECT_EQ(notice->value(QStringLiteral("l_xgbz")).toInt(), 1);
    EXPECT_EQ(notice->value(QStringLiteral("d_date")).toDate(), QDate(2025, 1, 1));
    EXPECT_EQ(notice->value(QStringLiteral("vc_thr")).toString(), QStringLiteral("李四"));
    EXPECT_EQ(notice->value(QStringLiteral("vc_thyy")).toString(), QStringLiteral("第一条的原因"));
    EXPECT_TRUE(notice->value(QStringLiteral("d_thsj")).toDateTime().isValid());
    // The first call marked the notices as told, so the same question now gives an empty rowset,
    // not an error.
    EXPECT_EQ(rows(call(1, "Divrin_Returned", {}))->recordCount(), 0);

    // A return made after the maker has asked is announced by itself; the two earlier ones do not
    // come back.
    const std::int64_t third = addPending(5, kFreeSecurity + 2);
    ASSERT_GE(call(2, "Divrin_Return", returnText(third, QStringLiteral("第三条"))).result, 0);
    notice = rows(call(1, "Divrin_Returned", {}));
    ASSERT_EQ(notice->recordCount(), 1);
    notice->moveFirst();
    EXPECT_EQ(notice->value(QStringLiteral("l_bh")).toInt64(), third);
}

TEST_P(Review, HistoryListsEveryChangeNewestFirst)
{
    // Six steps give six rows: add, verify, edit, return, delete, undo. The undo takes back the
    // pending deletion, and both stay in the history.
    const std::int64_t bh = addPending();
    ASSERT_GE(call(2, "Divrin_Verify", verifyText(bh)).result, 0);
    ASSERT_GE(call(1, "Divrin_Edit", QStringLiteral("<Param Verify=\"1\" bh=\"%1\" ztbh=\"5\" zqnm=\"%2\" sfzt=\"1\" "
                                                    "ztms=\"1\" ztrq=\"\"/>").arg(bh).arg(kFreeSecurity))
                  .result, 0);
    ASSERT_GE(call(2, "Divrin_Return", returnText(bh, QStringLiteral("按日转投不符合合同"))).result, 0);
    ASSERT_GE(call(1, "Divrin_Del", QStringLiteral("<Param Verify=\"1\" bh=\"%1\"/>").arg(bh)).result, 0);
    ASSERT_GE(call(1, "Divrin_Undo", QStringLiteral("<Param bh=\"%1\"/>").arg(bh)).result, 0);

    auto h = rows(call(2, "Divrin_History", QStringLiteral("<Param bh=\"%1\"/>").arg(bh)));
    ASSERT_EQ(h->recordCount(), 6);
    QStringList actions;
    for (h->moveFirst(); !h->eof(); h->moveNext())
        actions << h->value(QStringLiteral("vc_action")).toString();
    EXPECT_EQ(actions.join(u','), QStringLiteral("撤销,删除,退回,修改,复核,新增"));

    // The return: the pending daily values went back to the committed dated ones.
    h->moveFirst();
    // Two steps down from the newest row, past the undo and the deletion, lead to the return.
    h->moveNext();
    h->moveNext();
    EXPECT_EQ(h->value(QStringLiteral("vc_czy")).toString(), QStringLiteral("李四"));
    EXPECT_EQ(h->value(QStringLiteral("vc_thyy")).toString(), QStringLiteral("按日转投不符合合同"));
    // The _old columns hold the values before the action and the plain ones those after it. For
    // the return that is ztms 1 without a date, then ztms 2 with 2025-01-01.
    EXPECT_EQ(h->value(QStringLiteral("l_ztms_old")).toInt(), 1);
    EXPECT_EQ(h->value(QStringLiteral("l_ztms")).toInt(), 2);
    EXPECT_TRUE(h->value(QStringLiteral("d_date_old")).isNull());
    EXPECT_EQ(h->value(QStringLiteral("d_date")).toDate(), QDate(2025, 1, 1));
    // The edit: dated to daily.
    h->moveNext();
    EXPECT_EQ(h->value(QStringLiteral("vc_czy")).toString(), QStringLiteral("张三"));
    EXPECT_EQ(h->value(QStringLiteral("l_ztms_old")).toInt(), 2);
    EXPECT_EQ(h->value(QStringLiteral("l_ztms")).toInt(), 1);
    EXPECT_TRUE(h->value(QStringLiteral("vc_thyy")).isNull());
    // The addition: nothing before it.
    h->moveLast();
    // The last row is the oldest, the addition. Its _old columns are null because no record stood
    // before it.
    EXPECT_TRUE(h->value(QStringLiteral("l_ztbh_old")).isNull());
    EXPECT_EQ(h->value(QStringLiteral("l_ztbh")).toInt(), 5);
    EXPECT_FALSE(h->value(QStringLiteral("vc_zqdm")).toString().isEmpty());

    // Divrin_Item's rights: a book the operator cannot use answers like a missing record.
    const CallResult hidden = call(3, "Divrin_History", QStringLiteral("<Param bh=\"%1\"/>").arg(bh));
    EXPECT_LT(hidden.result, 0);
    EXPECT_TRUE(hidden.error.contains(QStringLiteral("记录不存在"))) << hidden.error.toStdString();
}

TEST_P(Review, CheckImportAnswersEveryQuestionInOneCall)
{
    // The answers of ZtbhIsNull, ZtbhIsRight and Divrin_CheckZqdm, item by item.
    const QString text = QStringLiteral("<Param ><Item ztbh=\"1\"/><Item ztbh=\"5\"/><Item ztbh=\"9\"/>"
                                        "<Item ztbh=\"x&amp;\"/><Item zqdm=\"%1\" zqlb=\"%2\"/>"
                                        "<Item zqdm=\"511990\" zqlb=\"4\"/><Item zqdm=\"%1\" zqlb=\"x\"/></Param>");
    // The code, its zqnm and its zqlb are looked up through the server's own lists, so the test
    // does not depend on particular securities in the demo data.
    auto known = rows(call(1, "Divrin_FillZqdm", {}));
    known->moveFirst();
    const QString zqdm = known->value(QStringLiteral("vc_zqdm")).toString();
    const std::int64_t zqnm = known->value(QStringLiteral("l_zqnm")).toInt64();
    auto info = rows(call(1, "Divrin_FillZqxx", QStringLiteral("<Param zqnm=\"%1\"/>").arg(zqnm)));
    info->moveFirst();
    const int zqlb = info->value(QStringLiteral("l_zqlb")).toInt();

    // One arg call fills both places of %1, so the fifth and seventh items ask for the same code
    // and differ only in zqlb.
    auto rs = rows(call(3, "Divrin_CheckImport", text.arg(zqdm).arg(zqlb)));
    ASSERT_EQ(rs->recordCount(), 7);
    struct Expect
    {
        int exists, right;   // -1: null
        std::int64_t zqnm;   // 0: null
    };
    // Item by item for operator 3: book 1 exists and is usable, book 5 exists but is not, book 9
    // is unknown, and the fourth is no number. Then come the known code, a code that finds
    // nothing, and the known code with an unreadable zqlb.
    const Expect expected[] = {{1, 1, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {-1, -1, zqnm}, {-1, -1, 0}, {-1, -1, 0}};
    rs->moveFirst();
    // Rows are matched to items by position alone, so the answer must keep the order of the
    // request and give a row even to an item it cannot read.
    for (const Expect &e : expected) {
        const auto n = [&](const char *f) { return rs->value(QString::fromLatin1(f)); };
        if (e.exists < 0) {
            EXPECT_TRUE(n("l_exists").isNull());
            EXPECT_TRUE(n("l_right").isNull());
        } else {
            EXPECT_EQ(n("l_exists").toInt(), e.exists);
            EXPECT_EQ(n("l_right").toInt(), e.right);
        }
        if (e.zqnm)
            EXPECT_EQ(n("l_zqnm").toInt64(), e.zqnm);
        else
            EXPECT_TRUE(n("l_zqnm").isNull());
        rs->moveNext();
    }
}

} // namespace

namespace {

// A database written before the return existed is brought up to date when it is opened.
TEST_F(ReviewOnSqlite, OlderDatabaseIsUpgradedOnOpen)
{
    // The server is closed before the schema is changed behind it, and opening it again is what
    // runs the upgrade.
    m_server.reset();
    // The indexes go first, because SQLite refuses to drop a column that an index still uses.
    execSql(m_db, "DROP INDEX audit_log_bh; DROP INDEX audit_log_notify; DROP TABLE audit_announced;"
                  " ALTER TABLE audit_log DROP COLUMN vc_reason; ALTER TABLE audit_log DROP COLUMN l_notify;");
    m_server = Server::openSqlite(m_db, options());
    // The tokens came from the server that was closed, so the maker and the checker log in again
    // on the new one.
    for (int user = 1; user <= 2; ++user)
        m_tokens[user] = m_server->loginTrusted(user).token;
    const std::int64_t bh = addPending();
    // The return needs the reason and notify columns and the notice needs the announced table, so
    // this pair of calls exercises what was removed above.
    ASSERT_GE(call(2, "Divrin_Return", returnText(bh, QStringLiteral("理由"))).result, 0);
    EXPECT_EQ(rows(call(1, "Divrin_Returned", {}))->recordCount(), 1);
}

// Without this instantiation the TEST_P cases of Review would have no store to run on.
DIVRIN_ON_BOTH_STORES(Review);

} // namespace
