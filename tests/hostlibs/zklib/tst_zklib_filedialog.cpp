// The real open and save dialogs: every text Chinese and whole, the files' sizes, types and
// dates in Chinese and the host's date format, and the next dialog in the folder chosen last.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include "support/gtestqt.h"

#include "data/formatsettings.h"
#include "data/variant.h"
#include "zklib/filedialog.h"
#include "zklib/inifile.h"
#include "zklib/interactionhook.h"

namespace {

// English words that Qt's own texts would bring ("Folder", "bytes", "Jan", "Look in"); the
// product's name and the patterns are not among them.
bool hasEnglishWord(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("\\b(?!KB\\b|MB\\b|GB\\b|XLSX\\b|Excel\\b|xlsx?\\b)[A-Za-z]{2,}\\b"));
    return word.match(text).hasMatch();
}

struct Seen
{
    QStringList texts;       // labels, buttons, tips, column titles, file type
    QStringList clipped;     // texts wider than their widget or column
    QMap<QString, QStringList> rows;   // a file's name: its size, type and date
    QString directory;
};

// What the shown dialog says, once its folder has been read (rows entries); then it is cancelled
// or given the file choose.
void inspectWhenShown(Seen &seen, const QString &choose = {}, int rows = 2)
{
    QTimer::singleShot(0, [&seen, choose, rows] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        if (!QTest::qWaitFor([view, rows] { return view->model()->rowCount(view->rootIndex()) >= rows; }, 5000)) {
            ADD_FAILURE() << "the folder was not read: " << dialog->directory().absolutePath().toStdString() << " rows "
                          << view->model()->rowCount(view->rootIndex());
            dialog->reject();
            return;
        }
        QTest::qWait(50);
        seen.directory = dialog->directory().absolutePath();
        const auto note = [&seen](const QString &text, int room, const QFontMetrics &metrics) {
            if (text.isEmpty())
                return;
            seen.texts << text;
            if (metrics.horizontalAdvance(text) > room)
                seen.clipped << text;
        };
        for (QLabel *label : dialog->findChildren<QLabel *>())
            if (label->isVisible())
                note(label->text(), label->width(), label->fontMetrics());
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->isVisible())
                note(button->text(), button->width() - 4, button->fontMetrics());
        for (QToolButton *button : dialog->findChildren<QToolButton *>())
            if (button->isVisible() && !button->toolTip().isEmpty())
                seen.texts << button->toolTip();
        if (auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo")))
            note(types->currentText(), types->width() - 24, types->fontMetrics());
        QAbstractItemModel *model = view->model();
        const QFontMetrics metrics = view->fontMetrics();
        for (int c = 0; c < 4; ++c)
            note(model->headerData(c, Qt::Horizontal).toString(), view->header()->sectionSize(c), metrics);
        for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
            const QString name = model->index(r, 0, view->rootIndex()).data().toString();
            QStringList cells;
            for (int c = 1; c < 4; ++c) {
                const QString text = model->index(r, c, view->rootIndex()).data().toString();
                cells << text;
                note(text, view->header()->sectionSize(c) - 6, metrics);
            }
            seen.rows.insert(name, cells);
        }
        if (choose.isEmpty()) {
            dialog->reject();
        } else {
            // As the operator does it: the name typed, then 打开.
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(choose);
            QPushButton *open = nullptr;
            for (QPushButton *button : dialog->findChildren<QPushButton *>())
                if (button->text() == QStringLiteral("打开"))
                    open = button;
            ASSERT_NE(open, nullptr);
            QTest::mouseClick(open, Qt::LeftButton);
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the dialog took no file";
                dialog->reject();
            }
        }
    });
}

class FileDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid() && m_files.isValid());
        qputenv("XDG_CONFIG_HOME", m_home.path().toUtf8());
        zk::setIniOperator(31);
        zk::setInteractionHook(nullptr);
        // The host's short date format, as it sets it at start.
        m_dateFormat = data::FormatSettings::shortDateFormat();
        m_separator = data::FormatSettings::dateSeparator();
        data::FormatSettings::setShortDateFormat(QStringLiteral("yyyy/M/d"));
        data::FormatSettings::setDateSeparator(QLatin1Char('/'));
        QFile file(m_files.filePath(QStringLiteral("设置.xlsx")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("twenty-three bytes long");   // 23 bytes
        file.close();
        ASSERT_TRUE(QDir(m_files.path()).mkdir(QStringLiteral("归档")));
    }
    void TearDown() override
    {
        zk::setIniOperator(0);
        data::FormatSettings::setShortDateFormat(m_dateFormat);
        data::FormatSettings::setDateSeparator(m_separator);
    }

    QString files() const { return m_files.path(); }

private:
    QString m_dateFormat;
    QChar m_separator;
    QTemporaryDir m_home;
    QTemporaryDir m_files;
};

TEST_F(FileDialogs, EveryTextIsChineseAndWhole)
{
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "open");
        Seen seen;
        inspectWhenShown(seen);
        const QString chosen = save ? zk::getSaveFileName(nullptr, QStringLiteral("导出到Excel"), files(),
                                                          QStringLiteral("Excel 工作簿 (*.xlsx)"))
                                    : zk::getOpenFileName(nullptr, QStringLiteral("选择数据文件"), files(),
                                                          QStringLiteral("Excel 工作簿 (*.xls *.xlsx)"));
        EXPECT_TRUE(chosen.isEmpty());
        ASSERT_FALSE(seen.texts.isEmpty());
        for (const QString &text : seen.texts)
            EXPECT_FALSE(hasEnglishWord(text)) << text.toStdString();
        EXPECT_TRUE(seen.texts.contains(save ? QStringLiteral("保存") : QStringLiteral("打开")));
        EXPECT_TRUE(seen.texts.contains(QStringLiteral("取消")));
        EXPECT_TRUE(seen.clipped.isEmpty()) << seen.clipped.join(QStringLiteral(" | ")).toStdString();

        ASSERT_TRUE(seen.rows.contains(QStringLiteral("设置.xlsx")));
        ASSERT_TRUE(seen.rows.contains(QStringLiteral("归档")));
        const QStringList file = seen.rows.value(QStringLiteral("设置.xlsx"));
        EXPECT_EQ(file[0], QStringLiteral("23 字节"));
        EXPECT_EQ(file[1], QStringLiteral("XLSX 文件"));
        const QString today = data::Variant::fromDate(QFileInfo(files() + QStringLiteral("/设置.xlsx")).lastModified().date()).toString();
        EXPECT_TRUE(file[2].startsWith(today)) << file[2].toStdString();
        EXPECT_TRUE(today.contains(QLatin1Char('/'))) << today.toStdString();
        EXPECT_EQ(seen.rows.value(QStringLiteral("归档"))[1], QStringLiteral("文件夹"));
    }
}

// A dialog without a folder of its own opens where the operator chose a file last time, also
// after the host was started again (the folder is kept in the operator's settings file).
TEST_F(FileDialogs, TheNextDialogOpensInTheFolderChosenLast)
{
    Seen first;
    inspectWhenShown(first, QStringLiteral("设置.xlsx"));
    const QString chosen = zk::getOpenFileName(nullptr, QStringLiteral("选择数据文件"), files(),
                                               QStringLiteral("Excel 工作簿 (*.xlsx)"));
    EXPECT_EQ(QFileInfo(chosen).fileName(), QStringLiteral("设置.xlsx"));

    Seen open;
    inspectWhenShown(open);
    zk::getOpenFileName(nullptr, QStringLiteral("选择数据文件"), {}, QStringLiteral("Excel 工作簿 (*.xlsx)"));
    EXPECT_EQ(open.directory, QDir(files()).absolutePath());

    Seen save;
    inspectWhenShown(save, {}, 1);   // the folder only: the workbook is no .xls
    zk::getSaveFileName(nullptr, QStringLiteral("选择文件存放路径"), QStringLiteral("模板.xls"),
                        QStringLiteral("Excel文件 (*.xls)"));
    EXPECT_EQ(save.directory, QDir(files()).absolutePath());
    EXPECT_EQ(zk::dialogStartPath(QStringLiteral("模板.xls")), QDir(files()).filePath(QStringLiteral("模板.xls")));
}

} // namespace
