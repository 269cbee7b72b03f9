#pragma once

// Business-method calls and the XML-to-recordset reader, at global scope like the host
// library's routines.

#include <memory>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "data/recordset.h"
#include "data/variant.h"

// Calls a business method through the installed transport. Result >= 0: success, data holds
// the rowset XML as text (Empty for commands). Below 0: failure, error holds the server's
// message, possibly empty. Never throws; without a transport the result is negative with a text.
// Wide form: the parameter text as it stands.
int BussinessMethod(const QString &method, const QString &parameters, data::Variant &data,
                    QString &error);
// Narrow form: the parameter text in the ANSI code page (data::AnsiCodePage, GBK by default);
// converted to wide text before it is sent.
int BussinessMethod(const QString &method, const QByteArray &parameters, data::Variant &data,
                    QString &error);
// A literal in the source is UTF-8: it takes the wide form.
int BussinessMethod(const QString &method, const char *parameters, data::Variant &data,
                    QString &error);

// Reads the rowset text that a business method returned; null on empty or bad data.
std::shared_ptr<data::Recordset> XmlToRecordSet(const QString &xml);
std::shared_ptr<data::Recordset> XmlToRecordSet(const data::Variant &xml);

namespace zkfa {
// The same, telling bad data from none: null with *error set to a text for the operator
// ("应用服务器返回的数据无法读取：…") when there was data that could not be read or that lacks
// one of the required fields; null with *error empty when there was none.
std::shared_ptr<data::Recordset> readRowset(const data::Variant &xml, QString *error,
                                            const QStringList &required = {});
} // namespace zkfa
