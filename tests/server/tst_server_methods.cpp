// The business methods in-process on a copy of the demo database: review flow, rights, checks,
// uniqueness, import, audit, look-ups, host methods and system parameters.
#include <atomic>
#include <thread>

#include <QJsonDocument>
#include <QJsonObject>

#include "cipher/zkPwd.h"

#include "credentials.h"
#include "serverfixture.h"
#include "store.h"
#include "sysparams.h"

using namespace divrin::server;
using namespace divrin::server::testing;

namespace {

// One record of an import, with the values put in as they are and not escaped for XML. The last
// three go into a single arg() call, so a percent sign in one value is not taken for the place of
// the next.
QString itemText(int ztbh, std::int64_t zqnm, const char *sfzt, const char *ztms, const char *ztrq)
{
    return QStringLiteral("<Item ztbh=\"%1\" zqnm=\"%2\" sfzt=\"%3\" ztms=\"%4\" ztrq=\"%5\" Verify=\"1\"/>")
        .arg(ztbh).arg(zqnm).arg(QString::fromLatin1(sfzt), QString::fromLatin1(ztms), QString::fromLatin1(ztrq));
}

// Asks for all five books of the demo data. An operator with rights on fewer of them gets the rows
// of those alone, so the same text serves for each operator.
const QString kAllBooks = QStringLiteral("<Param Verify=\"1\" ztbh=\"1,2,3,4,5\" sclb=\"3\"/>");

class Methods : public BothStores
{
protected:
    // Rows in the list as `user` sees it, pending additions included. Tests take it before and
    // after a refused call to show that nothing was added.
    int listCount(int user = 1) { return rows(call(user, "Divrin_List", kAllBooks))->recordCount(); }

