#pragma once

#include <memory>
#include <optional>

#include <QObject>
#include <QString>
#include <QStringList>

#include "data_global.h"
#include "recordset.h"

namespace data {

class DataSet;

// A field of the data set's current record, as FieldByName hands it out.
class ZKDATA_EXPORT Field
{
public:
    Field(const DataSet *dataSet, int index) : m_dataSet(dataSet), m_index(index) {}
    int index() const { return m_index; }
    QString fieldName() const;
    FieldType dataType() const;
    const FieldDef &def() const;
    Variant value() const;
    bool isNull() const;
    QString asString() const;      // general conversion
    std::int64_t asInteger() const;
    double asFloat() const;
    bool asBoolean() const;
    double asDateTime() const;

private:
    const DataSet *m_dataSet;
    int m_index;
};

// A data set over a recordset, as the grid and the list frame use it (the ADO data set of
// the original platform). Record numbers are 1-based. Views follow the signals.
class ZKDATA_EXPORT DataSet : public QObject
{
    Q_OBJECT
public:
    explicit DataSet(QObject *parent = nullptr);
    ~DataSet() override;

    // Takes the recordset; the data set becomes active on it (null closes it).
    void setRecordset(std::shared_ptr<Recordset> recordset);
    std::shared_ptr<Recordset> recordset() const;

    bool active() const;
    void close();
    bool isEmpty() const;
    int recordCount() const;
    int recNo() const;               // 1-based, 0 when empty or inactive
    void setRecNo(int recNo);        // clamps to 1..recordCount
    void first();
    void last();
    void next();
    void prior();
    bool eof() const;
    bool bof() const;

    int fieldCount() const;
    Field fieldByName(const QString &name) const;   // throws DataError "Field 'x' not found"
    std::optional<Field> findField(const QString &name) const;
    Field fieldAt(int index) const;
    // The value of the record at a record number, without moving (painting, copies).
    Variant valueAt(int recNo, int field) const;

    // Moves to the first record whose fields equal the values. keyFields are comma- or
    // semicolon-separated names; values is one variant for one field, else an array.
    bool locate(const QString &keyFields, const Variant &values, bool caseInsensitive);

    QString filter() const;
    void setFilter(const QString &filter);
    bool filtered() const;
    void setFiltered(bool filtered);
    QString sort() const;
    void setSort(const QString &sort);

    // Nesting: views are told once (dataReset) when the last enableControls() ends a bracket
    // in which anything changed.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const;

Q_SIGNALS:
    void dataReset();                 // rows, fields, filter or sort changed
    void currentChanged(int recNo);   // the current record moved
    void rowChanged(int recNo);       // values of one record changed

private:
    friend class Field;
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace data
