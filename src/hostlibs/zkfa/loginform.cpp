/*
 * Asks for server, operator and password, and stays open until a login succeeds or the operator
 * cancels. showLogin() fills the fields before the window opens, showEvent() picks the one to type
 * in, and OK runs tryLogin(). Only a successful tryLogin() sets mrOk, so a failed attempt leaves
 * the window up with the cause in its error label.
 */
#include "zkfa/loginform.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "zkfa/hostsettings.h"
#include "zkfa/session.h"

namespace zkfa {

TLoginForm::TLoginForm(QWidget *parent) : ui::TForm(parent)
{
    setObjectName(QStringLiteral("TLoginForm"));
    setWindowTitle(QStringLiteral("登录"));
    m_url = new QLineEdit(this);
    m_url->setObjectName(QStringLiteral("edtServer"));
    // Wide enough for a whole address such as http://192.168.100.200:18080.
    m_url->setMinimumWidth(m_url->fontMetrics().horizontalAdvance(QStringLiteral("http://192.168.100.200:18080")) + 16);
    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("edtUser"));
    // Nine digits at most, so the number fits an int. The validator restrains typing but not
    // setText(), and tryLogin() checks the number again.
    m_user->setValidator(new QIntValidator(1, 999999999, m_user));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("edtPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("lblError"));
    m_error->setStyleSheet(QStringLiteral("color: #b00000"));
    m_error->setWordWrap(true);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("应用服务器"), m_url);
    form->addRow(QStringLiteral("操作员编号"), m_user);
    form->addRow(QStringLiteral("密码"), m_password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("登录"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { tryLogin(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { SetModalResult(ui::mrCancel); });
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_error);
    layout->addWidget(buttons);
}

QString TLoginForm::errorText() const
{
    return m_error->text();
}

void TLoginForm::showEvent(QShowEvent *event)
{
    // The keyboard starts in the first field still to fill: the password when the host was
    // given the server and the operator.
    for (QLineEdit *field : {m_url, m_user, m_password}) {
        // The password field matches even when filled, so the loop ends with a focus set in every
        // case: with only the server filled it is the operator field.
        if (field->text().trimmed().isEmpty() || field == m_password) {
            field->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
    ui::TForm::showEvent(event);
}

bool TLoginForm::tryLogin()
{
    bool ok = false;
    const int user = m_user->text().trimmed().toInt(&ok);
    if (!ok || user <= 0) {
        m_error->setText(QStringLiteral("请输入操作员编号"));
        return false;
    }
    QString error;
    if (!loginHttp(m_url->text().trimmed(), user, m_password->text(), &error)) {
        m_error->setText(error.isEmpty() ? QStringLiteral("登录失败") : error);
        // Server and operator stay as typed for the next try.
        m_password->clear();
        return false;
    }
    m_password->clear();   // the password is not kept beyond the login
    // Reached only after a successful login, so a mistyped server does not replace the remembered
    // one.
    rememberLogin(m_url->text().trimmed(), user);
    SetModalResult(ui::mrOk);
    return true;
}

bool showLogin(QWidget *parent, const QString &url, int user)
{
    // What the host was given, else what this account logged in with last, else the desk's server.
    const LastLogin last = lastLogin();
    TLoginForm form(parent);
    // Address and operator are filled independently: with an empty url and user 7, the last
    // address is shown with 7.
    form.urlEdit()->setText(!url.isEmpty() ? url : !last.url.isEmpty() ? last.url : serverUrlSetting());
    if (user <= 0)
        user = last.user;
    // For 0 the field stays empty, so showEvent() can stop at it.
    if (user > 0)
        form.userEdit()->setText(QString::number(user));
    // mrOk alone is not enough: a transport must be installed too.
    return form.ShowModal() == ui::mrOk && transport() != nullptr;
}

} // namespace zkfa