    // Changes the review parameter directly in the store, not through a business method.
    // storeParam returns an error text, empty on success; the ASSERT then leaves before the
    // commit, so a failed change is not kept. Tests call it before the additions it is meant to
    // affect.
    void setReview(const char *value)
    {
        auto s = store();
        Transaction tx(*s, true);
        ASSERT_TRUE(storeParam(*s, 0, QString::fromLatin1(kReviewParam), QString::fromLatin1(value), 0, {}).isEmpty());
        tx.commit();
    }
};

// Takes one record through its whole life. The kinds that listedKind gives are 0 for a committed
// record, 1 for a pending addition, 2 for a pending modification, 3 for a pending deletion and -1
// for a record not in the list.
TEST_P(Methods, ReviewFlowAddVerifyEditUndoDelete)
{
    const std::int64_t bh = add(1, 5, kFreeSecurity, "1", "2", "20250101");
    EXPECT_EQ(listedKind(bh), 1);
    auto item = rows(call(1, "Divrin_Item", QStringLiteral("<Params bh=\"%1\" Verify=\"1\" Action=\"View\"/>").arg(bh)));
    ASSERT_EQ(item->recordCount(), 1);
    item->moveFirst();
    EXPECT_EQ(item->value(QStringLiteral("vc_maker")).toString(), "1");
    EXPECT_EQ(item->value(QStringLiteral("d_date")).toDate(), QDate(2025, 1, 1));

    // The maker may not verify; another operator with the verify right may.
    CallResult r = call(1, "Divrin_Verify", verifyText(bh));
    EXPECT_LT(r.result, 0);
    EXPECT_TRUE(r.error.contains(QStringLiteral("不能复核自己"))) << r.error.toStdString();
    // The refused verification changes nothing: the addition still waits, and operator 2 can
    // verify it next.
    EXPECT_EQ(listedKind(bh), 1);
    ASSERT_GE(call(2, "Divrin_Verify", verifyText(bh)).result, 0);
    // A list is a snapshot of its call, so it is fetched again after each change before the record
    // is looked up in it.
    auto list = rows(call(1, "Divrin_List", kAllBooks));
    ASSERT_TRUE(seek(*list, bh));
    EXPECT_EQ(list->value(QStringLiteral("l_xgbz")).toInt(), 0);
    EXPECT_EQ(list->value(QStringLiteral("vc_fhr")).toString(), "2");

    // A modification keeps the committed row beside the pending one until it is undone.
    ASSERT_GE(call(1, "Divrin_Edit", editText(bh, 5, kFreeSecurity, "1", "2", "20250202")).result, 0);
    EXPECT_EQ(listedKind(bh), 2);
    item = rows(call(2, "Divrin_Item", bhText(bh)));
    // Both versions come back under one record number. The filters tell them apart by l_xgbz: 0 is
    // the committed row with 2025-01-01, above 0 the pending one with 2025-02-02.
    ASSERT_EQ(item->recordCount(), 2);
    item->setFilter(QStringLiteral("l_xgbz=0"));
    // The filter changes which rows can be reached, so the position is set again after each
    // setFilter and before a value is read.
    item->moveFirst();
    EXPECT_EQ(item->value(QStringLiteral("d_date")).toDate(), QDate(2025, 1, 1));
    item->setFilter(QStringLiteral("l_xgbz>0"));
    item->moveFirst();
    EXPECT_EQ(item->value(QStringLiteral("d_date")).toDate(), QDate(2025, 2, 2));
    // Undo drops the pending version and leaves the committed one, so the list is back at kind 0
    // with the date of 2025-01-01.
    ASSERT_GE(call(1, "Divrin_Undo", bhText(bh)).result, 0);
    list = rows(call(1, "Divrin_List", kAllBooks));
    ASSERT_TRUE(seek(*list, bh));
    EXPECT_EQ(list->value(QStringLiteral("l_xgbz")).toInt(), 0);
    EXPECT_EQ(list->value(QStringLiteral("d_date")).toDate(), QDate(2025, 1, 1));
    EXPECT_LT(call(1, "Divrin_Undo", bhText(bh)).result, 0);   // nothing pending any more

    // A pending deletion blocks edits and a second delete; verified, the record is gone.
    ASSERT_GE(call(1, "Divrin_Del", QStringLiteral("<Params Verify=\"1\" bh=\"%1\"/>").arg(bh)).result, 0);
    EXPECT_EQ(listedKind(bh), 3);
    // The new values would be acceptable by themselves; the edit is refused because the deletion
    // is still waiting for its review.
    r = call(1, "Divrin_Edit", editText(bh, 5, kFreeSecurity, "0", "", ""));
    EXPECT_TRUE(r.error.contains(QStringLiteral("等待复核"))) << r.error.toStdString();
    EXPECT_LT(call(1, "Divrin_Del", bhText(bh)).result, 0);
    ASSERT_GE(call(2, "Divrin_Verify", verifyText(bh)).result, 0);
    // Verifying a deletion removes the committed record along with the request, so it is neither
    // listed nor found by its number afterwards.
    EXPECT_EQ(listedKind(bh), -1);
    r = call(1, "Divrin_Item", bhText(bh));
    EXPECT_LT(r.result, 0);
    EXPECT_TRUE(r.error.contains(QStringLiteral("记录不存在")));
}

// With the review off, one operator adds, edits and deletes without any Divrin_Verify in between,
// and each change is committed when its call returns.
TEST_P(Methods, ReviewOffAppliesAtOnce)
{
    setReview("0");
    const std::int64_t bh = add(1, 5, kFreeSecurity, "0", "", "");
    EXPECT_EQ(listedKind(bh), 0);
    ASSERT_GE(call(1, "Divrin_Edit", editText(bh, 5, kFreeSecurity, "1", "1", "")).result, 0);
    auto list = rows(call(1, "Divrin_List", kAllBooks));
    ASSERT_TRUE(seek(*list, bh));
    // Kind 0 together with the new value of l_ztms shows that the edit replaced the committed row
    // and left no pending one beside it.
    EXPECT_EQ(list->value(QStringLiteral("l_xgbz")).toInt(), 0);
    EXPECT_EQ(list->value(QStringLiteral("l_ztms")).toInt(), 1);
    ASSERT_GE(call(1, "Divrin_Del", QStringLiteral("<Params Verify=\"0\" bh=\"%1\"/>").arg(bh)).result, 0);
    EXPECT_EQ(listedKind(bh), -1);
}

// A request that says Verify="0" is still held for review: the stored parameter decides, not the
// client. Tried for an addition, a deletion and an import.
TEST_P(Methods, ClientVerifyAttributeNeverSwitchesTheReviewOff)
{
    ASSERT_GE(call(1, "Divrin_Add", addText(5, kFreeSecurity, "1", "1", "", "0")).result, 0);
    // The call before does not hand out its record number, but numbers rise by one, so this second
    // addition also tells that the first one is bh - 1.
    const std::int64_t bh = add(1, 5, kFreeSecurity + 1, "0", "", "");
    EXPECT_EQ(listedKind(bh - 1), 1);
    // Verified first, so that the deletion meets a committed record and shows as kind 3.
    ASSERT_GE(call(2, "Divrin_Verify", verifyText(bh)).result, 0);
    ASSERT_GE(call(1, "Divrin_Del", QStringLiteral("<Params Verify=\"0\" bh=\"%1\"/>").arg(bh)).result, 0);
    EXPECT_EQ(listedKind(bh), 3);
    ASSERT_GE(call(1, "Divrin_Import", QStringLiteral("<Param >%1</Param>")
                                            .arg(itemText(5, kFreeSecurity + 2, "0", "", "")
                                                     .replace(QStringLiteral("Verify=\"1\""), QStringLiteral("Verify=\"0\"")))).result, 0);
    // The imported record takes the number after bh. It is kind 1, pending, although its item
    // asked for no review.
    EXPECT_EQ(listedKind(bh + 1), 1);
}

TEST_P(Methods, UnreadableReviewParameterKeepsTheReviewOn)
{
    ServerOptions wrongKey;
    wrongKey.paramCipherKey = QString();   // the enciphered "1" cannot be read without the key
    // A second server on the same database, opened with an empty key. Its login needs no password,
    // and calls go to it directly with its own token, because the fixture's call() speaks to the
    // fixture's server.
    auto server = Server::open(m_db, wrongKey);
    const QString token = server->loginTrusted(1).token;
    ASSERT_GE(server->call(token, QStringLiteral("Divrin_Add"), addText(5, kFreeSecurity, "0", "", "")).result, 0);
    auto list = rows(server->call(token, QStringLiteral("Divrin_List"), kAllBooks));
    list->setFilter(QStringLiteral("l_zqnm=%1").arg(kFreeSecurity));
    list->moveFirst();
    ASSERT_EQ(list->recordCount(), 1);
    // Kind 1 means the addition waits for review: a parameter that cannot be deciphered counts as
    // on, so a wrong key does not let changes through unreviewed.
    EXPECT_EQ(list->value(QStringLiteral("l_xgbz")).toInt(), 1);
}

TEST_P(Methods, RightsPerBookAndBit)
{
    // Operator 3 has the maintain right on books 1 and 2 only.
    auto list = rows(call(3, "Divrin_List", QStringLiteral("<Param Verify=\"1\" ztbh=\"1,3\" sclb=\"3\"/>")));
    // The count is checked first because the loop below would pass on an empty list without
    // testing anything.
    ASSERT_GT(list->recordCount(), 0);
    for (list->moveFirst(); !list->eof(); list->moveNext())
        EXPECT_EQ(list->value(QStringLiteral("l_ztbh")).toInt(), 1);
    // Book 0 is not refused here; the answer holds rows of books 1 and 2 at most, the two the
    // operator has a right on.
    auto excel = rows(call(3, "Divrin_List_Excel", QStringLiteral("<Param Verify=\"1\" ztbh=\"0\" sclb=\"3\"/>")));
    ASSERT_GT(excel->recordCount(), 0);
    for (excel->moveFirst(); !excel->eof(); excel->moveNext())
        EXPECT_LE(excel->value(QStringLiteral("l_ztbh")).toInt(), 2);
    EXPECT_EQ(rows(call(3, "Host_Dictionary", QStringLiteral("<Param name=\"用户账套\"/>")))->recordCount(), 2);

    struct Case { const char *method; QString text; const char *errorPart; };
    const std::int64_t inBook1 = add(1, 1, kFreeSecurity, "0", "", "");
    // Committed by the second operator, so the cases on book 1 meet a finished record; the one in
    // book 3 stays pending.
    ASSERT_GE(call(2, "Divrin_Verify", verifyText(inBook1)).result, 0);
    const std::int64_t inBook3 = add(1, 3, kFreeSecurity, "0", "", "");
    // Two kinds of refusal. A book named in the request, or a book the operator can see without
    // having the needed right, is refused by naming the missing right. A record in a book without
    // any right is reported as not existing, so the answer does not give away that it is there.
    const Case cases[] = {
        {"Divrin_Add", addText(3, kFreeSecurity + 1, "0", "", ""), "没有账套3的维护权限"},
        {"Divrin_Del", bhText(inBook1), "没有账套1的删除权限"},
        {"Divrin_Edit", editText(inBook3, 3, kFreeSecurity, "1", "1", ""), "记录不存在"},
        {"Divrin_Edit", editText(inBook1, 3, kFreeSecurity, "1", "1", ""), "没有账套3的维护权限"},
        {"Divrin_Verify", verifyText(inBook3), "记录不存在"},
        {"Divrin_Undo", bhText(inBook3), "记录不存在"},
        {"Divrin_Item", bhText(inBook3), "记录不存在"},
        {"Divrin_Import", QStringLiteral("<Param >%1</Param>").arg(itemText(3, kFreeSecurity + 1, "0", "", "")),
         "没有账套3的维护权限"},
    };
    for (const Case &c : cases) {
        const CallResult r = call(3, c.method, c.text);
        EXPECT_LT(r.result, 0) << c.method;
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.errorPart))) << c.method << ": " << r.error.toStdString();
    }
    // Operator 3 may still maintain in book 1, but not verify there.
    const std::int64_t own = add(3, 1, kFreeSecurity + 1, "0", "", "");
    EXPECT_EQ(listedKind(own), 1);
    const std::int64_t byOther = add(1, 1, kFreeSecurity + 2, "0", "", "");
    const CallResult r = call(3, "Divrin_Verify", verifyText(byOther));
    EXPECT_TRUE(r.error.contains(QStringLiteral("没有账套1的复核权限"))) << r.error.toStdString();
    // Undoing one's own pending addition needs no verify right, and as nothing was committed
    // before it, the record vanishes from the list.
    EXPECT_GE(call(3, "Divrin_Undo", bhText(own)).result, 0);
    EXPECT_EQ(listedKind(own), -1);
}

