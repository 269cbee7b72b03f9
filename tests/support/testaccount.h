#pragma once

// The account a service of the tests' own runs as: the test's own, or the system user
// divrin-test when the test is root (PostgreSQL refuses root, and no service of the tests
// should run with root's rights). The user is made when missing.

#include <sys/types.h>

#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

struct TestAccount
{
    bool switchUser = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

bool serviceAccount(TestAccount *account, QString *error);

// Starts program as the account (through setpriv when it is another one).
void startAs(QProcess &process, const TestAccount &account, const QString &program, const QStringList &arguments);

// Gives path and everything under it to the account.
bool handOver(const TestAccount &account, const QString &path);

} // namespace testsupport
