// The four-eyes road through the host: operator 1 edits a setting in the module, the host
// switches to operator 2, who verifies it; the list follows each step.

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "hostoptions.h"
#include "hostsession.h"
#include "hosttestenv.h"
#include "hostwindow.h"
#include "zkfa/session.h"
#include "zklib/comboboxvalue.h"

namespace {

using fundhost::THostWindow;

// The module's grid as the operator reads it: rows by security code, cells by column title.
class ListView
{
public:
    explicit ListView(QWidget *module)
    {
        for (QAbstractItemView *view : module->findChildren<QAbstractItemView *>())
            if (view->isVisible() && view->model() && view->model()->columnCount() > 5)
                m_view = view;
    }

    bool valid() const { return m_view != nullptr; }

    int column(const QString &title) const
    {
        const QAbstractItemModel *model = m_view->model();
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal).toString() == title)
                return c;
        return -1;
    }

    int row(const QString &code) const
    {
        const int c = column(QStringLiteral("证券代码"));
        for (int r = 0; r < m_view->model()->rowCount(); ++r)
            if (cell(r, c) == code)
                return r;
        return -1;
    }

    QString cell(int row, int column) const { return m_view->model()->index(row, column).data().toString(); }
    QString cell(const QString &code, const QString &title) const { return cell(row(code), column(title)); }

    // Makes the row current as a click on it does.
    void choose(const QString &code) const
    {
        const QModelIndex index = m_view->model()->index(row(code), column(QStringLiteral("证券代码")));
        m_view->setCurrentIndex(index);
        QApplication::processEvents();
    }

private:
    QAbstractItemView *m_view = nullptr;
};

// Runs a command of the module once its update handlers have had their say.
bool runCommand(QWidget *module, const char *name)
{
    QApplication::processEvents();
    auto *action = module->findChild<QAction *>(QLatin1String(name));
    if (!action || !action->isEnabled())
        return false;
    action->trigger();
    QApplication::processEvents();
    return true;
}

TEST(FourEyes, OperatorOneEditsOperatorTwoVerifiesAndTheListFollows)
{
    hosttest::testHome();
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("demo.db"));
    QString error;
    ASSERT_TRUE(fundhost::loginEmbedded(db, 1, &error)) << error.toStdString();
    hosttest::RecordingHook hook;
    THostWindow window(fundhost::findPlugins(QFileInfo(QStringLiteral(ZK_MODULE_PATH)).absolutePath()),
                       [&db](QWidget *, int) {
                           QString why;
                           return fundhost::loginEmbedded(db, 2, &why);
                       });
    window.show();
    const QString code = QStringLiteral("000330");

    QWidget *module = window.openModule(QStringLiteral("zkdivrin"), &error);
    ASSERT_NE(module, nullptr) << error.toStdString();
    ListView list(module);
    ASSERT_TRUE(list.valid());
    ASSERT_GE(list.row(code), 0);
    ASSERT_EQ(list.cell(code, QStringLiteral("是否转投")), QStringLiteral("是"));
    ASSERT_EQ(list.cell(code, QStringLiteral("状态")), QString());

    // Operator 1: the editor on the chosen row, reinvestment off, OK.
    QStringList editors;
    hook.modal = [&editors](QDialog *dialog) {
        editors << QString::fromLatin1(dialog->metaObject()->className());
        dialog->show();
        if (auto *sfzt = dialog->findChild<TzkComboBoxValue *>(QStringLiteral("cbbSfzt")); sfzt && editors.size() == 1)
            sfzt->SetValue(QStringLiteral("0"));
        if (auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("BBtnOK")))
            ok->click();
        const int result = dialog->isVisible() ? 2 : dialog->result();
        dialog->hide();
        return result;
    };
    list.choose(code);
    ASSERT_TRUE(runCommand(module, "acEdit"));
    ASSERT_EQ(editors.size(), 1);
    for (const auto &box : hook.boxes)
        ADD_FAILURE() << box.caption.toStdString() << ": " << box.text.toStdString();
    EXPECT_EQ(list.cell(code, QStringLiteral("状态")), QStringLiteral("修改"));
    EXPECT_EQ(list.cell(code, QStringLiteral("是否转投")), QStringLiteral("否"));
    EXPECT_EQ(list.cell(code, QStringLiteral("修改人")), QStringLiteral("张三"));
    list.choose(code);
    EXPECT_FALSE(runCommand(module, "acVerify")) << "the maker cannot verify his own change";

    // Operator 2 verifies it.
    ASSERT_TRUE(window.switchOperator());
    module = window.openModule(QStringLiteral("zkdivrin"), &error);
    ASSERT_NE(module, nullptr) << error.toStdString();
    ListView checked(module);
    ASSERT_TRUE(checked.valid());
    EXPECT_EQ(checked.cell(code, QStringLiteral("状态")), QStringLiteral("修改"));
    checked.choose(code);
    ASSERT_TRUE(runCommand(module, "acVerify"));
    ASSERT_EQ(editors.size(), 2);
    for (const auto &box : hook.boxes)
        ADD_FAILURE() << box.caption.toStdString() << ": " << box.text.toStdString();
    EXPECT_EQ(checked.cell(code, QStringLiteral("状态")), QString());
    EXPECT_EQ(checked.cell(code, QStringLiteral("是否转投")), QStringLiteral("否"));
    EXPECT_EQ(checked.cell(code, QStringLiteral("复核人")), QStringLiteral("李四"));

    window.closeModules();
    zkfa::logout();
}

} // namespace
