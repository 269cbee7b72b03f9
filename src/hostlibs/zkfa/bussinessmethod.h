#pragma once

// Business-method calls and the XML-to-recordset reader, at global scope like the host
// library's routines.

#include <memory>

#include <QByteArray>
#include <QString>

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