TEST_P(Methods, FieldChecksRefuseWithClearTexts)
{
    struct Case { QString text; const char *errorPart; };
    // The cases go from an unknown book through securities that cannot be set to bad field values.
    // 20250230 has the form of a date but is no day of the calendar, and the last text leaves the
    // book out altogether.
    const Case cases[] = {
        {addText(9, kFreeSecurity, "0", "", ""), "账套“9”不存在"},
        {addText(5, kExchangeFund, "0", "", ""), "只支持交易市场为银行间"},
        {addText(5, kSimpleInterest, "0", "", ""), "只支持交易市场为银行间"},
        {addText(5, kBond, "0", "", ""), "只支持交易市场为银行间"},
        {addText(5, 99999, "0", "", ""), "只支持交易市场为银行间"},
        {addText(5, kFreeSecurity, "2", "", ""), "是否转投只能为0或1"},
        {addText(5, kFreeSecurity, "1", "2", "20250230"), "转投日期"},
        {QStringLiteral("<Param Verify=\"1\" zqnm=\"10013\" sfzt=\"0\"/>"), "账套编号"},
    };
    const int before = listCount();
    // Taken with the list count before the loop: a refused addition must leave neither a record
    // nor an audit row.
    const std::int64_t audits = auditRows();
    for (const Case &c : cases) {
        const CallResult r = call(1, "Divrin_Add", c.text);
        EXPECT_LT(r.result, 0) << c.text.toStdString();
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.errorPart))) << r.error.toStdString();
    }
    EXPECT_EQ(listCount(), before);
    EXPECT_EQ(auditRows(), audits);
}

