#pragma once

#include <initializer_list>
#include <memory>
#include <utility>

#include <QByteArray>

#include "data/adoxml.h"
#include "data/recordset.h"

#include "store.h"

namespace divrin::server {

// The fields of a setting record, in the order the lists give them.
std::vector<data::FieldDef> settingFields();
std::unique_ptr<data::Recordset> newSettingRowset();
void appendSetting(data::Recordset &rowset, const SettingRow &row);
// The same row written straight into a rowset text of settingFields(): a list streams its rows
// from the database into the text without a recordset between.
void writeSetting(data::AdoXmlWriter &out, const SettingRow &row);

// A rowset of the given fields (l_ integer, vc_ text, d_ date as the names say).
std::unique_ptr<data::Recordset> newRowset(std::initializer_list<std::pair<const char *, data::FieldType>> fields);

// The rowset as the wire carries it: the ADO XML persistence text, without an XML declaration
// so that it can stand as the only child of the reply element.
QByteArray rowsetXml(const data::Recordset &rowset);

// A record's versions as JSON, for the audit table; empty when the record does not exist.
QString auditJson(const SettingRecord &record);

} // namespace divrin::server
