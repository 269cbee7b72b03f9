// Rights before state: a record of another operator's books answers exactly like a missing one,
// and each version of a record is shown only where the operator has a right. The reviewer
// approves the change that was shown: a verify names its pending change's number.
#include "serverfixture.h"

using namespace divrin::server;
using namespace divrin::server::testing;

namespace {

class GuardsBase : public ServerTest
{
protected:
    // A committed setting of book `ztbh` made directly in the store.
    std::int64_t committed(int ztbh, std::int64_t zqnm)
    {
        auto s = store();
        SettingVersion v;
        v.bh = s->newSettingId();
        v.ztbh = ztbh;
        v.zqnm = zqnm;
        v.maker = QStringLiteral("1");
        v.fhr = QStringLiteral("2");
        v.sjc = QDateTime::currentDateTime();
        s->putCommitted(v);
        return v.bh;
    }

    // A pending modification of a committed record, moving it to `ztbh`, made by operator 1.
    void modify(std::int64_t bh, int ztbh, const char *sfzt = "0", const char *ztms = "")
    {
        const CallResult r =
            call(1, "Divrin_Edit", QStringLiteral("<Param Verify=\"1\" bh=\"%1\" ztbh=\"%2\" zqnm=\"%3\" sfzt=\"%4\" "
                                                  "ztms=\"%5\" ztrq=\"\" />")
                                       .arg(bh).arg(ztbh).arg(kFreeSecurity)
                                       .arg(QString::fromLatin1(sfzt), QString::fromLatin1(ztms)));
        ASSERT_GE(r.result, 0) << r.error.toStdString();
    }

