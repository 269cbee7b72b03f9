/*
 * Connects the method names a client may send with the functions that answer them, which the other
 * method sources define. A handler declared in methods.h but not entered here cannot be reached
 * through this table.
 */
#include "methods.h"

namespace divrin::server {

const std::map<QString, MethodHandler> &methodTable()
{
    // Built on the first call and constant afterwards, so the returned reference stays valid and
    // concurrent look-ups need no lock. Keys match exactly, case included. The history compares
    // audited method names with literals of its own, so a renamed key must be changed there as
    // well.
    static const std::map<QString, MethodHandler> table = {
        {QStringLiteral("Divrin_List"), divrinList},
        {QStringLiteral("Divrin_List_Excel"), divrinListExcel},
        {QStringLiteral("Divrin_Item"), divrinItem},
        {QStringLiteral("Divrin_Add"), divrinAdd},
        {QStringLiteral("Divrin_Edit"), divrinEdit},
        {QStringLiteral("Divrin_Del"), divrinDel},
        {QStringLiteral("Divrin_Undo"), divrinUndo},
        {QStringLiteral("Divrin_Verify"), divrinVerify},
        {QStringLiteral("Divrin_Import"), divrinImport},
        {QStringLiteral("Divrin_Return"), divrinReturn},
        {QStringLiteral("Divrin_Returned"), divrinReturned},
        {QStringLiteral("Divrin_History"), divrinHistory},
        {QStringLiteral("Divrin_CheckImport"), divrinCheckImport},
        {QStringLiteral("Divrin_FillZqdm"), divrinFillZqdm},
        {QStringLiteral("Divrin_FillZqxx"), divrinFillZqxx},
        {QStringLiteral("Divrin_CheckZqdm"), divrinCheckZqdm},
        {QStringLiteral("ZtbhIsNull"), ztbhIsNull},
        {QStringLiteral("ZtbhIsRight"), ztbhIsRight},
        {QStringLiteral("Get_Account_SysParam"), getAccountSysParam},
        {QStringLiteral("Get_SysParam_Encrypt"), getSysParamEncrypt},
        {QStringLiteral("Host_Context"), hostContext},
        {QStringLiteral("Host_Dictionary"), hostDictionary},
        {QStringLiteral("Host_BookGrants"), hostBookGrants},
        {QStringLiteral("Host_FormGrant"), hostFormGrant},
    };
    return table;
}

} // namespace divrin::server
