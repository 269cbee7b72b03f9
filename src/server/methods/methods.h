#pragma once

#include <map>

#include <QDateTime>
#include <QString>

#include "callresult.h"
#include "store.h"

namespace divrin::server {

class ParamDoc;

// What the methods are given of the server's options.
struct MethodOptions
{
    QString paramCipherKey;           // deployment key of enciphered parameters (16 hex digits)
};

// What one call knows about its operator, borrowed for the length of the call.
struct CallContext
{
    Store &store;
    const MethodOptions &options;
    int userId = 0;
    QString userName;
    std::map<int, int> grants;     // ztbh -> mask, books that exist only
    QString method;
    QDateTime now;                 // one time for every change of the call

    int grantOf(int ztbh) const
    {
        const auto it = grants.find(ztbh);
        return it == grants.end() ? 0 : it->second;
    }
    bool mayUse(int ztbh) const { return grantOf(ztbh) != 0; }
    bool has(int ztbh, Grant bit) const { return (grantOf(ztbh) & bit) != 0; }
    QString userText() const { return QString::number(userId); }
};

using MethodHandler = CallResult (*)(CallContext &, const ParamDoc &);

// Every method a client may call, by its name (methodtable.cpp).
const std::map<QString, MethodHandler> &methodTable();

// Settings (settingmethods.cpp)
CallResult divrinList(CallContext &, const ParamDoc &);
CallResult divrinListExcel(CallContext &, const ParamDoc &);
CallResult divrinItem(CallContext &, const ParamDoc &);
CallResult divrinAdd(CallContext &, const ParamDoc &);
CallResult divrinEdit(CallContext &, const ParamDoc &);
CallResult divrinDel(CallContext &, const ParamDoc &);
CallResult divrinUndo(CallContext &, const ParamDoc &);
CallResult divrinVerify(CallContext &, const ParamDoc &);
CallResult divrinImport(CallContext &, const ParamDoc &);

// Return of a pending change and its notice (reviewmethods.cpp), history (historymethods.cpp)
CallResult divrinReturn(CallContext &, const ParamDoc &);
CallResult divrinReturned(CallContext &, const ParamDoc &);
CallResult divrinHistory(CallContext &, const ParamDoc &);

// Look-ups (lookupmethods.cpp, importcheckmethods.cpp)
CallResult divrinCheckImport(CallContext &, const ParamDoc &);
CallResult divrinFillZqdm(CallContext &, const ParamDoc &);
CallResult divrinFillZqxx(CallContext &, const ParamDoc &);
CallResult divrinCheckZqdm(CallContext &, const ParamDoc &);
CallResult ztbhIsNull(CallContext &, const ParamDoc &);
CallResult ztbhIsRight(CallContext &, const ParamDoc &);

// The host's own methods (hostmethods.cpp)
CallResult hostContext(CallContext &, const ParamDoc &);
CallResult hostDictionary(CallContext &, const ParamDoc &);
CallResult hostBookGrants(CallContext &, const ParamDoc &);
CallResult hostFormGrant(CallContext &, const ParamDoc &);

// System parameters (sysparammethods.cpp)
CallResult getAccountSysParam(CallContext &, const ParamDoc &);
CallResult getSysParamEncrypt(CallContext &, const ParamDoc &);

} // namespace divrin::server