    // The error text with the record number taken out, to compare answers for two records.
    static QString withoutNumber(QString text, std::int64_t bh)
    {
        return text.replace(QString::number(bh), QStringLiteral("N"));
    }
};

class Guards : public OnBothStores<GuardsBase> {};
DIVRIN_ON_BOTH_STORES(Guards);

TEST_P(Guards, ARecordOfAnotherOperatorsBooksAnswersLikeAMissingOne)
{
    // Operator 3 has rights on books 1 and 2 only; the record lives in book 3 without a change.
    const std::int64_t foreign = committed(3, kFreeSecurity);
    const std::int64_t missing = 987654;
    for (const char *method : {"Divrin_Item", "Divrin_Edit", "Divrin_Del", "Divrin_Undo", "Divrin_Verify"}) {
        const QString tail = std::string(method) == "Divrin_Edit"
                                 ? QStringLiteral(" Verify=\"1\" ztbh=\"1\" zqnm=\"%1\" sfzt=\"0\" ztms=\"\" ztrq=\"\"").arg(kFreeSecurity)
                                 : QString();
        const auto text = [&](std::int64_t bh) { return QStringLiteral("<Param bh=\"%1\"%2/>").arg(bh).arg(tail); };
        const CallResult a = call(3, method, text(foreign));
        const CallResult b = call(3, method, text(missing));
        EXPECT_LT(a.result, 0) << method;
        EXPECT_EQ(withoutNumber(a.error, foreign).toStdString(), withoutNumber(b.error, missing).toStdString()) << method;
        EXPECT_TRUE(b.error.contains(QStringLiteral("记录不存在"))) << method << ": " << b.error.toStdString();
    }
}

TEST_P(Guards, EachVersionIsShownOnlyWhereTheOperatorHasARight)
{
    // Committed in book 1, its pending modification moves it to book 3.
    const std::int64_t bh = committed(1, kFreeSecurity);
    modify(bh, 3);
    auto item = rows(call(3, "Divrin_Item", bhText(bh)));
    ASSERT_TRUE(item);
    ASSERT_EQ(item->recordCount(), 1);
    item->moveFirst();
    EXPECT_EQ(item->value(QStringLiteral("l_ztbh")).toInt(), 1);
    EXPECT_EQ(item->value(QStringLiteral("l_xgbz")).toInt(), 0);
    // Operator 2, with rights on every book, sees both.
    EXPECT_EQ(rows(call(2, "Divrin_Item", bhText(bh)))->recordCount(), 2);
}

TEST_P(Guards, TheHistoryHidesAVersionOfABookWithoutARight)
{
    // Committed in book 1, its pending modification moves it to book 3 with a new mode.
    const std::int64_t bh = committed(1, kFreeSecurity);
    modify(bh, 3, "1", "1");
    const auto lastChange = [&](int user) {
        auto history = rows(call(user, "Divrin_History", bhText(bh)));
        EXPECT_TRUE(history && history->recordCount() >= 1);
        history->moveFirst();
        return history;
    };
    // Operator 3 (books 1 and 2): the version it had a right on, nothing of the one in book 3.
    auto seen = lastChange(3);
    EXPECT_EQ(seen->value(QStringLiteral("l_ztbh_old")).toInt(), 1);
    for (const char *field : {"l_ztbh", "vc_zqdm", "l_sfzt", "l_ztms", "d_date"})
        EXPECT_TRUE(seen->value(QString::fromLatin1(field)).isNull()) << field;
    // Operator 2, with rights on every book, sees where the change moves it.
    auto all = lastChange(2);
    EXPECT_EQ(all->value(QStringLiteral("l_ztbh")).toInt(), 3);
    EXPECT_EQ(all->value(QStringLiteral("l_sfzt")).toInt(), 1);
}

TEST_P(Guards, RightsAreCheckedBeforeThePendingState)
{
    // In book 1 operator 3 may maintain but not verify: a record there without a pending change
    // is refused for the missing right, not for the missing change.
    const std::int64_t bh = committed(1, kFreeSecurity);
    const CallResult r = call(3, "Divrin_Verify", verifyText(bh));
    EXPECT_TRUE(r.error.contains(QStringLiteral("没有账套1的复核权限"))) << r.error.toStdString();
}

TEST_P(Guards, AVerifyNamesThePendingChangeItApproves)
{
    const std::int64_t bh = committed(1, kFreeSecurity);
    modify(bh, 1, "1", "1");
    auto item = rows(call(2, "Divrin_Item", bhText(bh)));
    ASSERT_EQ(item->recordCount(), 2);
    item->moveLast();
    const std::int64_t shown = item->value(QStringLiteral("l_bbh")).toInt64();
    EXPECT_GT(shown, 0);
    auto list = rows(call(2, "Divrin_List", QStringLiteral("<Param Verify=\"1\" ztbh=\"1\" sclb=\"3\"/>")));
    ASSERT_TRUE(seek(*list, bh));
    EXPECT_EQ(list->value(QStringLiteral("l_bbh")).toInt64(), shown);

    // The maker changes it again while the reviewer looks at the first change.
    modify(bh, 1, "0");
    const QString stale = QStringLiteral("该记录的修改已变化，请刷新后重新复核");
    for (const QString &text : {QStringLiteral("<Param bh=\"%1\" bbh=\"%2\"/>").arg(bh).arg(shown), bhText(bh),
                                QStringLiteral("<Param bh=\"%1\" bbh=\"x\"/>").arg(bh)}) {
        const CallResult r = call(2, "Divrin_Verify", text);
        EXPECT_LT(r.result, 0);
        EXPECT_EQ(r.error.toStdString(), stale.toStdString());
    }
    EXPECT_EQ(store()->record(bh).committed->sfzt, 0);
    EXPECT_TRUE(store()->record(bh).pending);

    // Shown again, the new change is approved.
    list = rows(call(2, "Divrin_List", QStringLiteral("<Param Verify=\"1\" ztbh=\"1\" sclb=\"3\"/>")));
    ASSERT_TRUE(seek(*list, bh));
    const std::int64_t again = list->value(QStringLiteral("l_bbh")).toInt64();
    EXPECT_GT(again, shown);
    EXPECT_GE(call(2, "Divrin_Verify", QStringLiteral("<Param bh=\"%1\" bbh=\"%2\"/>").arg(bh).arg(again)).result, 0);
    EXPECT_FALSE(store()->record(bh).pending);
}

TEST_P(Guards, APendingDeletionCarriesItsNumberToo)
{
    const std::int64_t bh = committed(1, kFreeSecurity);
    ASSERT_GE(call(1, "Divrin_Del", QStringLiteral("<Param Verify=\"1\" bh=\"%1\"/>").arg(bh)).result, 0);
    auto item = rows(call(2, "Divrin_Item", bhText(bh)));
    ASSERT_EQ(item->recordCount(), 1);
    item->moveFirst();
    EXPECT_EQ(item->value(QStringLiteral("l_xgbz")).toInt(), 3);
    EXPECT_EQ(item->value(QStringLiteral("l_bbh")).toInt64(), store()->record(bh).pending->bbh);
    EXPECT_GE(call(2, "Divrin_Verify", verifyText(bh)).result, 0);
    EXPECT_FALSE(store()->record(bh).exists());
}

} // namespace
