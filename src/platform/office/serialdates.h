#pragma once

// Excel's serial day numbers as OLE dates, the one conversion both workbook formats use.

namespace office {

// A serial in the workbook's date system as an OLE date (days since 1899-12-30). Excel counts a
// 29 February 1900 that never was, so the serials 1 to 59 (1900-01-01 to 1900-02-28) stand one
// day later as OLE dates than their number says; serial 60, that day, stays on 28 February.
// Below 1 a serial is a time of day, which OLE dates keep on their day 0.
inline double excelSerialToOleDate(double serial, bool date1904)
{
    if (date1904)
        return serial + 1462.0;
    if (serial >= 1.0 && serial < 60.0)
        return serial + 1.0;
    return serial;
}

// The other way, for writing a date into a workbook of the 1900 date system; an OLE date before
// 1900-01-01 goes on Excel's day 0.
inline double oleDateToExcelSerial(double oleDate)
{
    if (oleDate >= 1.0 && oleDate < 61.0)
        return oleDate - 1.0;
    return oleDate;
}

} // namespace office