TEST_P(Methods, UniquenessCountsPendingAndSparesTheRecordItself)
{
    // A pending addition by one operator blocks a clashing one by another.
    const std::int64_t pendingDaily = add(1, 5, kFreeSecurity, "1", "1", "");
    CallResult r = call(2, "Divrin_Add", addText(5, kFreeSecurity, "1", "2", "20250101"));
    EXPECT_TRUE(r.error.contains(QStringLiteral("按日转投"))) << r.error.toStdString();
    // Editing the record itself into another form does not clash with its own versions.
    ASSERT_GE(call(1, "Divrin_Edit", editText(pendingDaily, 5, kFreeSecurity, "1", "2", "20250101")).result, 0);
    // From here on the record is committed with the date 20250101, and it is what the second
    // record and the later additions are measured against.
    ASSERT_GE(call(2, "Divrin_Verify", verifyText(pendingDaily)).result, 0);
    // Distinct dates are allowed, the same date is not, also through an edit of another record.
    const std::int64_t second = add(1, 5, kFreeSecurity, "1", "2", "20250102");
    EXPECT_EQ(listedKind(second), 1);
    // Moves the second record from 20250102 to 20250101, the date the first one holds. The record
    // itself is left out of the comparison, but the others are not.
    r = call(1, "Divrin_Edit", editText(second, 5, kFreeSecurity, "1", "2", "20250101"));
    EXPECT_TRUE(r.error.contains(QStringLiteral("转投日期为20250101"))) << r.error.toStdString();
    // A setting without reinvestment contradicts the dated ones of the same book and security, so
    // it is refused although it carries no date.
    r = call(1, "Divrin_Add", addText(5, kFreeSecurity, "0", "", ""));
    EXPECT_TRUE(r.error.contains(QStringLiteral("按日期转投"))) << r.error.toStdString();
    // Another book with the same security is free.
    EXPECT_GE(call(1, "Divrin_Add", addText(4, kFreeSecurity, "0", "", "")).result, 0);
}

TEST_P(Methods, InjectionLikeValuesAreOnlyText)
{
    // The apostrophes are legal inside an attribute in double quotes, so the text passes the XML
    // parser and reaches the handling of the values.
    const QString evil = QStringLiteral("1' OR '1'='1");
    const int before = listCount();
    CallResult r = call(1, "Divrin_Add", QStringLiteral("<Param Verify=\"1\" ztbh=\"%1\" zqnm=\"10013\" sfzt=\"0\" ztms=\"\" ztrq=\"\"/>").arg(evil));
    EXPECT_LT(r.result, 0);
    // The value comes back in the error exactly as sent, which shows it was treated as one piece
    // of text.
    EXPECT_TRUE(r.error.contains(evil));
    // Taken as a condition this would match each security; as a value it is no number and finds
    // none.
    EXPECT_EQ(rows(call(1, "Divrin_FillZqxx", QStringLiteral("<Param zqnm=\"10013 OR 1=1\"/>")))->recordCount(), 0);
    EXPECT_EQ(rows(call(1, "Divrin_CheckZqdm", QStringLiteral("<Param zqdm=\"%1\" zqlb=\"4\"/>").arg(evil)))->recordCount(), 0);
    // Refused as a bad book number, not widened to every book.
    EXPECT_LT(call(1, "Divrin_List", QStringLiteral("<Param Verify=\"1\" ztbh=\"%1\" sclb=\"3\"/>").arg(evil)).result, 0);
    r = call(1, "Host_Dictionary", QStringLiteral("<Param name=\"证券类别' OR '1'='1\"/>"));
    EXPECT_LT(r.result, 0);
    EXPECT_EQ(rows(call(1, "Get_Account_SysParam",
                        QStringLiteral("<Param FundID=\"0\" Param=\"X' OR '1'='1\" Default=\"0\" Desc=\"\"/>")))->recordCount(), 0);
    auto grant = rows(call(3, "Host_FormGrant", QStringLiteral("<Param form=\"x'); DELETE FROM book_grants; --\"/>")));
    grant->moveFirst();
    // The form name is answered like any other name. The two grants counted next show that the
    // DELETE inside it did not run.
    EXPECT_EQ(grant->value(0).toInt(), 1);
    EXPECT_EQ(rows(call(3, "Host_BookGrants", QString()))->recordCount(), 2);
    EXPECT_EQ(listCount(), before);
}

