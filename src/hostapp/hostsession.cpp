/*
 * Opens the session that the host and its modules share, either on a database file through the
 * in-process server code or over HTTP. Both login functions return false with a text for the
 * operator, and call zkfa::logout() when the session library refuses, so a failed attempt leaves
 * no half-open session. The operator dialog is a front end to the embedded login and shows its
 * error itself.
 */
#include "hostsession.h"

#include <limits>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>

#include "embeddedtransport.h"
#include "zkfa/session.h"
#include "zklib/interactionhook.h"
#include "zklib/msgbox.h"

namespace fundhost {

bool loginEmbedded(const QString &dbPath, int user, QString *error)
{
    // A data folder made here holds the database and the server's key: owner only.
    const QString folder = QFileInfo(dbPath).absolutePath();
    // Must be asked before mkpath, which also succeeds for a folder that exists already. Only a
    // folder made here has its permissions narrowed; an existing one keeps its own.
    const bool created = !QFileInfo::exists(folder);
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("无法创建数据文件夹 %1").arg(folder);
        return false;
    }
    if (created)
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (QFileInfo(dbPath).isDir()) {
        *error = QStringLiteral("%1 是文件夹，不是数据库文件").arg(dbPath);
        return false;
    }
    QString why;
    // Nothing has been installed in the session yet, so a failure here needs no logout.
    auto transport = divrin::server::EmbeddedTransport::open(dbPath, user, &why);
    if (!transport) {
        *error = QStringLiteral("无法打开数据库 %1：%2").arg(dbPath, why);
        return false;
    }
    // The transport is moved away here, so it must not be used after this call, whatever the
    // result.
    if (!zkfa::setTransport(std::move(transport), &why)) {
        zkfa::logout();
        *error = why;
        return false;
    }
    return true;
}

bool loginServer(const QString &url, int user, const QString &password, QString *error)
{
    QString why;
    if (!zkfa::loginHttp(url, user, password, &why)) {
        zkfa::logout();
        *error = QStringLiteral("无法登录 %1：%2").arg(url, why);
        return false;
    }
    return true;
}

} // namespace fundhost

namespace fundhost {

bool askEmbeddedOperator(QWidget *parent, const QString &dbPath, int suggestedUser)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("切换操作员"));
    dialog.setLabelText(QStringLiteral("操作员编号："));
    dialog.setInputMode(QInputDialog::IntInput);
    // The same range as the --user option accepts: positive integers only.
    dialog.setIntRange(1, std::numeric_limits<int>::max());
    dialog.setIntValue(suggestedUser);
    // Qt's own button texts are English without a translation; the host speaks Chinese.
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    // Run through zk::execModal instead of exec(), so an installed interaction hook can answer in
    // place of an operator. Anything but Accepted counts as cancelled and leaves without a
    // message.
    if (zk::execModal(&dialog) != QDialog::Accepted)
        return false;
    QString error;
    if (!loginEmbedded(dbPath, dialog.intValue(), &error)) {
        zkMsgBox(parent, error, QStringLiteral("切换操作员"), zk::MbIconStop);
        return false;
    }
    return true;
}

} // namespace fundhost
