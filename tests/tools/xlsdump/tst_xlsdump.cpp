// xlsdump run as a program on a workbook written at test time; its output compared line by line.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

namespace {

struct DumpRun
{
    int exitCode = -1;
    QStringList out;
    QString err;
};

DumpRun xlsdump(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral(XLSDUMP_PATH), args);
    // EXPECT, because an ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(process.waitForFinished(30000));
    DumpRun run;
    run.exitCode = process.exitCode();
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    run.out = out.split(u'\n');
    // The newline after the last line leaves an empty element at the end, which is dropped. Empty
    // output thus gives an empty list, which the failure test counts on.
    if (!run.out.isEmpty() && run.out.last().isEmpty())
        run.out.removeLast();
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

class XlsdumpTest : public ::testing::Test
{
protected:
    // Rows and columns count from 0 here, so (1, 2) is C2 in the queries below. Cells left out,
    // such as B3, are where the expected null fields come from.
    void SetUp() override
    {
        m_book = m_dir.filePath(QStringLiteral("check.xlsx"));
        lxw_workbook *book = workbook_new(QFile::encodeName(m_book).constData());
        lxw_worksheet *ws = workbook_add_worksheet(book, "数据");
        lxw_format *date = workbook_add_format(book);
        format_set_num_format(date, "yyyy-mm-dd");
        lxw_format *stamp = workbook_add_format(book);
        format_set_num_format(stamp, "yyyy/m/d h:mm:ss");
        worksheet_write_string(ws, 0, 0, "名称", nullptr);
        worksheet_write_number(ws, 0, 1, 4, nullptr);
        worksheet_write_number(ws, 0, 2, 4.5, nullptr);
        worksheet_write_string(ws, 1, 0, "a\tb", nullptr);
        // A serial day number: 43466 is 2019-01-01, and the cell's format is what marks it as a
        // date.
        worksheet_write_number(ws, 1, 1, 43466, date);
        // 13:45:30 is 49530 s, so the time is the fraction 49530 / 86400 of a day.
        worksheet_write_number(ws, 1, 2, 43466 + (13 * 3600 + 45 * 60 + 30) / 86400.0, stamp);
        worksheet_write_boolean(ws, 2, 0, 1, nullptr);
        worksheet_write_string(ws, 2, 2, "x\ny", nullptr);
        worksheet_write_boolean(ws, 3, 1, 0, nullptr);
        lxw_worksheet *other = workbook_add_worksheet(book, "Other");
        // Looks like a date but has no date format, so it is expected back as a number.
        worksheet_write_number(other, 4, 3, 20190101, nullptr);
        // Texts beyond the BMP and with a carriage return; dates at the calendar's edges (the
        // day before and after Excel's 29 February 1900, the last day it has), a time alone,
        // a fraction, a large whole number.
        worksheet_write_string(other, 6, 0, "中\xF0\x9F\x98\x80\r", nullptr);
        worksheet_write_number(other, 6, 1, 59, date);
        worksheet_write_number(other, 6, 2, 61, date);
        worksheet_write_number(other, 6, 3, 2958465, date);
        // Day 0 is 1899-12-30 in the expected output, and 0.75 of a day is 18:00.
        worksheet_write_number(other, 6, 4, 0.75, stamp);
        worksheet_write_number(other, 6, 5, -0.125, nullptr);
        worksheet_write_number(other, 6, 6, 1e15, nullptr);
        // Closing writes the file, so a failure here has to end the test before xlsdump is run on
        // it.
        ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    }

    QTemporaryDir m_dir;
    QString m_book;
};

TEST_F(XlsdumpTest, PrintsEveryRecordAsTypedFields)
{
    // Without a query the first sheet is expected. A real tab separates fields, while one inside a
    // text comes as a backslash and a t. D5:E5 gives a single field with no null for the empty E5,
    // and A1:A2 of Other, where nothing was written, gives no records.
    const struct
    {
        QStringList args;
        QStringList lines;
    } cases[] = {
        {{}, {"text:名称\tnum:4\tnum:4.5", "text:a\\tb\tdate:2019-01-01\tdate:2019-01-01T13:45:30",
              "bool:true\tnull:\ttext:x\\ny", "null:\tbool:false\tnull:", "records: 4"}},
        {{"select * from [数据$B1:C2]"}, {"num:4\tnum:4.5", "date:2019-01-01\tdate:2019-01-01T13:45:30", "records: 2"}},
        {{"select * from [Other$D5:E5]"}, {"num:20190101", "records: 1"}},
        {{"select * from [Other$A7:G7]"},
         {"text:中\U0001F600\\r\tdate:1900-02-28\tdate:1900-03-01\tdate:9999-12-31\tdate:1899-12-30T18:00:00\tnum:-0.125\tnum:1000000000000000",
          "records: 1"}},
        {{"select * from [Other$A1:A2]"}, {"records: 0"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const DumpRun run = xlsdump(QStringList{m_book} + c.args);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.isEmpty());
        // An ASSERT, since the loop below would index past the end of a shorter output.
        ASSERT_EQ(run.out.size(), c.lines.size()) << run.out.join(u'\n').toStdString();
        for (qsizetype i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(run.out.at(i).toStdString(), c.lines.at(i).toStdString()) << "line " << i + 1;
    }
}

TEST_F(XlsdumpTest, FailuresGoToStandardErrorWithAStatus)
{
    // Status 1 is for a workbook or sheet that can't be found, 2 for a wrong number of arguments:
    // none, or more than a file and a query.
    const struct
    {
        QStringList args;
        int exitCode;
    } cases[] = {
        {{QStringLiteral("/nonexistent/book.xlsx")}, 1},
        {{QStringLiteral("%1"), QStringLiteral("select * from [Missing$]")}, 1},
        {{}, 2},
        {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 2},
    };
    for (const auto &c : cases) {
        QStringList args = c.args;
        for (QString &a : args)
            a.replace(QStringLiteral("%1"), m_book);
        SCOPED_TRACE(args.join(u' ').toStdString());
        const DumpRun run = xlsdump(args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_FALSE(run.err.trimmed().isEmpty());
    }
}

} // namespace