TEST_P(Methods, ImportIsAllOrNothing)
{
    const int before = listCount();
    const std::int64_t audits = auditRows();
    // Three acceptable records. A bad one is appended as the fourth, which is why each expected
    // error names record 4.
    const QString good = itemText(5, kFreeSecurity, "0", "", "") + itemText(5, kFreeSecurity + 1, "1", "1", "")
                         + itemText(4, kFreeSecurity, "1", "2", "20250101");
    struct Case { QString last; const char *errorPart; };
    // The two duplicates clash with earlier items of the same import and not with stored data, so
    // an item has to be compared with those before it as well.
    const Case bad[] = {
        {itemText(5, kExchangeFund, "0", "", ""), "第4条记录：证券不存在或不能设置"},
        {itemText(5, kFreeSecurity, "1", "1", ""), "第4条记录：数据重复"},        // clashes with item 1
        {itemText(4, kFreeSecurity, "1", "2", "20250101"), "第4条记录：数据重复"},
        {itemText(9, kFreeSecurity, "0", "", ""), "第4条记录：账套“9”不存在"},
        {itemText(4, kFreeSecurity + 2, "1", "3", ""), "第4条记录：转投模式只能为1或2"},
    };
    // Each round sends the same three good records again. That works only because the round before
    // left none of them behind; otherwise they would be refused as duplicates before the fourth
    // was reached.
    for (const Case &c : bad) {
        const CallResult r = call(1, "Divrin_Import", QStringLiteral("<Param >%1%2</Param>").arg(good, c.last));
        EXPECT_LT(r.result, 0);
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.errorPart))) << r.error.toStdString();
        EXPECT_EQ(listCount(), before);
        EXPECT_EQ(auditRows(), audits);
    }
    // An import without records is an error and not a success with 0 records.
    EXPECT_LT(call(1, "Divrin_Import", QStringLiteral("<Param ></Param>")).result, 0);

    const CallResult r = call(1, "Divrin_Import", QStringLiteral("<Param >%1</Param>").arg(good));
    // The result of an import is the number of records taken in, and each of them gets its own
    // audit row.
    EXPECT_EQ(r.result, 3) << r.error.toStdString();
    EXPECT_EQ(listCount(), before + 3);
    EXPECT_EQ(auditRows(), audits + 3);
}

TEST_P(Methods, EveryChangeIsAuditedWithOperatorAndValues)
{
    const std::int64_t bh = add(1, 5, kFreeSecurity, "1", "1", "");
    ASSERT_GE(call(2, "Divrin_Verify", verifyText(bh)).result, 0);

    // Read directly from the table in the order of writing: first the addition, then its
    // verification. Columns can be null, so each value is an optional.
    const RawRows audit = raw(QStringLiteral("SELECT l_userid, vc_method, vc_before, vc_after FROM audit_log"
                                             " WHERE l_bh = %1 ORDER BY l_id").arg(bh).toUtf8().constData());
    ASSERT_EQ(audit.size(), 2u);
    EXPECT_EQ(audit[0][0], "1");
    EXPECT_EQ(audit[0][1], "Divrin_Add");
    // An addition has no earlier state, so the column is null and not an empty object.
    EXPECT_FALSE(audit[0][2]);
    EXPECT_NE(audit[0][3].value_or("").find("\"pending\""), std::string::npos);
    EXPECT_EQ(audit[1][0], "2");
    EXPECT_EQ(audit[1][1], "Divrin_Verify");
    const std::string after = audit[1][3].value_or("");
    const QJsonObject applied = QJsonDocument::fromJson(QByteArray::fromStdString(after)).object();
    EXPECT_EQ(applied.value("committed").toObject().value("vc_fhr").toString(), "2") << after;
    EXPECT_EQ(applied.value("committed").toObject().value("l_ztms").toInt(), 1) << after;
    // Verification turns the pending version into the committed one, so the state after it holds
    // no pending part, while the state before it does.
    EXPECT_FALSE(applied.contains("pending")) << after;
    const QJsonObject before = QJsonDocument::fromJson(QByteArray::fromStdString(audit[1][2].value_or(""))).object();
    EXPECT_EQ(before.value("pending").toObject().value("l_xgbz").toInt(), 1);
    // A daily setting has no date, and the audit says so with a JSON null. A key left out would
    // give an undefined value, for which isNull() is false, so this also checks that the field is
    // present.
    EXPECT_TRUE(before.value("pending").toObject().value("d_date").isNull());
}

TEST_P(Methods, ListGivesTypedSettingFieldsAndEveryChangeState)
{
    auto list = rows(call(1, "Divrin_List", kAllBooks));
    // The order counts as well as the names: the loop compares by position, and the type checks
    // below use the positions 0, 3, 9 and 13.
    const char *const names[] = {"l_bh", "l_ztbh", "l_zqnm", "vc_zqdm", "vc_zqjc", "l_zqlb", "l_sclb",
                                 "l_sfzt", "l_ztms", "d_date", "l_xgbz", "vc_maker", "vc_fhr", "d_sjc", "l_bbh"};
    ASSERT_EQ(list->fieldCount(), 15);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(list->field(i).name, QString::fromLatin1(names[i]));
    EXPECT_EQ(list->field(0).type, data::FieldType::Integer);
    EXPECT_EQ(list->field(3).type, data::FieldType::Text);
    EXPECT_EQ(list->field(9).type, data::FieldType::Date);
    EXPECT_EQ(list->field(13).type, data::FieldType::DateTime);
    // The demo data holds at least one record of each of the four kinds.
    for (int kind = 0; kind <= 3; ++kind) {
        list->setFilter(QStringLiteral("l_xgbz=%1").arg(kind));
        EXPECT_GT(list->recordCount(), 0) << "kind " << kind;
    }
    // A value that is no number is refused, while a number that matches nothing gives an empty
    // list.
    EXPECT_LT(call(1, "Divrin_List", QStringLiteral("<Param Verify=\"1\" ztbh=\"1\" sclb=\"x\"/>")).result, 0);
    EXPECT_EQ(rows(call(1, "Divrin_List", QStringLiteral("<Param Verify=\"1\" ztbh=\"1\" sclb=\"1\"/>")))->recordCount(), 0);
}

