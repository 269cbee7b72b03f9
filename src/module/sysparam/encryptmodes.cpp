/*
 * Keeps the process-wide list of which system parameters arrive enciphered and in which mode, and
 * deciphers a value by that mode. LoadEncryptModes has to run before EncryptModes can give a
 * filled list; the reader then finds the line of its code and passes the mode to
 * DecryptParamValue, which picks the key.
 */
#include "zkPubUtils.h"

#include <utility>

#include "cipher/zkPwd.h"
#include "data/recordset.h"
#include "sysparam_p.h"
#include "zkfa/adodata.h"
#include "zkfa/bussinessmethod.h"
#include "zkfa/session.h"
#include "zklib/msgbox.h"

namespace {

// Loaded once a process and shared by every caller on the user-interface thread.
std::unique_ptr<QStringList> &modesList()
{
    static std::unique_ptr<QStringList> modes;
    return modes;
}

void loadModes(QStringList &modes)
{
    data::Variant reply;
    QString error;
    if (BussinessMethod(QStringLiteral("Get_SysParam_Encrypt"), QString(), reply, error) < 0) {
        zkMsgBox(error, QString(), zk::MbOk);
        return;
    }
    const std::shared_ptr<data::Recordset> rs = XmlToRecordSet(reply);
    if (!rs)
        return;
    // A row with VC_CSDM ABC and L_JMFS 2 becomes "ABC=2", the form readSysParam searches by its
    // "CODE=" prefix.
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        modes << TpsADOData::GetFieldValue(*rs, QStringLiteral("VC_CSDM")).toString() + QLatin1Char('=')
                     + TpsADOData::GetFieldValue(*rs, QStringLiteral("L_JMFS")).toString();
}

} // namespace

const QStringList &EncryptModes()
{
    // The function returns a reference, so the empty answer needs an object that outlives the
    // call.
    static const QStringList none;
    const auto &modes = modesList();
    return modes ? *modes : none;
}

bool LoadEncryptModes(const QString &code)
{
    if (code == QStringLiteral("QYGMSF"))
        return false;
    auto &modes = modesList();
    if (!modes) {
        // The list exists before it is filled, so a failed load leaves it empty and later calls do
        // not ask the server again.
        modes = std::make_unique<QStringList>();
        loadModes(*modes);
    }
    return true;
}

namespace {
bool g_toldUndecipheredSwitch = false;
} // namespace

bool firstUndecipheredSwitch()
{
    // exchange returns the old flag: false on the first call, giving true, and true from then on.
    return !std::exchange(g_toldUndecipheredSwitch, true);
}

void ResetEncryptModesForTest()
{
    modesList().reset();
    g_toldUndecipheredSwitch = false;
}

QString ParamCipherKey()
{
    return zkfa::hostSetting(QStringLiteral("Security/ParamCipherKey")).toString();
}

QString DecryptParamValue(const QString &value, int mode)
{
    QString key;
    if (mode == 1)
        key = QString::number(CurrentUserID());
    else if (mode == 2)
        key = ParamCipherKey();
    if (key.isEmpty())
        return value;
    QString plain;
    // The result can be ignored because DecryptText leaves the input in plain when it fails.
    DecryptText(value, plain, key);
    return plain;
}
