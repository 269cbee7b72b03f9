/*
 * Builds a non-native Qt file dialog with Chinese texts and picks the folder it opens in.
 * makeFileDialog takes the start from dialogStartPath, lays ChineseFileTexts over Qt's file model
 * and refits the columns whenever a folder has loaded. The last folder is shared through the
 * settings file: rememberDialogFolder writes it and dialogStartPath reads it at a later opening.
 * Building a dialog does not store a folder, so the caller must pass the chosen file to
 * rememberDialogFolder afterwards.
 */
#include "zklib/filedialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLocale>
#include <QToolButton>
#include <QTreeView>

#include "data/variant.h"
#include "ui/screen.h"
#include "zklib/inifile.h"

namespace zk {

namespace {

const QString kSection = QStringLiteral("Dialogs");
const QString kLastFolder = QStringLiteral("LastFolder");

// The file model's columns: name, size, type, date modified.
enum Column { cName, cSize, cType, cDate };

// Units step by 1024: 1023 stays in bytes, 1536 gives "1.5 KB" and 1048576 gives "1.0 MB". The
// fixed locale keeps the number format independent of the system's.
QString sizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 字节").arg(bytes);
    const QLocale locale(QLocale::Chinese, QLocale::China);
    if (bytes < 1024 * 1024)
        return locale.toString(double(bytes) / 1024, 'f', 1) + QStringLiteral(" KB");
    if (bytes < 1024LL * 1024 * 1024)
        return locale.toString(double(bytes) / (1024 * 1024), 'f', 1) + QStringLiteral(" MB");
    return locale.toString(double(bytes) / (1024LL * 1024 * 1024), 'f', 1) + QStringLiteral(" GB");
}

// The file model's texts in Chinese: Qt's are English where its translation lacks them
// ("Folder", "23 bytes") and its dates follow the system's locale, not the host's format.
class ChineseFileTexts final : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only the displayed text is replaced. Icons and other roles, and the file names
        // themselves, pass through unchanged.
        if (role != Qt::DisplayRole || index.column() == cName)
            return QIdentityProxyModel::data(index, role);
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (!files)
            return QIdentityProxyModel::data(index, role);
        // fileInfo takes an index of the file model itself, so the proxy's index must be mapped
        // first.
        const QModelIndex source = mapToSource(index);
        const QFileInfo info = files->fileInfo(source);
        switch (index.column()) {
        case cSize: return info.isDir() ? QString() : sizeText(info.size());
        case cType:
            if (info.isDir())
                return QStringLiteral("文件夹");
            // The suffix is what follows the last dot, so "a.tar.gz" shows as "GZ 文件" and a name
            // without a dot as plain "文件".
            return info.suffix().isEmpty() ? QStringLiteral("文件") : info.suffix().toUpper() + QStringLiteral(" 文件");
        case cDate: {
            // The host's short date format, as the lists write dates, and the time to the minute.
            const QDateTime modified = info.lastModified();
            return data::Variant::fromDate(modified.date()).toString() + QLatin1Char(' ')
                 + modified.time().toString(QStringLiteral("hh:mm"));
        }
        default: return QIdentityProxyModel::data(index, role);
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QIdentityProxyModel::headerData(section, orientation, role);
        switch (section) {
        case cName: return QStringLiteral("名称");
        case cSize: return QStringLiteral("大小");
        case cType: return QStringLiteral("类型");
        case cDate: return QStringLiteral("修改日期");
        default: return QIdentityProxyModel::headerData(section, orientation, role);
        }
    }
};

// The name is the object name of a button inside Qt's dialog. When no such button is found,
// nothing is changed.
void setTip(QFileDialog &dialog, const char *name, const QString &tip)
{
    if (auto *button = dialog.findChild<QToolButton *>(QString::fromLatin1(name))) {
        button->setToolTip(tip);
        button->setAccessibleName(tip);
    }
}

