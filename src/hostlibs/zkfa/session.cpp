/*
 * Keeps the login context of the process in one static object: transport, operator and account
 * book. loginHttp logs a new transport in and hands it to setTransport, which replaces the old
 * one, clears the operator and asks the server who is logged in. The operator's ID also goes to
 * the ini settings, so both change together.
 */
#include "zkfa/session.h"

#include "zkfa/bussinessmethod.h"
#include "zkfa/httptransport.h"
#include "zklib/inifile.h"

namespace zkfa {

namespace {

struct Session
{
    std::unique_ptr<Transport> transport;
    int userId = 0;
    QString userName;
    QString accountBook;
};

Session &session()
{
    static Session s;
    return s;
}

// The account book stays, as it comes from the host and not from the server.
void clearContext()
{
    session().userId = 0;
    session().userName.clear();
    zk::setIniOperator(0);
}

// The operator's ID and name as the server sees the session.
bool readContext(QString *error)
{
    data::Variant reply;
    QString text;
    if (BussinessMethod(QStringLiteral("Host_Context"), QString(), reply, text) < 0) {
        if (error)
            *error = text.isEmpty() ? QStringLiteral("无法读取登录信息") : text;
        return false;
    }
    const auto rows = XmlToRecordSet(reply);
    if (!rows || rows->recordCount() < 1) {
        if (error)
            *error = QStringLiteral("服务器没有返回登录信息");
        return false;
    }
    rows->moveFirst();
    bool ok = false;
    // A missing or non-numeric ID fails before anything is stored; a missing name column below
    // only leaves the name empty.
    const int id = int(rows->value(QStringLiteral("l_userid")).toInt64(&ok));
    if (!ok) {
        if (error)
            *error = QStringLiteral("服务器返回的操作员编号无效");
        return false;
    }
    session().userId = id;
    session().userName = rows->fieldIndex(QStringLiteral("vc_username")) >= 0
                             ? rows->value(QStringLiteral("vc_username")).toString()
                             : QString();
    zk::setIniOperator(id);
    return true;
}

} // namespace

bool setTransport(std::unique_ptr<Transport> transport, QString *error)
{
    if (session().transport) {
        try {
            session().transport->logout();
        } catch (...) {
            // A transport that fails to log out is dropped all the same.
        }
    }
    session().transport = std::move(transport);
    // Cleared before the new context is read, so a failure further down leaves ID 0 and not the
    // previous operator.
    clearContext();
    if (!session().transport)
        return true;
    if (!applyCodePageSetting(error))
        return false;
    try {
        return readContext(error);
    } catch (...) {
        if (error)
            *error = QStringLiteral("无法读取登录信息");
        return false;
    }
}

Transport *transport()
{
    return session().transport.get();
}

void logout()
{
    setTransport(nullptr);
}

bool loginHttp(const QString &url, int user, const QString &password, QString *error, int timeoutMs)
{
    HttpLimits limits = httpLimitsSetting();
    if (timeoutMs > 0)
        limits.timeoutMs = timeoutMs;
    auto http = std::make_unique<HttpTransport>(url, limits, caFileSetting());
    // A refused login returns before setTransport, so the session that was there goes on
    // unchanged.
    if (!http->login(user, password, error))
        return false;
    return setTransport(std::move(http), error);
}

QString currentUserName()
{
    return session().userName;
}

void setCurrentAccountBook(const QString &book)
{
    session().accountBook = book;
}

} // namespace zkfa

int CurrentUserID()
{
    return zkfa::session().userId;
}

QString CurrentAccountBook()
{
    return zkfa::session().accountBook;
}
