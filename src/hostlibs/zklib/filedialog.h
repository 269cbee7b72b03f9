#pragma once

// The host's open and save dialogs: Qt's own dialog widgets (the same on every desktop), every
// text in Chinese whatever translations are installed (labels, buttons, tips, the sizes, types
// and dates of the files), the columns as wide as their texts, and opening in the folder the
// operator chose a file in last (kept in the operator's settings file).

#include <QFileDialog>
#include <QString>

namespace zk {

// The dialog, not shown; dir is a folder, a path or a bare file name (which goes into the last
// folder). Used by getOpenFileName and getSaveFileName.
QFileDialog *makeFileDialog(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                            QFileDialog::AcceptMode mode);

// Where a dialog asked to open at dir starts: dir when it names a folder or holds one; else
// the last folder used (the home folder at first), with dir's file name in it.
QString dialogStartPath(const QString &dir);
// Notes the folder of a chosen file as the last folder used.
void rememberDialogFolder(const QString &chosenFile);

} // namespace zk