// Every column as wide as its widest text, once the folder's entries are in.
void fitColumns(QFileDialog &dialog)
{
    auto *details = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!details)
        return;
    // A stretched last section would take its width from the space left over and not from its
    // texts.
    details->header()->setStretchLastSection(false);
    // This measures once and leaves the columns draggable, but the next folder load sets the
    // widths again.
    details->header()->resizeSections(QHeaderView::ResizeToContents);
    const int minimumName = ui::scaleFrom96(240);
    if (details->header()->sectionSize(cName) < minimumName)
        details->header()->resizeSection(cName, minimumName);
}

} // namespace

// An existing folder, or an absolute path whose folder exists, is returned as given, even if the
// file itself does not exist. Otherwise only the file name survives: with "/data" as the last
// folder, "a.xls", "sub/a.xls" and "/gone/a.xls" all give "/data/a.xls", provided none of them
// names a folder.
QString dialogStartPath(const QString &dir)
{
    const QFileInfo given(dir);
    if (!dir.isEmpty() && (given.isDir() || (given.isAbsolute() && given.absoluteDir().exists())))
        return dir;
    QString last;
    // The stored folder may have been removed since it was noted, so it is checked again before
    // use.
    if (!ReadIniValue(IniFilename(), kSection, kLastFolder, last) || last.isEmpty() || !QFileInfo(last).isDir())
        last = QDir::homePath();
    return dir.isEmpty() ? last : QDir(last).filePath(given.fileName());
}

void rememberDialogFolder(const QString &chosenFile)
{
    // An empty path means the dialog was cancelled, and the last folder then stays as it was.
    if (chosenFile.isEmpty())
        return;
    WriteIniValue(IniFilename(), kSection, kLastFolder, data::Variant(QFileInfo(chosenFile).absolutePath()));
}

QFileDialog *makeFileDialog(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                            QFileDialog::AcceptMode mode)
{
    auto *dialog = new QFileDialog(parent, caption);
    // This comes before the other settings because the proxy model and the child widgets looked up
    // below belong to Qt's own dialog, which a native one would replace.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(mode);
    // Opening requires a file that exists, while saving accepts a new name.
    dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog->setProxyModel(new ChineseFileTexts(dialog));
    dialog->setViewMode(QFileDialog::Detail);
    if (!filter.isEmpty())
        dialog->setNameFilter(filter);
    const QString start = dialogStartPath(dir);
    const QFileInfo startInfo(start);
    // A start that is not a folder is split: "/data/a.xls" opens "/data" with "a.xls" filled in as
    // the file name.
    if (startInfo.isDir()) {
        dialog->setDirectory(start);
    } else {
        dialog->setDirectory(startInfo.absolutePath());
        dialog->selectFile(startInfo.fileName());
    }

    dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("查找范围："));
    dialog->setLabelText(QFileDialog::FileName, QStringLiteral("文件名："));
    dialog->setLabelText(QFileDialog::FileType, QStringLiteral("文件类型："));
    dialog->setLabelText(QFileDialog::Accept, mode == QFileDialog::AcceptOpen ? QStringLiteral("打开")
                                                                             : QStringLiteral("保存"));
    dialog->setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    setTip(*dialog, "backButton", QStringLiteral("后退"));
    setTip(*dialog, "forwardButton", QStringLiteral("前进"));
    setTip(*dialog, "toParentButton", QStringLiteral("上一级文件夹"));
    setTip(*dialog, "newFolderButton", QStringLiteral("新建文件夹"));
    setTip(*dialog, "listModeButton", QStringLiteral("列表"));
    setTip(*dialog, "detailModeButton", QStringLiteral("详细信息"));
    if (auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo")))
        types->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    if (auto *folders = dialog->findChild<QComboBox *>(QStringLiteral("lookInCombo")))
        folders->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    // The file model reads folders in the background, so the columns cannot be fitted yet. The
    // signal comes for each folder loaded, and the connection ends with the dialog.
    if (auto *files = dialog->findChild<QFileSystemModel *>())
        QObject::connect(files, &QFileSystemModel::directoryLoaded, dialog, [dialog] { fitColumns(*dialog); });
    dialog->resize(ui::scaleFrom96(820), ui::scaleFrom96(500));
    return dialog;
}

} // namespace zk
