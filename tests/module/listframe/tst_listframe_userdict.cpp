// The review columns' user dictionary against the real server in-process: the maker and the
// verifier of each setting show as the operators' names of "用户列表".
#include <QtTest>
#include <QTemporaryDir>

#include "demodata.h"
#include "embeddedtransport.h"
#include "server.h"
#include "sqlitestore.h"
#include "store.h"

#include "data/dataset.h"
#include "listframe/Base_ListFrame.h"
#include "zkfa/bussinessmethod.h"
#include "zkfa/session.h"

namespace srv = divrin::server;

// One database serves the whole class. initTestCase() fills it and installs the transport, the
// test reads through that, and cleanupTestCase() takes the transport out while m_dir, and so the
// database file, still exists.
class TestListFrameUserDictionary : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString db = m_dir.filePath("divrin.db");
        srv::InitOptions init;
        init.demo = true;
        srv::initDatabase(db, init);
        // The demo's settings are made and verified by operators 1 and 2; one pending
        // addition by operator 3 of our own.
        auto store = srv::SqliteStoreFactory(db).open();
        srv::SettingVersion added;
        // The store hands out the key, so the addition cannot clash with the demo's own settings.
        added.bh = store->newSettingId();
        added.kind = 1;
        added.ztbh = 1;
        added.zqnm = 10014;
        added.sfzt = 1;
        added.ztms = 1;
        added.maker = "3";
        added.sjc = QDateTime(QDate(2024, 3, 5), QTime(10, 0));
        store->putPending(added);
        // Closes this store before the server opens the same database file.
        store.reset();

        auto transport = std::make_unique<srv::EmbeddedTransport>(srv::Server::openSqlite(db, {}), 1);
        QVERIFY2(transport->isLoggedIn(), qPrintable(transport->loginError()));
        QString error;
        QVERIFY2(zkfa::setTransport(std::move(transport), &error), qPrintable(error));
    }
    void cleanupTestCase() { zkfa::setTransport(nullptr); }

    void makerAndVerifierShowAsNames()
    {
        // Declared before the frame and so destroyed after it: the frame is handed a pointer to
        // this data set.
        data::DataSet dataSet;
        TBaseListFrame frame;
        frame.SetLookField("L_BH");
        // Asks the server for the list, turns the XML reply into a record set and hands the data
        // set to the frame. A failed QVERIFY2 returns from this lambda only, leaving ds as it was.
        frame.SetOnRefresh([&](data::DataSet *&ds) {
            data::Variant reply;
            QString error;
            QVERIFY2(BussinessMethod("Divrin_List", "<Param Verify=\"1\" ztbh=\"1\" sclb=\"3\"/>", reply, error) >= 0,
                     qPrintable(error));
            dataSet.setRecordset(XmlToRecordSet(reply));
            ds = &dataSet;
        });
        frame.SetVerifyEnabled(true);   // the frame's own dictionary fill, through zkCommon
        frame.ReloadData();
        QVERIFY(dataSet.recordCount() > 3);

        ui::TColumnEh *maker = frame.FindColumn("VC_MAKER", false);
        ui::TColumnEh *verifier = frame.FindColumn("VC_FHR", false);
        // The two lists run in parallel: key "2" at index 1 shows as the name at index 1.
        QCOMPARE(maker->keyList(), (QStringList{"1", "2", "3"}));
        QCOMPARE(maker->pickList(), (QStringList{"张三", "李四", "王五"}));   // names alone, no "1_张三"
        QCOMPARE(verifier->pickList(), maker->pickList());

        // value() gives an empty string for a key it does not hold, so a pending setting without a
        // verifier is expected to show as blank.
        const QHash<QString, QString> names{{"1", "张三"}, {"2", "李四"}, {"3", "王五"}};
        const int makerField = dataSet.fieldByName("vc_maker").index();
        const int verifierField = dataSet.fieldByName("vc_fhr").index();
        QSet<QString> makers, verifiers;
        // Records count from 1. The raw key is read from the data set and the shown text from the
        // grid, so each row is checked against the names above and not against the frame's own
        // lists.
        for (int recNo = 1; recNo <= dataSet.recordCount(); ++recNo) {
            const QString makerId = dataSet.valueAt(recNo, makerField).toString();
            const QString verifierId = dataSet.valueAt(recNo, verifierField).toString();
            QCOMPARE(frame.DBGridEh1->columnDisplayText(maker, recNo), names.value(makerId));
            QCOMPARE(frame.DBGridEh1->columnDisplayText(verifier, recNo), names.value(verifierId));
            makers << frame.DBGridEh1->columnDisplayText(maker, recNo);
            verifiers << frame.DBGridEh1->columnDisplayText(verifier, recNo);
        }
        // The third name can only come from the pending setting added in initTestCase().
        QCOMPARE(makers, (QSet<QString>{"张三", "李四", "王五"}));
        QVERIFY(verifiers.contains("张三") && verifiers.contains("李四"));
        QVERIFY(verifiers.contains(QString()));   // pending ones are not verified yet
    }
};

QTEST_MAIN(TestListFrameUserDictionary)
#include "tst_listframe_userdict.moc"
