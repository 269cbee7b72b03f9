#pragma once

// The host program's login window: server URL, operator and password. OK logs in over HTTP
// and installs the transport; a failure is shown in the window, which stays open.

#include <QString>

#include "ui/form.h"

class QLabel;
class QLineEdit;

namespace zkfa {

class TLoginForm final : public ui::TForm
{
    Q_OBJECT
public:
    explicit TLoginForm(QWidget *parent = nullptr);

    QLineEdit *urlEdit() const { return m_url; }
    QLineEdit *userEdit() const { return m_user; }
    QLineEdit *passwordEdit() const { return m_password; }
    QString errorText() const;

    // Tries the login with what the fields hold; closes with mrOk on success.
    bool tryLogin();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *m_url;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QLabel *m_error;
};

// Shows the login window modally (through the interaction hook); true once logged in. An
// empty url or a user of 0 is filled from the last login of this account of the desk, the
// url else from the desk's configuration (Server/Url); a login remembers both.
bool showLogin(QWidget *parent, const QString &url, int user);

} // namespace zkfa
