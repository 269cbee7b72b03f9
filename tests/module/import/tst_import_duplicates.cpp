// The uniqueness rule of the import: the four messages word for word against settings that
// exist on the server and rows earlier in the file, and the index of KnownSettings against a
// plain scan of the entries in arrival order on many random cases.

#include <random>

#include <QApplication>
#include <QTest>

#include "import/importrow.h"
#include "import/knownsettings.h"
#include "importtestenv.h"

using namespace importtest;
using zkimport::ImportRow;
using zkimport::KnownSettings;

namespace {

// Success and refusal share this caption; the tests tell them apart by the flags, 64 and 48.
const QString kCaption = QStringLiteral("导入红利再投资频率设置");

// A setting to put on the server before the import. The date counts only for sfzt 1 with ztms 2
// and is left invalid otherwise.
struct Existing
{
    int sfzt;
    int ztms;
    QDate date;
};

// The rule as the instructions state it, one entry after another; the first that conflicts decides.
QString scanForDuplicate(const QList<KnownSettings::Entry> &entries, const ImportRow &row, int rowNumber)
{
    // A row may be neither of the two, such as sfzt 1 with an empty ztms; it can then still meet
    // the first two conflicts below but not the last two.
    const bool rowOnDates = row.sfzt == "1" && row.ztms == "2";
    const bool rowOther = row.sfzt == "0" || (row.sfzt == "1" && row.ztms == "1");
    const QString head = "第" + QString::number(rowNumber) + "行数据重复，";
    for (const KnownSettings::Entry &e : entries) {
        // Books are compared as texts, so " 1" and "1" are different books.
        if (e.ztbh != row.ztbh || e.zqnm != row.zqnm)
            continue;
        // An entry without reinvestment blocks any further row for the same book and security,
        // dated rows included. A daily entry does the same.
        if (e.sfzt == "0")
            return head + "已存在账套为" + row.ztbh + "证券代码为" + row.zqdm + ",不转投的设置";
        if (e.sfzt == "1" && e.ztms == "1")
            return head + "已存在账套为" + row.ztbh + "证券代码为" + row.zqdm + ",按日转投的设置";
        // This message has no comma before its last part, unlike the other three; the texts are
        // compared word for word.
        if (e.sfzt == "1" && e.ztms == "2" && rowOther)
            return head + "已存在账套为" + row.ztbh + "证券代码为" + row.zqdm + "按日期转投的设置";
        // Dated settings exclude each other only on the same date. With another date, or with odd
        // flags such as "2", the loop goes on to the next entry.
        if (e.sfzt == "1" && e.ztms == "2" && e.ztrq == row.ztrq && rowOnDates)
            return head + "已存账套为" + row.ztbh + "证券代码为" + row.zqdm + ",按日期" + row.ztrq + "转投的设置";
    }
    return {};
}

} // namespace

