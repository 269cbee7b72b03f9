/*
 * Turns a request's attributes into checked setting fields and decides whether such a setting may
 * stand beside those already there. readSettingFields comes first, since the conflict check relies
 * on its mode and date agreeing. For a single write, the overload taking a store fetches the
 * versions that could clash and passes them to the list overload, which fills a UniquenessIndex
 * and asks it. An empty error text means success throughout.
 */
#include "settingrules.h"

#include "paramdoc.h"

namespace divrin::server {

const char *const kSecurityNotAccepted =
    "证券不存在或不能设置：只支持交易市场为银行间，证券类别为基金和理财产品，且类型为复利型的货币型证券";

std::optional<std::int64_t> parseId(const QString &text)
{
    // Eighteen digits give at most 999999999999999999, below the 64-bit limit of about 9.2e18, so
    // the loop cannot overflow; a nineteenth digit could.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    std::int64_t value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

namespace {

// yyyymmdd.
QDate parseCompactDate(const QString &text)
{
    // parseId serves as a digits-only test, as toInt alone would let a sign or blanks through.
    // 20230230 passes it, but QDate makes an invalid date of it.
    if (text.size() != 8 || !parseId(text))
        return {};
    return QDate(text.left(4).toInt(), text.mid(4, 2).toInt(), text.mid(6, 2).toInt());
}

} // namespace

QString readSettingFields(const Attributes &a, SettingFields *out)
{
    const QString ztbh = a.text("ztbh");
    if (ztbh.isEmpty())
        return QStringLiteral("请选择账套（账套编号为空）");
    const auto book = parseId(ztbh);
    // parseId never gives a negative number, so the upper bound alone keeps the cast to int exact.
    if (!book || *book > 2147483647)
        return QStringLiteral("账套编号“%1”格式错误，应为整数").arg(shownValue(ztbh));
    out->ztbh = int(*book);

    const QString zqnm = a.text("zqnm");
    const auto security = parseId(zqnm);
    if (!security)
        return QStringLiteral("请选择正确的证券代码（证券内码“%1”无效）").arg(shownValue(zqnm));
    out->zqnm = *security;

    const QString sfzt = a.text("sfzt");
    if (sfzt != u"0" && sfzt != u"1")
        return QStringLiteral("是否转投只能为0或1");
    out->sfzt = sfzt == u"1";

    const QString ztms = a.text("ztms");
    const QString ztrq = a.text("ztrq");
    // Cleared before the branches, so that the early returns leave no mode or date from an earlier
    // use of out.
    out->ztms = 0;
    out->date = QDate();
    if (out->sfzt == 0) {
        if (!ztms.isEmpty() || !ztrq.isEmpty())
            return QStringLiteral("不转投时转投模式和转投日期须为空");
        return {};
    }
    if (ztms != u"1" && ztms != u"2")
        return QStringLiteral("转投模式只能为1或2");
    out->ztms = ztms.toInt();
    if (out->ztms == 1) {
        if (!ztrq.isEmpty())
            return QStringLiteral("每日转投时转投日期须为空");
        return {};
    }
    // The host writes an empty date picker as the zero date.
    if (ztrq.isEmpty() || ztrq == u"18991230")
        return QStringLiteral("按转投日期转投时须填写转投日期");
    out->date = parseCompactDate(ztrq);
    if (!out->date.isValid())
        return QStringLiteral("转投日期“%1”格式不正确，需为8位数字的有效日期（yyyymmdd）").arg(shownValue(ztrq));
    return {};
}

bool isAcceptedSecurity(const Security &s)
{
    return s.sclb == 3 && (s.zqlb == 4 || s.zqlb == 11) && s.hblx == 1;
}

void UniquenessIndex::add(const SettingVersion &v)
{
    if (v.sfzt != 0 && v.sfzt != 1)
        return;   // a value outside the rule never conflicts
    Pair &pair = m_pairs[{v.ztbh, v.zqnm}];
    if (v.sfzt == 0)
        ++pair.none;
    else if (v.ztms == 1)
        ++pair.daily;
    else if (v.ztms == 2 && v.date.isValid())
        pair.dates.insert(v.date.toJulianDay());
}

QString UniquenessIndex::conflict(const SettingFields &c, const QString &zqdm) const
{
    const auto it = m_pairs.find({c.ztbh, c.zqnm});
    if (it == m_pairs.end())
        return {};
    const Pair &pair = it->second;
    const QString prefix = QStringLiteral("数据重复，已存在账套为%1证券代码为%2").arg(c.ztbh).arg(zqdm);
    // Either of these two kinds excludes every further setting of the pair, so the candidate's own
    // mode matters only once dates alone are left.
    if (pair.none)
        return prefix + QStringLiteral("的不转投设置");
    if (pair.daily)
        return prefix + QStringLiteral("的按日转投设置");
    // An entry can be empty: add creates it before it knows whether the mode and date count.
    if (pair.dates.empty())
        return {};
    if (c.sfzt == 0 || c.ztms == 1)
        return prefix + QStringLiteral("的按日期转投设置");
    // With 20240105 held, a candidate for 20240105 clashes and one for 20240106 fits.
    if (pair.dates.count(c.date.toJulianDay()))
        return prefix + QStringLiteral("、转投日期为%1的设置").arg(c.date.toString(u"yyyyMMdd"));
    return {};
}

QString uniquenessConflict(const SettingFields &c, const QString &zqdm,
                           const std::vector<SettingVersion> &existing, std::int64_t self)
{
    UniquenessIndex index;
    for (const SettingVersion &e : existing) {
        // A record being changed must not clash with its own versions.
        if (e.bh != self)
            index.add(e);
    }
    return index.conflict(c, zqdm);
}

QString uniquenessConflict(Store &store, const SettingFields &c, const QString &zqdm, std::int64_t self)
{
    // The probe carries a date only for a dated candidate; a null date stands for the other two
    // kinds.
    const bool dated = c.sfzt == 1 && c.ztms == 2;
    const UniquenessProbe probe{c.ztbh, c.zqnm, dated ? c.date : QDate(), self};
    return uniquenessConflict(c, zqdm, store.uniquenessWitnesses(probe), self);
}

} // namespace divrin::server
