// The import when the host's common library cannot serve the workbook: run with a copy of the
// service library in a folder where "zkCommon.dll" is missing, or where it lacks "ReadExcelFile"
// (support/commonvariants.h: ctest runs each variant; started by hand, the program runs both).
// The reader then gives false with no text, and the import ends without a message.

#include <QApplication>
#include <QTest>

#include "data/recordset.h"
#include "importtestenv.h"
#include "support/commonvariants.h"
#include "sysparam/zkPubUtils.h"

using namespace importtest;

class TstImportNoCommon : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Env::initProgram(); }

    void importEndsSilently()
    {
        Env env;
        const QString path = writeWorkbook(env.filePath("valid.xlsx"), Format::Xlsx,
                                           {titleRow(), {1, 4, fund(0).zqdm, 0}});
        std::shared_ptr<data::Recordset> records;
        QString error = QStringLiteral("stale");
        QVERIFY(!ReadExcelToRecordset("select * from [$A1:IU65535]", path, false, records, error));
        QVERIFY(error.isEmpty());
        QVERIFY(!records);

        const Env::Run run = env.runImport(path);
        QCOMPARE(run.outcome.end, zkimport::ImportEnd::BeforeReading);
        QVERIFY(env.hook().boxes.isEmpty());
        QCOMPARE(run.reloads, 0);
        QVERIFY(!run.leftOpen);
        QCOMPARE(env.transport().callsOf("Divrin_List_Excel").size(), 1);
        QVERIFY(env.transport().callsOf("ZtbhIsNull").isEmpty());
        QVERIFY(env.transport().callsOf("Divrin_Import").isEmpty());
    }
};

int main(int argc, char **argv)
{
    return testsupport::runInCommonVariants(argc, argv, ZK_COMMON_VARIANTS_DIR, [](int argc, char **argv) {
        QApplication app(argc, argv);
        TstImportNoCommon test;
        return QTest::qExec(&test, argc, argv);
    });
}
#include "tst_import_nocommon.moc"
