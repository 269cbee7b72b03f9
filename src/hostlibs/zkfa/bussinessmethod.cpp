#include "zkfa/bussinessmethod.h"

#include <algorithm>

#include "data/adoxml.h"
#include "data/ansicodepage.h"
#include "data/dataerror.h"
#include "zkfa/session.h"

int BussinessMethod(const QString &method, const QString &parameters, data::Variant &data, QString &error)
{
    data = data::Variant();
    error.clear();
    zkfa::Transport *transport = zkfa::transport();
    if (!transport) {
        error = QStringLiteral("未登录应用服务器");
        return -1;
    }
    zkfa::CallReply reply;
    try {
        reply = transport->call(method, parameters);
    } catch (const std::exception &e) {
        error = QStringLiteral("调用业务方法%1失败：%2").arg(method, QString::fromLocal8Bit(e.what()));
        return -1;
    } catch (...) {
        error = QStringLiteral("调用业务方法%1失败").arg(method);
        return -1;
    }
    error = reply.error;
    // The rowset stays in the bytes it came in: XmlToRecordSet hands them to the reader as they are.
    if (!reply.data.isEmpty())
        data = data::Variant::fromUtf8(reply.data);
    return reply.result;
}

int BussinessMethod(const QString &method, const QByteArray &parameters, data::Variant &data, QString &error)
{
    QString wide;
    try {
        wide = data::AnsiCodePage::toUnicode(parameters);
    } catch (const data::DataError &e) {
        // A code page that iconv does not know: a failed call, not an exception in the module.
        data = data::Variant();
        error = QStringLiteral("调用业务方法%1失败：%2").arg(method, e.message());
        return -1;
    }
    return BussinessMethod(method, wide, data, error);
}

int BussinessMethod(const QString &method, const char *parameters, data::Variant &data, QString &error)
{
    return BussinessMethod(method, QString::fromUtf8(parameters), data, error);
}

std::shared_ptr<data::Recordset> XmlToRecordSet(const QString &xml)
{
    if (xml.trimmed().isEmpty())
        return nullptr;
    try {
        return data::AdoXml::read(xml.toUtf8());
    } catch (...) {
        return nullptr;
    }
}

namespace {

// The rowset text of a reply in UTF-8: the reply's own bytes when it holds them; null when there
// is no text or only blanks.
QByteArray rowsetBytes(const data::Variant &xml)
{
    if (xml.type() != data::VarType::Text)
        return {};
    const QByteArray bytes = xml.toUtf8();
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }))
        return {};
    return bytes;
}

} // namespace

std::shared_ptr<data::Recordset> XmlToRecordSet(const data::Variant &xml)
{
    const QByteArray bytes = rowsetBytes(xml);
    if (bytes.isNull())
        return nullptr;
    try {
        return data::AdoXml::read(bytes);
    } catch (...) {
        return nullptr;
    }
}

namespace zkfa {

std::shared_ptr<data::Recordset> readRowset(const data::Variant &xml, QString *error, const QStringList &required)
{
    error->clear();
    const QByteArray bytes = rowsetBytes(xml);
    if (bytes.isNull())
        return nullptr;
    QString why;
    std::shared_ptr<data::Recordset> rowset;
    try {
        rowset = data::AdoXml::read(bytes, &why);
    } catch (const std::bad_alloc &) {
        why = QStringLiteral("内存不足");
    }
    if (!rowset) {
        *error = QStringLiteral("应用服务器返回的数据无法读取：%1").arg(why);
        return nullptr;
    }
    for (const QString &field : required) {
        if (rowset->fieldIndex(field) < 0) {
            *error = QStringLiteral("应用服务器返回的数据无法读取：缺少字段“%1”").arg(field);
            return nullptr;
        }
    }
    return rowset;
}

} // namespace zkfa
