// The host's short date format: the setting, the system locale, and the Chinese one for a
// machine without a locale; applied with its separator to the process-wide conversion.

#include <QDate>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "data/formatsettings.h"
#include "data/variant.h"
#include "regionalformats.h"

namespace {

// These tests cover the choice of the short date format, its effect on converted dates, and Qt's
// own Chinese texts. hostShortDateFormat gets locale and setting as arguments, so the first test
// needs no shared state. The second goes the whole way, from a settings file named by
// FUNDHOST_CONFIG through applyRegionalFormats to the text of a Variant.
TEST(RegionalFormats, SettingThenSystemLocaleThenChinese)
{
    const QLocale c(QLocale::C);
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(fundhost::hostShortDateFormat(c, QString()), QStringLiteral("yyyy/M/d"));
    EXPECT_EQ(fundhost::hostShortDateFormat(german, QString()), german.dateFormat(QLocale::ShortFormat));
    // A setting wins over the locale and loses its surrounding blanks.
    EXPECT_EQ(fundhost::hostShortDateFormat(german, QStringLiteral(" yyyy-MM-dd ")), QStringLiteral("yyyy-MM-dd"));
}

TEST(RegionalFormats, TheSettingDecidesHowDatesRead)
{
    // Format and separator belong to the whole process; both are put back at the end so that later
    // tests convert dates as before.
    const QString oldFormat = data::FormatSettings::shortDateFormat();
    const QChar oldSeparator = data::FormatSettings::dateSeparator();
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("fundhost.conf"));
    qputenv("FUNDHOST_CONFIG", config.toLocal8Bit());
    {
        // The block matters: the QSettings destructor writes the file, so the value is on disk
        // before applyRegionalFormats runs.
        QSettings settings(config, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Host/ShortDateFormat"), QStringLiteral("yyyy-MM-dd"));
    }
    fundhost::applyRegionalFormats();
    // The file holds no separator; the hyphen comes from the format itself.
    EXPECT_EQ(data::FormatSettings::dateSeparator(), QLatin1Char('-'));
    EXPECT_EQ(data::Variant::fromDate(QDate(2024, 6, 30)).toString(), QStringLiteral("2024-06-30"));
    qunsetenv("FUNDHOST_CONFIG");
    data::FormatSettings::setShortDateFormat(oldFormat);
    data::FormatSettings::setDateSeparator(oldSeparator);
}

TEST(RegionalFormats, QtsOwnTextsSpeakChinese)
{
    ASSERT_TRUE(fundhost::applyHostLanguage()) << "Qt's Chinese translation (qt6-translations-l10n) is missing";
    QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    EXPECT_TRUE(buttons.button(QDialogButtonBox::Cancel)->text().contains(QStringLiteral("取消")))
        << buttons.button(QDialogButtonBox::Cancel)->text().toStdString();
    EXPECT_TRUE(buttons.button(QDialogButtonBox::Save)->text().contains(QStringLiteral("保存")))
        << buttons.button(QDialogButtonBox::Save)->text().toStdString();
}

} // namespace