TEST_P(Methods, LookUpsOfSecuritiesAndBooks)
{
    auto all = rows(call(1, "Divrin_FillZqdm", QStringLiteral("<Param />")));
    EXPECT_EQ(all->recordCount(), 24);
    all->setFilter(QStringLiteral("vc_zqdm='511990' OR vc_zqdm='000009'"));
    all->moveFirst();
    EXPECT_EQ(all->recordCount(), 0);

    auto info = rows(call(1, "Divrin_FillZqxx", QStringLiteral("<Param zqnm=\"%1\"/>").arg(kExchangeFund)));
    ASSERT_EQ(info->recordCount(), 1);
    info->moveFirst();
    EXPECT_EQ(info->value(QStringLiteral("l_zqlb")).toInt(), 4);
    EXPECT_EQ(info->value(QStringLiteral("l_sclb")).toInt(), 1);
    // An empty number finds no security and is not an error, unlike an empty record number.
    EXPECT_EQ(rows(call(1, "Divrin_FillZqxx", QStringLiteral("<Param zqnm=\"\"/>")))->recordCount(), 0);

    struct Check { const char *zqdm, *zqlb; int found; };
    // The code and the category have to match together: 002753 is found under 4 but not under 11,
    // and an empty category does not stand for any category. The last member is the expected
    // number of rows and also decides whether the row is read.
    for (const Check c : {Check{"002753", "4", 1}, Check{"002753", "11", 0}, Check{"LC0001", "11", 1},
                          Check{"511990", "4", 0}, Check{"002753", "", 0}}) {
        auto r = rows(call(1, "Divrin_CheckZqdm", QStringLiteral("<Param zqdm=\"%1\" zqlb=\"%2\"/>")
                                                      .arg(QString::fromLatin1(c.zqdm), QString::fromLatin1(c.zqlb))));
        ASSERT_EQ(r->recordCount(), c.found) << c.zqdm << " " << c.zqlb;
        if (c.found) {
            r->moveFirst();
            EXPECT_GT(r->value(QStringLiteral("l_zqnm")).toInt64(), 10000);
        }
    }

    // ZtbhIsNull counts whether the book exists, no matter who asks; ZtbhIsRight counts whether
    // the operator has a right on it. For operator 3 and book 3 the first gives 1 and the second
    // 0. Text that is no number counts as 0 and is not an error.
    struct Count { const char *method; int user; const char *ztbh; int count; };
    for (const Count c : {Count{"ZtbhIsNull", 3, "3", 1}, Count{"ZtbhIsNull", 1, "9", 0}, Count{"ZtbhIsNull", 1, "x", 0},
                          Count{"ZtbhIsRight", 3, "3", 0}, Count{"ZtbhIsRight", 3, "2", 1}, Count{"ZtbhIsRight", 1, "5", 1}}) {
        auto r = rows(call(c.user, c.method, QStringLiteral("<Param ztbh=\"%1\"/>").arg(QString::fromLatin1(c.ztbh))));
        // The count comes as a value in a single row, so a 0 is one row holding 0 and not an empty
        // answer.
        ASSERT_EQ(r->recordCount(), 1);
        r->moveFirst();
        EXPECT_EQ(r->value(QStringLiteral("z_l_counts")).toInt(), c.count) << c.method << " " << c.ztbh;
    }
}

TEST_P(Methods, HostContextDictionariesAndGrants)
{
    auto context = rows(call(2, "Host_Context", QString()));
    context->moveFirst();
    // The request text is empty, so the operator can be known from the session alone.
    EXPECT_EQ(context->value(QStringLiteral("l_userid")).toInt(), 2);
    EXPECT_EQ(context->value(QStringLiteral("vc_username")).toString(), QStringLiteral("李四"));

    auto categories = rows(call(1, "Host_Dictionary", QStringLiteral("<Param name=\"证券类别\"/>")));
    ASSERT_EQ(categories->field(0).name, "vc_value");
    ASSERT_EQ(categories->field(1).name, "vc_text");
    categories->setFilter(QStringLiteral("vc_value='11'"));
    categories->moveFirst();
    EXPECT_EQ(categories->value(1).toString(), QStringLiteral("理财产品"));
    auto users = rows(call(1, "Host_Dictionary", QStringLiteral("<Param name=\"用户列表\"/>")));
    ASSERT_EQ(users->recordCount(), 3);
    users->moveFirst();
    // The first row is operator 1, so the order of this dictionary matters here as well as its
    // size.
    EXPECT_EQ(users->value(0).toString(), "1");
    EXPECT_EQ(users->value(1).toString(), QStringLiteral("张三"));
    EXPECT_EQ(rows(call(1, "Host_Dictionary", QStringLiteral("<Param name=\"用户账套\"/>")))->recordCount(), 5);
    EXPECT_GT(rows(call(1, "Host_Dictionary", QStringLiteral("<Param name=\"交易市场\"/>")))->recordCount(), 0);
    // An unknown dictionary is an error, so a misspelt name does not pass for an empty one.
    EXPECT_LT(call(1, "Host_Dictionary", QStringLiteral("<Param name=\"无此字典\"/>")).result, 0);

    // Both rows of operator 3 carry the value 1, the maintain right alone, which fits the refused
    // deletions and verifications in the rights test.
    auto grants = rows(call(3, "Host_BookGrants", QString()));
    ASSERT_EQ(grants->recordCount(), 2);
    for (grants->moveFirst(); !grants->eof(); grants->moveNext())
        EXPECT_EQ(grants->value(QStringLiteral("l_grant")).toInt(), 1);
    EXPECT_EQ(rows(call(1, "Host_BookGrants", QString()))->recordCount(), 5);
}

