#pragma once

// A recordset wrapper that locates rows by an index field, and the field reader of the host.

#include <memory>
#include <variant>

#include <QObject>
#include <QString>

#include "data/recordset.h"
#include "data/variant.h"

// One element of an argument list (Delphi's "array of const" entry).
using TVarRec = std::variant<std::monostate, int, std::int64_t, double, bool, QString, data::Variant>;

// Its value as a variant; monostate gives Empty.
data::Variant GetVarValue(const TVarRec &element);

class TpsADOData : public QObject
{
    Q_OBJECT
public:
    explicit TpsADOData(QObject *owner = nullptr);
    ~TpsADOData() override;

    // Comma- or semicolon-separated field names that Locate compares with.
    void SetIndexFields(const QString &fields);
    // Usually a clone, so that the caller's cursor does not move.
    void SetRecordset(std::shared_ptr<data::Recordset> recordset);
    std::shared_ptr<data::Recordset> Recordset() const;

    // Makes the row whose index fields equal the key current (one value, or an array for
    // several fields); false when none does or nothing is set. Uses the recordset's index.
    bool Locate(const data::Variant &key);

    // The current row's field by name, through GetFieldValue.
    data::Variant FieldValue(const QString &fieldName) const;

    // A field's value of the recordset's current row, decimals exact. Null when there is no
    // current row or no such field (never throws).
    static data::Variant GetFieldValue(const data::Recordset &recordset, const QString &fieldName);
    static data::Variant GetFieldValue(const data::Recordset &recordset, int fieldIndex);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
