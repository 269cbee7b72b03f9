#include "import/settingsimport.h"

#include <exception>
#include <memory>

#include "data/dataerror.h"
#include "data/formatsettings.h"
#include "data/recordset.h"
#include "import/existingsettings.h"
#include "import/importitems.h"
#include "import/importrow.h"
#include "import/importui.h"
#include "import/knownsettings.h"
#include "import/rowchecks.h"
#include "import/serverchecks.h"
#include "zkPubUtils.h"
#include "zkfa/bussinessmethod.h"

namespace zkimport {

namespace {

const QString kCaption = QStringLiteral("导入红利再投资频率设置");

QString errorText(const std::exception &e)
{
    if (const auto *dataError = dynamic_cast<const data::DataError *>(&e))
        return dataError->message();
    return QString::fromUtf8(e.what());
}

// One run of the import from the chosen file to its end.
class ImportRun
{
public:
    ImportRun(const QString &fileName, bool verifyOn, ImportUi &ui, ServerChecks &checks)
        : m_fileName(fileName), m_verify(verifyOn ? QStringLiteral("1") : QStringLiteral("0")), m_ui(ui),
          m_checks(checks)
    {
    }

    ImportOutcome run()
    {
        // Step 2: the settings' dates and date cells read as yyyy/M/d from here on, for good.
        data::FormatSettings::setShortDateFormat(QStringLiteral("yyyy/M/d"));
        data::FormatSettings::setDateSeparator(QLatin1Char('/'));

        try {
            if (!loadExisting() || !readWorkbook())
                return finish(ImportEnd::BeforeReading);
        } catch (const std::exception &e) {
            m_known.clear();
            m_ui.message(errorText(e), {}, zk::MbIconStop);
            return finish(ImportEnd::BeforeReading);
        }

        m_ui.beginWait(QStringLiteral("读取红利再投资频率设置开始，请稍候..."));
        ImportEnd end = ImportEnd::Failed;
        QString unexpected;
        try {
            end = checkAndSubmit();
        } catch (const std::exception &e) {
            unexpected = errorText(e);
        } catch (...) {
            unexpected = QStringLiteral("导入时发生未知错误");
        }
        // The closing steps, on every way out once the wait window is up.
        m_known.clear();
        m_ui.endWait();
        if (!unexpected.isNull())
            m_ui.message(unexpected, {}, zk::MbIconStop);
        return finish(end);
    }

private:
    bool loadExisting()
    {
        QString error;
        if (loadKnownSettings(m_verify, m_known, error))
            return true;
        if (!error.isEmpty())
            m_ui.message(error, kCaption, zk::MbIconWarning);
        m_known.clear();
        return false;
    }

    bool readWorkbook()
    {
        QString error;
        if (ReadExcelToRecordset(QString::fromLatin1(kImportQuery), m_fileName, false, m_records, error)
            && m_records)
            return true;
        if (!error.isEmpty())
            m_ui.message(error, QStringLiteral("导入数据"), zk::MbIconWarning);
        m_known.clear();
        return false;
    }

    ImportEnd checkAndSubmit()
    {
        int rowNumber = 1;
        m_accepted = 0;
        m_items.clear();
        data::Recordset &records = *m_records;
        records.moveFirst();
        if (!records.eof())
            records.moveNext();
        const int recordCount = records.recordCount();
        m_dataRows = recordCount - 1;
        if (recordCount <= 1) {
            m_ui.message(m_fileName + QStringLiteral("文件没有数据！"), {}, zk::MbOk);
            return normalEnd();
        }

        ImportRow row;
        for (; !records.eof(); records.moveNext()) {
            ++rowNumber;
            m_ui.progress(rowNumber - 1, m_dataRows);
            if (records.fieldCount() > 0 && records.value(0).isNull())
                continue;
            QString problem = checkImportRow(records, rowNumber, m_checks, row);
            if (problem.isEmpty())
                problem = m_known.duplicateMessage(row, rowNumber);
            if (!problem.isEmpty()) {
                m_ui.message(problem, kCaption, zk::MbIconWarning);
                return ImportEnd::Failed;
            }
            ++m_accepted;
            m_known.appendRow(row);
            appendImportItem(m_items, row, m_verify);
        }
        return submit();
    }

    ImportEnd submit()
    {
        if (m_items.isEmpty())
            return normalEnd();
        m_ui.retitleWait(QStringLiteral("导入红利再投资频率设置开始，请稍候..."));
        data::Variant reply;
        QString error;
        if (BussinessMethod(QStringLiteral("Divrin_Import"), importParameterText(m_items), reply, error) < 0) {
            if (!error.isEmpty())
                m_ui.message(error, kCaption, zk::MbIconWarning);
            return ImportEnd::Failed;
        }
        m_ui.message(QStringLiteral("文件中共有%1条记录，成功导入%2条记录").arg(m_dataRows).arg(m_accepted), kCaption,
                     zk::MbIconInformation);
        return normalEnd();
    }

    ImportEnd normalEnd()
    {
        m_ui.retitleWait(QStringLiteral("数据导入完成!"));
        m_ui.reload();
        return ImportEnd::Normal;
    }

    ImportOutcome finish(ImportEnd end) const
    {
        return ImportOutcome{end, std::max(m_dataRows, 0), m_accepted};
    }

    QString m_fileName;
    QString m_verify;
    ImportUi &m_ui;
    ServerChecks &m_checks;
    KnownSettings m_known;
    std::shared_ptr<data::Recordset> m_records;
    QString m_items;
    int m_dataRows = 0;
    int m_accepted = 0;
};

} // namespace

ImportOutcome importSettingsFromFile(const QString &fileName, bool verifyOn, ImportUi &ui, ServerChecks *checks)
{
    BusinessServerChecks business;
    ImportRun run(fileName, verifyOn, ui, checks ? *checks : business);
    return run.run();
}

} // namespace zkimport
