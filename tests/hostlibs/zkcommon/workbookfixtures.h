#pragma once

// Workbooks written at test time, and the common library reached as the module reaches it.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "data/recordset.h"
#include "moduleapi/zkcommonprocs.h"

namespace fixtures {

// libzkCommon.so opened with dlopen and its procedures found with dlsym.
struct ZkCommon
{
    ZkCommon();
    ~ZkCommon();
    void *handle = nullptr;
    TReadExcelFile readExcelFile = nullptr;
    TFillDictionaryToItems fillDictionaryToItems = nullptr;
};
ZkCommon &zkCommon();

struct ReadResult
{
    bool ok = false;
    std::shared_ptr<data::Recordset> recordset;
    QString error;
};
ReadResult readExcel(const QString &query, const QString &path, bool header = false);

// Every record of the recordset as "type:value" texts (null:, num:4, text:x, date:2019-01-01,
// bool:true), the title row first.
std::vector<QStringList> describe(data::Recordset &recordset);
QString describe(const data::Variant &value);

// A zip package written part by part with libzip; a part's text may be produced in pieces by
// a generator (called until it returns false) so that a huge part is never held whole.
struct Part
{
    std::string name;
    std::string text;
    std::function<bool(std::string &chunk)> generator;
};
void writeZip(const QString &path, const std::vector<Part> &parts);

// The minimal parts of an .xlsx around the given sheet texts (named Sheet1..n unless named).
std::vector<Part> xlsxParts(const std::vector<std::pair<std::string, std::string>> &sheets,
                            const std::string &sharedStrings = {}, const std::string &styles = {},
                            bool date1904 = false);

// A file's bytes and modification time, to show it was left as it was.
struct FileSnapshot
{
    explicit FileSnapshot(const QString &path);
    bool operator==(const FileSnapshot &other) const = default;
    QByteArray bytes;
    qint64 modified = 0;
    bool exists = false;
};

} // namespace fixtures