// Tests the rule twice: through whole imports with written-out messages, and directly on
// KnownSettings with random entries and the scan above as the reference.
class TstImportDuplicates : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Env::initProgram(); }

    void messages_data()
    {
        QTest::addColumn<QList<Existing>>("existing");    // settings of book 1 and the first fund
        QTest::addColumn<QList<Row>>("rows");             // data rows
        QTest::addColumn<QString>("message");             // empty: all rows imported

        // The expected messages spell this code out as 002753, so they depend on the first fund of
        // the demo data.
        const QString code = fund(0).zqdm;
        const Row none{1, 4, code, 0};
        const Row daily{1, 4, code, 1, 1};
        const auto onDate = [&](int date) { return Row{1, 4, code, 1, 2, date}; };
        const QList<Existing> nothing;

        // The title takes sheet row 1, so the second data row is reported as row 3.
        QTest::newRow("two rows without reinvestment")
            << nothing << QList<Row>{none, none} << "第3行数据重复，已存在账套为1证券代码为002753,不转投的设置";
        QTest::newRow("no reinvestment on the server, a row on a date")
            << QList<Existing>{{0, 0, {}}} << QList<Row>{onDate(20190101)}
            << "第2行数据重复，已存在账套为1证券代码为002753,不转投的设置";
        QTest::newRow("daily on the server, a row on a date")
            << QList<Existing>{{1, 1, {}}} << QList<Row>{onDate(20190101)}
            << "第2行数据重复，已存在账套为1证券代码为002753,按日转投的设置";
        QTest::newRow("dates on the server, a daily row")
            << QList<Existing>{{1, 2, QDate(2024, 6, 30)}} << QList<Row>{daily}
            << "第2行数据重复，已存在账套为1证券代码为002753按日期转投的设置";
        QTest::newRow("dates in the file, then no reinvestment")
            << nothing << QList<Row>{onDate(20190101), none} << "第3行数据重复，已存在账套为1证券代码为002753按日期转投的设置";
        QTest::newRow("the same date twice in the file")
            << nothing << QList<Row>{onDate(20190101), onDate(20190102), onDate(20190101)}
            << "第4行数据重复，已存账套为1证券代码为002753,按日期20190101转投的设置";
        QTest::newRow("a date that the server holds")
            << QList<Existing>{{1, 2, QDate(2024, 6, 30)}, {1, 2, QDate(2024, 12, 31)}}
            << QList<Row>{onDate(20240101), onDate(20241231)}
            << "第3行数据重复，已存账套为1证券代码为002753,按日期20241231转投的设置";
        // The first row holds numbers and the second texts; they must be read as the same values
        // to conflict.
        QTest::newRow("the message names the row's own texts")
            << nothing << QList<Row>{none, Row{"1", "4", code, "0"}}
            << "第3行数据重复，已存在账套为1证券代码为002753,不转投的设置";
        QTest::newRow("different dates are no duplicates")
            << QList<Existing>{{1, 2, QDate(2024, 6, 30)}} << QList<Row>{onDate(20190101), onDate(20190102)} << "";
        // The stored setting belongs to book 1 and the first fund. The three rows differ from it
        // in the book, the fund and the category with its code.
        QTest::newRow("other books and other securities never conflict")
            << QList<Existing>{{0, 0, {}}}
            << QList<Row>{Row{2, 4, code, 0}, Row{1, 4, fund(1).zqdm, 1, 1}, Row{1, 11, product(0).zqdm, 0}} << "";
    }

    void messages()
    {
        QFETCH(QList<Existing>, existing);
        QFETCH(QList<Row>, rows);
        QFETCH(QString, message);

        Env env;
        for (const Existing &e : existing)
            env.addSetting(1, fund(0).zqnm, e.sfzt, e.ztms, e.date);
        // Counted after the existing settings were added, so the difference later is what the
        // import itself stored.
        const int before = env.settingCount();
        const Env::Run run = env.runImport(writeWorkbook(env.filePath("dup.xlsx"), Format::Xlsx, QList<Row>{titleRow()} + rows));
        if (message.isEmpty()) {
            // The placeholder %1 stands in the text twice, and one arg() call fills both.
            const QString report = QStringLiteral("文件中共有%1条记录，成功导入%1条记录").arg(rows.size());
            QCOMPARE(env.hook().boxes, box(report, kCaption, 64));
            QCOMPARE(env.settingCount(), before + rows.size());
        } else {
            QCOMPARE(env.hook().boxes, box(message, kCaption, 48));
            // One conflict refuses the whole file. With the same date twice, the two good rows
            // before row 4 are not sent either.
            QVERIFY(env.transport().callsOf("Divrin_Import").isEmpty());
            QCOMPARE(env.settingCount(), before);
            QCOMPARE(run.reloads, 0);
        }
    }

    // The index gives what the scan gives: the first entry in arrival order decides, also
    // with entries that never conflict (odd flags from the server) and rows appended as they
    // are accepted.
    void indexAgreesWithTheScan()
    {
        // The seed is fixed and the standard defines the sequence of mt19937, so the same cases
        // come up on each run; a plain modulo avoids the distributions, whose results differ
        // between libraries.
        std::mt19937 random(20240506);
        const auto pick = [&](const QStringList &from) { return from.at(int(random() % from.size())); };
        // Repeated values raise their share: "1" is two of five flags and "2" two of five modes.
        // The book " 1" checks that the index does not trim its keys.
        const QStringList books{"1", "2", " 1"}, securities{"10013", "10014"}, flags{"0", "1", "1", "2", ""},
            modes{"1", "2", "2", "", "3"}, dates{"20190101", "20190102", "", "20190103"};
        int compared = 0, conflicts = 0;
        for (int round = 0; round < 300; ++round) {
            // The index and the plain list are fed the same entries in the same order, since the
            // order of arrival decides which message appears.
            KnownSettings known;
            QList<KnownSettings::Entry> entries;
            const int existing = int(random() % 8);
            for (int i = 0; i < existing; ++i) {
                KnownSettings::Entry e{pick(books), pick(securities), pick(flags), pick(modes), pick(dates)};
                known.append(e);
                entries.append(e);
            }
            for (int rowNumber = 2; rowNumber < 12; ++rowNumber) {
                // Rows as the row checks let them through.
                ImportRow row;
                row.ztbh = pick(books);
                row.zqnm = pick(securities);
                row.zqdm = "C" + row.zqnm;
                // Two thirds of the rows reinvest, and about two thirds of those on a date; only
                // these get a date.
                row.sfzt = random() % 3 ? "1" : "0";
                row.ztms = row.sfzt == "1" ? (random() % 3 ? "2" : "1") : "";
                row.ztrq = row.ztms == "2" ? pick({"20190101", "20190102", "20190103"}) : "";
                // Both answers are taken before the row is added, or it would conflict with
                // itself.
                const QString expected = scanForDuplicate(entries, row, rowNumber);
                QCOMPARE(known.duplicateMessage(row, rowNumber), expected);
                ++compared;
                if (!expected.isEmpty()) {
                    ++conflicts;
                    // A refused row enters neither side, so later rows are judged against accepted
                    // ones only.
                    continue;
                }
                // appendRow must store the same five texts as the entry built by hand below, or
                // later rounds of this loop would disagree.
                known.appendRow(row);
                entries.append({row.ztbh, row.zqnm, row.sfzt, row.ztms, row.ztrq});
            }
            QCOMPARE(known.count(), entries.size());
        }
        // The cases cover both outcomes in numbers.
        QVERIFY(conflicts > compared / 10);
        // 300 rounds of ten rows give 3000 comparisons, so the conflicts must number more than 300
        // and fewer than 2700. Changed weights above could break this without any fault in the
        // index.
        QVERIFY(conflicts < compared * 9 / 10);
    }
};

QTEST_MAIN(TstImportDuplicates)
#include "tst_import_duplicates.moc"
