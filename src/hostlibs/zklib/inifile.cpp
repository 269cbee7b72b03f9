/*
 * Keeps per-operator settings in INI files. The operator number set through zk::setIniOperator
 * decides the path IniFilename builds, and callers pass a path to the read and write routines. The
 * Boolean and variant readers both go through the text reader, so they share its rules for a
 * missing file or key.
 */
#include "zklib/inifile.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "data/dataerror.h"

namespace zk {

namespace {
// Until an operator is set, IniFilename names 0.ini.
int g_operator = 0;
}

void setIniOperator(int userId)
{
    g_operator = userId;
}

int iniOperator()
{
    return g_operator;
}

} // namespace zk

namespace {

QString settingsKey(const QString &section, const QString &key)
{
    return section + QLatin1Char('/') + key;
}

} // namespace

// Only builds the path; WriteIniValue creates the folder when it first needs it.
QString IniFilename()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("fundhost/users/%1.ini").arg(zk::iniOperator()));
}

bool ReadIniValue(const QString &fileName, const QString &section, const QString &key, QString &value)
{
    // On every false return value is left untouched, so a caller can fill in its default
    // beforehand.
    if (fileName.isEmpty() || !QFileInfo::exists(fileName))
        return false;
    QSettings settings(fileName, QSettings::IniFormat);
    const QString name = settingsKey(section, key);
    if (!settings.contains(name))
        return false;
    value = settings.value(name).toString();
    return true;
}

bool ReadIniValue(const QString &fileName, const QString &section, const QString &key, bool &value)
{
    QString text;
    if (!ReadIniValue(fileName, section, key, text))
        return false;
    text = text.trimmed();
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    // "0" gives false and "2.5" true. Text that is neither a number nor "true", such as "yes",
    // gives false, yet the call still returns true because the key was found.
    if (isNumber)
        value = number != 0;
    else
        value = text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    return true;
}

bool ReadIniValue(const QString &fileName, const QString &section, const QString &key, data::Variant &value)
{
    QString text;
    if (!ReadIniValue(fileName, section, key, text))
        return false;
    // The stored type is not restored: a Boolean written earlier comes back as the text "true" or
    // "false".
    value = data::Variant(text);
    return true;
}

bool WriteIniValue(const QString &fileName, const QString &section, const QString &key,
                   const data::Variant &value)
{
    if (fileName.isEmpty())
        return false;
    QString text;
    try {
        // Converted before anything on disk is touched, so a value without a text form creates
        // neither folder nor file.
        text = value.type() == data::VarType::Bool ? QString::fromLatin1(value.toBool() ? "true" : "false")
                                                   : value.toString();
    } catch (const data::DataError &) {
        return false;   // arrays have no text form
    }
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QSettings settings(fileName, QSettings::IniFormat);
    settings.setValue(settingsKey(section, key), text);
    // QSettings may delay writing; sync forces it now, so that status() reports the outcome of
    // this write.
    settings.sync();
    return settings.status() == QSettings::NoError;
}
