#pragma once

#include <string>
#include <vector>

#include <QString>

// The command lines that read the same files: ours (xlsdump) and the peers users would
// otherwise pick, each a whole process that reads every cell of the first sheet.
namespace peers {

struct Reader
{
    std::string name;
    std::vector<std::string> argv;   // the file is the last argument
    bool installed = false;
};

Reader xlsdump(const QString &file);
Reader openpyxl(const QString &xlsx);
Reader xlsx2csv(const QString &xlsx);
Reader xlrd(const QString &xls);
Reader freexl(const QString &xls);

} // namespace peers