TEST_P(Methods, SystemParametersAreSentEncipheredAsTheirModeSays)
{
    auto modes = rows(call(1, "Get_SysParam_Encrypt", QString()));
    modes->setFilter(QStringLiteral("vc_csdm='FHSZ_HLZTZPLSZSFFH'"));
    modes->moveFirst();
    ASSERT_EQ(modes->recordCount(), 1);
    EXPECT_EQ(modes->value(QStringLiteral("l_jmfs")).toInt(), 2);

    // Fetches one parameter as the operator receives it, still enciphered where its mode says so.
    // A parameter that does not exist gives no row, which the marker text keeps apart from an
    // empty value; the default sent along is not filled in.
    const auto value = [&](int user, const char *code) {
        auto r = rows(call(user, "Get_Account_SysParam",
                           QStringLiteral("<Param FundID=\"0\" Param=\"%1\" Default=\"0\" Desc=\"\"/>").arg(QString::fromLatin1(code))));
        if (r->recordCount() == 0)
            return QStringLiteral("<none>");
        r->moveFirst();
        return r->value(0).toString();
    };
    QString plain;
    // Mode 2 is read with the server's own key, the same for all operators. Mode 1 below is read
    // with the number of the operator who asked, so operator 2 needs the key "2".
    ASSERT_TRUE(DecryptText(value(1, "FHSZ_HLZTZPLSZSFFH"), plain, kTestKey));
    EXPECT_EQ(plain, "1");
    ASSERT_TRUE(DecryptText(value(2, "XTCS_MMYXQ"), plain, QStringLiteral("2")));   // mode 1: the operator's key
    EXPECT_EQ(plain, "90");
    EXPECT_EQ(value(1, "FHSZ_ZTRQTS"), "5");
    // The case of the letters in a parameter code makes no difference. This parameter also arrives
    // as plain text, without deciphering.
    EXPECT_EQ(value(1, "fhsz_ztrqts"), "5");
    EXPECT_EQ(value(1, "NO_SUCH_PARAM"), "<none>");
    EXPECT_LT(call(1, "Get_Account_SysParam", QStringLiteral("<Param FundID=\"x\" Param=\"A\"/>")).result, 0);
}

TEST_P(Methods, SessionsAndBadRequests)
{
    // Goes to the server directly, because the fixture's call() takes an operator and sends that
    // operator's valid token.
    CallResult r = m_server->call(QStringLiteral("forged"), QStringLiteral("Divrin_List"), kAllBooks);
    EXPECT_TRUE(r.unauthorized);
    EXPECT_TRUE(m_server->call(QString(), QStringLiteral("Host_Context"), QString()).unauthorized);

    EXPECT_FALSE(m_server->login(1, QStringLiteral("wrong")).ok);
    // An operator who does not exist is refused just like a wrong password.
    EXPECT_FALSE(m_server->login(42, QStringLiteral("42")).ok);
    const LoginResult login = m_server->login(2, QStringLiteral("2"));
    ASSERT_TRUE(login.ok);
    EXPECT_EQ(login.userName, QStringLiteral("李四"));
    // Accepted before the logout, so the refusal after it comes from the ended session and not
    // from a token that never worked.
    EXPECT_GE(m_server->call(login.token, QStringLiteral("Host_Context"), QString()).result, 0);
    m_server->logout(login.token);
    EXPECT_TRUE(m_server->call(login.token, QStringLiteral("Host_Context"), QString()).unauthorized);

    struct Case { const char *method; const char *text; const char *errorPart; };
    const Case cases[] = {
        {"Divrin_List", "this is no xml", "不是有效的XML"},
        {"Divrin_List", "<Other ztbh=\"1\"/>", "根元素"},
        {"Divrin_Nothing", "<Param/>", "未知的业务方法"},
        {"Divrin_Item", "<Params bh=\"abc\"/>", "记录编号“abc”格式错误"},
        {"Divrin_Verify", "<Params bh=\"999999\"/>", "记录不存在"},
        {"Divrin_Undo", "", "记录编号"},
    };
    for (const Case &c : cases) {
        r = call(1, c.method, QString::fromUtf8(c.text));
        EXPECT_LT(r.result, 0) << c.method;
        // A bad request is an ordinary error and must not look like a lost session.
        EXPECT_FALSE(r.unauthorized);
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.errorPart))) << r.error.toStdString();
    }
}

TEST_P(Methods, SecretsAreKeptOnlyAsHashesAndSessionsExpire)
{
    const RawRows hashes = raw("SELECT vc_pwhash FROM users");
    ASSERT_EQ(hashes.size(), 3u);
    // rfind with position 0 asks whether the text begins with the prefix, so each stored password
    // is an Argon2id hash.
    for (const auto &hash : hashes)
        EXPECT_EQ(hash[0].value_or("").rfind("$argon2id$", 0), 0u) << hash[0].value_or("");
    const RawRows sessions = raw("SELECT vc_tokenhash FROM sessions");
    EXPECT_EQ(sessions.size(), 3u);
    for (const auto &stored : sessions) {
        // Compares each stored session with the tokens of all three operators: a token must not
        // appear in the table even as part of a longer text.
        for (int user = 1; user <= 3; ++user)
            EXPECT_EQ(stored[0].value_or("").find(m_tokens[user].toStdString()), std::string::npos);
    }

    // A session past its expiry is refused, one close to it is renewed.
    auto s = store();
    // The time given is absolute, so the same call that prolongs a session can also end it, here
    // one second in the past.
    s->extendSession(tokenHash(m_tokens[1]), QDateTime::currentSecsSinceEpoch() - 1);
    EXPECT_TRUE(call(1, "Host_Context", QString()).unauthorized);
    // With 60 seconds left the session is still valid, and the next call should renew it. An
    // expiry more than 3600 seconds ahead afterwards can only come from that renewal.
    s->extendSession(tokenHash(m_tokens[2]), QDateTime::currentSecsSinceEpoch() + 60);
    EXPECT_GE(call(2, "Host_Context", QString()).result, 0);
    const auto renewed = s->session(tokenHash(m_tokens[2]), QDateTime::currentSecsSinceEpoch());
    ASSERT_TRUE(renewed);
    EXPECT_GT(renewed->expiresAt, QDateTime::currentSecsSinceEpoch() + 3600);
}

