/*
 * Reads the audit table's JSON back into SettingVersions: parseAuditJson() takes the two members
 * by name and versionOf() fills each one, leaving a missing or non-object member as nullopt.
 */
#include "auditversions.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace divrin::server {

namespace {

std::optional<SettingVersion> versionOf(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    // The JSON that auditJson() writes has no bh or bbh, so both keep the values SettingVersion
    // starts with.
    SettingVersion v;
    v.kind = o.value(QLatin1String("l_xgbz")).toInt();
    v.ztbh = o.value(QLatin1String("l_ztbh")).toInt();
    v.zqnm = std::int64_t(o.value(QLatin1String("l_zqnm")).toDouble());
    v.sfzt = o.value(QLatin1String("l_sfzt")).toInt();
    // A null, which appendVersionJson() writes for 0, reads back as 0 because toInt() falls back
    // to it.
    v.ztms = o.value(QLatin1String("l_ztms")).toInt();
    v.date = QDate::fromString(o.value(QLatin1String("d_date")).toString(), Qt::ISODate);
    v.maker = o.value(QLatin1String("vc_maker")).toString();
    v.fhr = o.value(QLatin1String("vc_fhr")).toString();
    v.sjc = QDateTime::fromString(o.value(QLatin1String("d_sjc")).toString(), Qt::ISODate);
    return v;
}

} // namespace

AuditedRecord parseAuditJson(const QString &json)
{
    AuditedRecord record;
    if (json.isEmpty())
        return record;
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    record.committed = versionOf(o.value(QLatin1String("committed")));
    record.pending = versionOf(o.value(QLatin1String("pending")));
    return record;
}

} // namespace divrin::server
