#pragma once

// One workbook row under check: the values the row checks keep, all as texts.

#include <QString>

namespace zkimport {

struct ImportRow
{
    QString ztbh;   // column A as read
    QString zqlb;   // column B: "4" or "11"
    QString zqdm;   // column C as read
    QString sfzt;   // column D: "0" or "1"
    QString ztms;   // column E when sfzt is "1" ("1" or "2"), else empty
    QString ztrq;   // column F by the date rule when ztms is "2" (eight digits), else empty
    QString zqnm;   // the security's internal code from the server's security check
};

} // namespace zkimport
