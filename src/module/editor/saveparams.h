#pragma once

// The parameter texts the editor sends: each value goes in as an XML attribute value, so a
// value can neither end its attribute nor add one; valid values (numbers, dates) pass unchanged.

#include <QString>
#include <QStringList>

// What a save sends of the dialog; ztms and ztrq empty where the rules leave them out.
struct SettingSave
{
    bool verifyOn = false;
    QString bh;   // the record edited; unused for an add
    QString ztbh, zqnm, sfzt, ztms, ztrq;
};

// Each %s of the template, in turn, by the next value, escaped.
QString fillTemplate(const QString &pattern, const QStringList &values);
// "Divrin_Add" (without bh) or "Divrin_Edit" (with it).
QString saveParameters(const SettingSave &save, bool withKey);
// "Divrin_Verify" of the pending change bbh of record bh.
QString verifyParameters(const QString &bh, const QString &bbh);
