#pragma once

// KnownSettings: the settings that exist, then every accepted row of the file, and the
// uniqueness rule a new row is tested against. The five lists keep arrival order; an index by
// account book and security beside them answers a row without scanning every entry, with the
// result of the scan: the first entry in arrival order that the row conflicts with decides.

#include <memory>

#include <QString>

namespace zkimport {

struct ImportRow;

class KnownSettings
{
public:
    struct Entry
    {
        QString ztbh;
        QString zqnm;
        QString sfzt;   // "0" or "1"; other texts are kept as they come and never conflict
        QString ztms;   // "1", "2" or empty
        QString ztrq;   // eight digits or empty
    };

    KnownSettings();
    ~KnownSettings();
    KnownSettings(const KnownSettings &) = delete;
    KnownSettings &operator=(const KnownSettings &) = delete;

    void append(const Entry &entry);
    void appendRow(const ImportRow &row);
    int count() const;
    Entry entry(int index) const;
    void reserve(int entries);
    void clear();

    // The duplicate message for a row that passed the row checks ("第<row>行数据重复，…"),
    // empty when no entry conflicts with it.
    QString duplicateMessage(const ImportRow &row, int rowNumber) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace zkimport