// Sends each body to each method. What matters first is that the server survives and answers, then
// that a failure carries an error text.
TEST_P(Methods, HostileBodiesGiveAnAnswerToEveryMethod)
{
    const char *const methods[] = {"Divrin_List", "Divrin_List_Excel", "Divrin_Item", "Divrin_Add", "Divrin_Edit",
                                   "Divrin_Del", "Divrin_Undo", "Divrin_Verify", "Divrin_Import", "Divrin_FillZqdm",
                                   "Divrin_FillZqxx", "Divrin_CheckZqdm", "ZtbhIsNull", "ZtbhIsRight",
                                   "Get_Account_SysParam", "Get_SysParam_Encrypt", "Host_Context", "Host_Dictionary",
                                   "Host_BookGrants", "Host_FormGrant"};
    // The first body contains a zero byte, so its length of 9 is given explicitly; taken as a C
    // string it would be empty. The others are broken UTF-8, a number of about a million digits,
    // 200000 elements opened and never closed, values out of range and items without their fields.
    std::vector<QByteArray> bodies = {
        QByteArray("\0\xff\xfe<Param", 9),
        QByteArray("<Param bh=\"\xc3\x28\" ztbh=\"\xff\"/>"),                // invalid UTF-8
        "<Param bh=\"" + QByteArray(1 << 20, '9') + "\" ztbh=\"" + QByteArray(1 << 16, ',') + "\"/>",
        QByteArray("<Param>") + QByteArray(200000, '<').replace("<", "<a>") + "</Param>",
        QByteArray("<Param ztbh=\"-1\" bh=\"-1\" zqnm=\"-1\" sfzt=\"1\" ztms=\"2\" ztrq=\"99999999\"/>"),
        QByteArray("<Params><Item/><Item ztbh=\"1\"/></Params>"),
    };
    QByteArray nested;
    for (int i = 0; i < 100000; ++i)
        nested += "<Item>";
    // 100000 nested items, none of them closed: it reaches the handling of real item elements with
    // a depth that recursion for each level might not survive.
    bodies.push_back("<Param>" + nested);
    const int before = listCount();
    for (const char *method : methods) {
        for (const QByteArray &body : bodies) {
            // The body is handed over as bytes. Going through a QString would replace the invalid
            // UTF-8 before the server saw it.
            const CallResult r = m_server->call(m_tokens[1], QString::fromLatin1(method), body);
            EXPECT_TRUE(r.result >= 0 || !r.error.isEmpty()) << method;
            // Values are quoted in error texts only in part, however long the request.
            EXPECT_LT(r.error.size(), 200) << method << ": " << r.error.left(300).toStdString();
        }
    }
    // None of the bodies describes a complete valid change, so the list has to be as long as
    // before.
    EXPECT_EQ(listCount(), before);
}

TEST_P(Methods, ConcurrentWritersKeepTheUniquenessRule)
{
    // With the review off each accepted addition is committed at once, so the final list shows
    // directly what the threads achieved.
    setReview("0");
    std::atomic<int> accepted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The thread number is copied, because the loop goes on changing t while the threads run;
        // the rest is shared by reference and outlives them through the join below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                // Every thread tries the same setting without reinvestment: one may win.
                if (call(1 + t % 2, "Divrin_Add", addText(5, kFreeSecurity, "0", "", "")).result >= 0)
                    ++accepted;
                // And settings on its own dates: all of them win.
                const QString date = QStringLiteral("2026%1%2").arg(t + 1, 2, 10, QChar(u'0')).arg(i + 1, 2, 10, QChar(u'0'));
                // Thread and round make the date: t = 0 and i = 0 give 20260101, t = 7 and i = 4
                // give 20260805. No two of them are equal, so a refusal here would mean that
                // writers get in each other's way without a clash.
                EXPECT_GE(call(1, "Divrin_Add", addText(5, kFreeSecurity + 1, "1", "2", date.toLatin1().constData())).result, 0);
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    // 8 threads with 5 tries each make 40 attempts at the same setting. More than one success
    // would mean that two writers checked before either had written; none would mean they blocked
    // each other.
    EXPECT_EQ(accepted.load(), 1);
    auto list = rows(call(1, "Divrin_List", kAllBooks));
    list->setFilter(QStringLiteral("l_zqnm=%1").arg(kFreeSecurity + 1));
    list->moveFirst();
    // 8 threads times 5 dates: no accepted addition was lost.
    EXPECT_EQ(list->recordCount(), 40);
}

DIVRIN_ON_BOTH_STORES(Methods);

} // namespace
