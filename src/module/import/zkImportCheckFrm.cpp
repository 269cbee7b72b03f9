/*
 * Turns a finished check result into a list window and, on request, an annotated file. The
 * constructor copies the problems into an in-memory recordset, puts a grid over it and wires the
 * two buttons; the annotate button goes back to the checked rows and the problem list held in the
 * result. The window keeps only a reference to that result, so the caller's object has to outlive
 * the form.
 */
#include "import/zkImportCheckFrm.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>

#include "data/recordset.h"
#include "import/annotatedcopy.h"
#include "review/reviewgrid.h"
#include "ui/screen.h"
#include "zklib/msgbox.h"

namespace {

const QString kCaption = QStringLiteral("检查导入文件");

// The template's column titles, as the messages name them.
const char *const kColumnTitles[] = {"账套编号", "证券类别", "证券代码", "是否转投", "转投模式", "转投日期"};

QString columnText(int column)
{
    // The bound 5 is the last index of kColumnTitles, so the two change together. Column 0 gives
    // "A 账套编号" and column 5 gives "F 转投日期"; an index outside that range, such as -1, is shown as a
    // problem of the whole row.
    if (column < 0 || column > 5)
        return QStringLiteral("整行");
    return QStringLiteral("%1 %2").arg(QChar(u'A' + column)).arg(QString::fromUtf8(kColumnTitles[column]));
}

std::shared_ptr<data::Recordset> problemRows(const std::vector<zkimport::ImportProblem> &problems)
{
    auto field = [](const char *name, data::FieldType type) {
        data::FieldDef f;
        f.name = QString::fromLatin1(name);
        f.type = type;
        f.size = type == data::FieldType::Text ? 255 : 0;
        return f;
    };
    // The field order here is the value order of appendRow below, and the grid's columns bind to
    // these names, so a rename has to be made in both places.
    auto rows = std::make_shared<data::Recordset>(std::vector<data::FieldDef>{
        field("l_row", data::FieldType::Integer), field("vc_column", data::FieldType::Text),
        field("vc_message", data::FieldType::Text)});
    for (const zkimport::ImportProblem &p : problems)
        rows->appendRow({data::Variant(p.row), data::Variant(columnText(p.column)), data::Variant(p.message)});
    return rows;
}

} // namespace

TzkImportCheckFrm::TzkImportCheckFrm(QWidget *parent, const QString &workbook,
                                     const zkimport::ImportCheckResult &result)
    : ui::TForm(parent), m_workbook(workbook), m_result(result)
{
    setObjectName(QStringLiteral("zkImportCheckFrm"));
    setWindowTitle(kCaption);
    resize(ui::scaleFrom96(900), ui::scaleFrom96(400));

    lblTitle = review::titleLabel(this, QStringLiteral("文件中共有%1条记录，发现%2处问题，未导入任何数据")
                                            .arg(result.outcome.records)
                                            .arg(result.problems.size()));
    auto *lblFile = new QLabel(QDir::toNativeSeparators(workbook), this);
    lblFile->setObjectName(QStringLiteral("lblFile"));

    DBGridEh1 = review::makeGrid(this, problemRows(result.problems),
                                 {{"l_row", "行号", 50}, {"vc_column", "列", 90}, {"vc_message", "错误信息", 700}});

    btnAnnotate = new QPushButton(QStringLiteral("生成标注文件"), this);
    btnAnnotate->setObjectName(QStringLiteral("btnAnnotate"));
    btnAnnotate->setToolTip(QStringLiteral("在原文件旁另存一份带错误信息的副本，原文件不变"));
    connect(btnAnnotate, &QPushButton::clicked, this, [this] { btnAnnotateClick(); });
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });

    review::layOutListWindow(this, {lblTitle, lblFile}, DBGridEh1, {btnAnnotate, btnClose});
}

QString TzkImportCheckFrm::btnAnnotateClick()
{
    // Without the checked rows there is nothing to write, so the result is empty and no file is
    // attempted.
    if (!m_result.rows)
        return {};
    const QString path = zkimport::annotatedCopyPath(m_workbook);
    QString error;
    // On failure the box shows the text the writer left in error.
    if (!zkimport::writeAnnotatedCopy(path, *m_result.rows, m_result.problems, &error)) {
        zkMsgBox(this, error, kCaption, zk::MbIconWarning);
        return {};
    }
    zkMsgBox(this, QStringLiteral("已生成标注文件：") + QDir::toNativeSeparators(path), kCaption, zk::MbIconInformation);
    return path;
}
