#pragma once

// Services several screens share: host dictionaries as value lists, system parameters of the
// accounting server (deciphered when the server marks them so), and workbook reading through
// the host's common library.

#include <memory>
#include <optional>

#include <QString>
#include <QStringList>

namespace data { class Recordset; }

// Fills parallel lists of values and display texts from a host dictionary; either list may
// be null. Returns the number of entries, 0 when none or when zkCommon's procedure is missing.
// The book dictionaries ("用户账套", "基金账套", "管理账套") show "value_text" by default.
int FillDictionary(const QString &dictName, QStringList *values, QStringList *texts);
// As FillDictionary; showValue, when given, decides the "value_text" form for any dictionary.
int FillDictionaryEx(const QString &dictName, QStringList *values, QStringList *texts,
                     std::optional<bool> showValue);

// One system parameter for a fund: the server's value, deciphered when its encryption mode
// says so, else the default. Server errors are shown under "获取参数".
QString GetSysParam(int fundId, const QString &code, const QString &defaultValue);
// As GetSysParam, the value in `value`; gives the business method's result (below 0: failed).
int GetSysParamEx(int fundId, const QString &code, const QString &defaultValue, QString &value);

// The process-wide encryption modes, one "CODE=mode" line a parameter, loaded once from
// "Get_SysParam_Encrypt". Empty until the first load.
const QStringList &EncryptModes();
// False for "QYGMSF" (never deciphered, never loads the list); otherwise true, loading the
// list on the first call of the process.
bool LoadEncryptModes(const QString &code);
// Mode 1: keyed by the current operator's ID; mode 2: by the deployment key; else unchanged.
// A value that cannot be deciphered comes back as it is.
QString DecryptParamValue(const QString &value, int mode);
// The deployment key: setting Security/ParamCipherKey of the host's configuration file;
// empty when not configured (mode-2 values then stay enciphered).
QString ParamCipherKey();
// The review switch FHSZ_HLZTZPLSZSFFH: on exactly when it reads "1". A value the server sent
// enciphered that cannot be deciphered here (no deployment key, a wrong one) counts as on, as
// the server, which can decipher it, enforces the review; the operator is told so once a
// process ("获取参数").
bool ReviewSwitchOn();
// Forgets the loaded modes (and that the operator was told of an undecipherable switch) so
// that a test can load them again; the module never calls it.
void ResetEncryptModesForTest();

// Reads a workbook range through zkCommon's "ReadExcelFile". Clears both outputs first;
// true exactly when the procedure reports success.
bool ReadExcelToRecordset(const QString &query, const QString &fileName, bool flag,
                          std::shared_ptr<data::Recordset> &recordset, QString &error);
