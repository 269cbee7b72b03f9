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
    // A Null field reads as "", 0, false (as the original platform's fields do); other
    // values convert strictly (DataError).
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

    // Takes the recordset; the data set becomes active on it at the first record (null closes
    // it). The data set's sort, and its filter while filtered, are applied to it.
    void setRecordset(std::shared_ptr<Recordset> recordset);
    std::shared_ptr<Recordset> recordset() const;

    bool active() const;
    void close();
    bool isEmpty() const;
    int recordCount() const;
    // next() on the last record sets eof() and stays there; prior() on the first sets bof();
    // first() sets bof(), last() sets eof(), as the original platform's data sets do.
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
    // The value of the record at a record number, without moving (painting, copies); Empty
    // for a record number or field outside the data set.
    Variant valueAt(int recNo, int field) const;
    // Changes a value of the current record (rowChanged); throws DataError like the recordset.
    void setValue(int field, const Variant &value);
    void setValue(const QString &fieldName, const Variant &value);
    // Tells the views that the recordset was changed behind the data set's back (dataReset).
    void resync();

    // Moves to the first record whose fields equal the values. keyFields are comma- or
    // semicolon-separated names; values is one variant for one field, else an array.
    // When nothing matches the current record stays. Throws DataError for an unknown field.
    bool locate(const QString &keyFields, const Variant &values, bool caseInsensitive);

    QString filter() const;
    void setFilter(const QString &filter);
    bool filtered() const;
    void setFiltered(bool filtered);   // the filter text applies only while filtered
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
    void notifyMoved();
    void emitMoved();
    void emitReset();
    void viewChanged();   // filter changed: first record, dataReset
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace data
