/*
 * Settles which account the tests' services run under and applies it to processes and files.
 * serviceAccount() fills the TestAccount first; startAs() and handOver() then go by its
 * switchUser, and where that is false they start the program directly and leave ownership alone.
 */
#include "testaccount.h"

#include <chrono>
#include <thread>

#include <pwd.h>
#include <unistd.h>

#include <QDirIterator>

namespace testsupport {

namespace {

const char *const kUser = "divrin-test";

bool lookUp(TestAccount *account)
{
    const passwd *entry = getpwnam(kUser);
    if (!entry)
        return false;
    // getpwnam's entry lies in static storage that a later call may overwrite, so the ids are
    // copied out.
    account->uid = entry->pw_uid;
    account->gid = entry->pw_gid;
    return true;
}

} // namespace

// Several test programs may start at once: useradd fails while another holds its lock.
bool serviceAccount(TestAccount *account, QString *error)
{
    if (geteuid() != 0) {
        account->uid = geteuid();
        account->gid = getegid();
        return true;
    }
    account->switchUser = true;
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (lookUp(account))
            return true;
        QProcess::execute(QStringLiteral("useradd"),
                          {QStringLiteral("--system"), QStringLiteral("--user-group"), QStringLiteral("--no-create-home"),
                           QStringLiteral("--home-dir"), QStringLiteral("/nonexistent"), QStringLiteral("--shell"),
                           QStringLiteral("/usr/sbin/nologin"), QString::fromLatin1(kUser)});
        // What counts is whether the user exists now, not how useradd ended: another program may
        // have made it in the meantime.
        if (lookUp(account))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    *error = QStringLiteral("cannot create the system user %1 for the tests' services").arg(QString::fromLatin1(kUser));
    return false;
}

void startAs(QProcess &process, const TestAccount &account, const QString &program, const QStringList &arguments)
{
    if (!account.switchUser) {
        process.start(program, arguments);
        return;
    }
    // setpriv drops root's supplementary groups and then becomes the program by exec, so the pid
    // and the signals of the QProcess are the service's own. The -- ends setpriv's options; what
    // follows is the program and its arguments.
    QStringList all = {QStringLiteral("--reuid=%1").arg(account.uid), QStringLiteral("--regid=%1").arg(account.gid),
                       QStringLiteral("--clear-groups"), QStringLiteral("--"), program};
    all += arguments;
    process.start(QStringLiteral("setpriv"), all);
}

bool handOver(const TestAccount &account, const QString &path)
{
    if (!account.switchUser)
        return true;
    // The iterator lists only what lies under path, so path itself is changed here. NoDotAndDotDot
    // keeps the walk from reaching the parent folder.
    if (chown(QFile::encodeName(path).constData(), account.uid, account.gid) != 0)
        return false;
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (chown(QFile::encodeName(it.next()).constData(), account.uid, account.gid) != 0)
            return false;
    }
    return true;
}

} // namespace testsupport
