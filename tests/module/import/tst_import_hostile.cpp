// The import against a server whose replies come back damaged: it ends with a message that
// says what failed, imports nothing, leaves no wait window or hourglass, and the next import
// with good replies goes through.

#include <QApplication>
#include <QTest>

#include "importtestenv.h"

using namespace importtest;
using testsupport::Damage;

Q_DECLARE_METATYPE(testsupport::Damage)

using testsupport::hasCjk;

class TstImportHostile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Env::initProgram(); }

    // From the moment the file is chosen the hourglass shows, also before the wait window: a
    // failure of the very first request after the choice already finds it set.
    void theHourglassShowsFromTheChoiceOfTheFile()
    {
        Env env;
        const QString path = writeWorkbook(env.filePath("busy.xlsx"), Format::Xlsx, {titleRow(), {1, 4, fund(0).zqdm, 0}});
        env.hostile().damage(Damage::LongError, QStringLiteral("Divrin_List_Excel"));
        const Env::Run run = env.runImport(path);
        QCOMPARE(run.outcome.end, zkimport::ImportEnd::BeforeReading);
        QCOMPARE(env.hook().boxes.size(), 1);
        QVERIFY(env.hook().boxes.first().busyCursor);
        QVERIFY(!env.hook().boxes.first().waitShown);
        QVERIFY(!run.leftOpen);
    }

    void importSurvivesDamagedReplies_data()
    {
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("field");
        const struct
        {
            const char *name;
            Damage damage;
            const char *field;
        } damages[] = {
            {"renamed security", Damage::RenamedField, "l_zqnm"},
            {"missing book", Damage::MissingField, "l_ztbh"},
            {"security of the wrong type", Damage::WrongValue, "l_zqnm"},
            {"truncated rowset", Damage::TruncatedRowset, ""},
            {"reply after the time-out", Damage::LateReply, ""},
            {"10,000-character error", Damage::LongError, ""},
        };
        // The existing settings, then every reply of the import (checks and submission).
        for (const char *method : {"Divrin_List_Excel", ""}) {
            for (const auto &d : damages)
                QTest::addRow("%s, %s", *method ? method : "every reply", d.name)
                    << d.damage << QString::fromLatin1(method) << QString::fromLatin1(d.field);
        }
    }

    void importSurvivesDamagedReplies()
    {
        QFETCH(Damage, damage);
        QFETCH(QString, method);
        QFETCH(QString, field);
        Env env;
        const QString path = writeWorkbook(env.filePath("hostile.xlsx"), Format::Xlsx,
                                           {titleRow(), {1, 4, fund(0).zqdm, 0}, {2, 11, product(0).zqdm, 1, 1}});
        const int before = env.settingCount();

        env.hostile().damage(damage, method, field);
        const Env::Run broken = env.runImport(path);
        QVERIFY(env.hostile().damagedReplies() > 0);
        QVERIFY(broken.outcome.end != zkimport::ImportEnd::Normal);
        QCOMPARE(env.settingCount(), before);
        QVERIFY(!broken.leftOpen);
        QCOMPARE(env.hook().boxes.size(), 1);
        QVERIFY2(hasCjk(env.hook().boxes.first().text), qPrintable(env.hook().boxes.first().text.left(200)));

        env.hostile().heal();
        env.hook().boxes.clear();
        const Env::Run good = env.runImport(path);
        QCOMPARE(good.outcome.end, zkimport::ImportEnd::Normal);
        QCOMPARE(env.hook().boxes, box(QStringLiteral("文件中共有2条记录，成功导入2条记录"),
                                       QStringLiteral("导入红利再投资频率设置"), 64));
        QCOMPARE(env.settingCount(), before + 2);
    }
};

QTEST_MAIN(TstImportHostile)
#include "tst_import_hostile.moc"
