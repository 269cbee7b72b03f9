/*
 * Carries out the administration commands for operators, account books, rights, passwords and the
 * audit listing. The entry points at the end pick a function by action; it checks its options
 * first, then runs a body inside guarded, which opens the store and returns the exit code. A
 * changing command opens a transaction, reads the present state, leaves early when there is
 * nothing to do or the target is wrong, writes the change, adds its audit row, commits, and only
 * then prints the result. A new command has to keep that order, or it could report or audit
 * something that was not stored.
 */
#include "admincommands.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "adminaudit.h"
#include "cliargs.h"
#include "config.h"
#include "credentials.h"
#include "passwordrule.h"
#include "rightnames.h"
#include "store.h"
#include "storeerror.h"

namespace divrin::server::cli {

namespace {

QString timeText(std::int64_t seconds)
{
    // The time is local and carries no offset, the same form that auditCommand accepts for
    // --since.
    return QDateTime::fromSecsSinceEpoch(seconds).toString(Qt::ISODate);
}

void printJson(const QJsonArray &rows)
{
    print(QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Indented)));
}

// Runs a command's body and turns a store's failure into the exit code 1.
template<typename Body>
int guarded(Body body)
{
    // The body's return value passes through as the exit code, so early returns of failure()
    // inside a lambda end the command. Only StoreError is caught here; an exception of another
    // type goes on to the caller. The store and the transaction are locals of the body, so both
    // are destroyed before the message is printed.
    try {
        return body();
    } catch (const StoreError &e) {
        return failure(QString::fromStdString(e.what()));
    }
}

// Names are one line, without control characters: they end up in lists and logs.
bool validName(const QString &name)
{
    if (name.trimmed().isEmpty())
        return false;
    // Tab and newline are among the control characters, and either would break the lists below,
    // which put one record on a line and separate its columns with tabs.
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// Creates an operator either with a directory account or with a local password, not both.
// Everything that can be checked without the database is checked first; whether the id is taken is
// asked inside the transaction that also inserts the row, so that the answer still holds at the
// time of the write.
int operatorAdd(const Options &o)
{
    const auto id = o.positive("id");
    if (!id || !o.has("name"))
        return usage(QStringLiteral("operator add needs --id N (above 0) and --name NAME"));
    User user;
    user.id = *id;
    user.name = o.value("name").trimmed();
    user.directoryAccount = o.value("directory-account").trimmed();
    if (!validName(user.name))
        return failure(QStringLiteral("the name of an operator is a line of text"));
    if (o.has("directory-account") && user.directoryAccount.isEmpty())
        return failure(QStringLiteral("--directory-account needs the account's name"));
    // An operator of the directory has no local password; the others give theirs on standard input.
    if (user.directoryAccount.isEmpty()) {
        // The password is read, tested and hashed before the store is opened, so a wait for
        // standard input does not hold a transaction open.
        const QString password = readPasswordLine();
        if (password.isEmpty())
            return failure(QStringLiteral("no password on standard input"));
        const QString problem = passwordProblem(password, user, loadServerConfig(configPath(o)).minPasswordLength);
        if (!problem.isEmpty())
            return failure(problem);
        user.passwordHash = hashPassword(password);
    }
    return guarded([&] {
        auto store = openStore(o);
        Transaction tx(*store, true);
        // putUser also serves to overwrite an existing operator in operatorSet, so without this
        // test an add with a used id could replace that operator's name and password.
        if (store->user(user.id))
            return failure(QStringLiteral("operator %1 exists already; nothing was changed").arg(user.id));
        store->putUser(user);
        auditAdmin(*store, QStringLiteral("operator add"), {}, auditValues(user));
        tx.commit();
        // The name goes in together with the last text in one arg call, which substitutes both in
        // a single pass; a name containing "%3" is therefore printed as it is. The same holds for
        // the names in operatorList and bookAdd.
        print(QStringLiteral("operator %1 %2 added%3\n").arg(user.id).arg(user.name,
              user.directoryAccount.isEmpty() ? QString() : QStringLiteral(", directory account ") + user.directoryAccount));
        return 0;
    });
}

// Changes the name, the directory account or both, starting from a copy of the stored operator, so
// that fields without an option, such as enabled, keep their values.
int operatorSet(const Options &o)
{
    const auto id = o.positive("id");
    if (!id)
        return usage(QStringLiteral("operator set needs --id N"));
    if (!o.has("name") && !o.has("directory-account"))
        return usage(QStringLiteral("operator set needs --name NAME or --directory-account A"));
    // The value is tested as typed, before the trim below, so a newline at its end is refused as
    // well.
    if (o.has("name") && !validName(o.value("name")))
        return failure(QStringLiteral("the name of an operator is a line of text"));
    return guarded([&] {
        auto store = openStore(o);
        Transaction tx(*store, true);
        const std::optional<User> before = store->user(*id);
        if (!before)
            return failure(QStringLiteral("operator %1 does not exist").arg(*id));
        User after = *before;
        if (o.has("name"))
            after.name = o.value("name").trimmed();
        int ended = 0;
        if (o.has("directory-account")) {
            // "none" unties the operator from the directory; a local password then comes by passwd.
            const QString account = o.value("directory-account").trimmed();
            if (account.isEmpty())
                return failure(QStringLiteral("--directory-account needs the account's name, or none"));
            after.directoryAccount = account == QLatin1String("none") ? QString() : account;
            // Tied to the directory, the local password goes, and so do the sessions it opened.
            if (!after.directoryAccount.isEmpty() && after.directoryAccount != before->directoryAccount) {
                after.passwordHash.clear();
                ended = store->removeSessionsOf(after.id);
            }
        }
        const QJsonObject was = auditValues(*before), is = auditValues(after);
        // Comparing the audit values decides whether anything changed, so a field that operatorSet
        // learns to change must also appear in auditValues, or its change would be reported as
        // "unchanged" and dropped. Sessions may have been removed above by now, but only when the
        // directory account differs, and then the two objects differ too and the commit is
        // reached.
        if (was == is) {
            print(QStringLiteral("operator %1 unchanged\n").arg(after.id));
            return 0;
        }
        store->putUser(after);
        auditAdmin(*store, QStringLiteral("operator set"), was, is);
        tx.commit();
        print(QStringLiteral("operator %1 changed%2\n").arg(after.id)
                  .arg(ended ? QStringLiteral(", %1 session(s) ended").arg(ended) : QString()));
        return 0;
    });
}

// Switches an operator on or off without touching name, password or rights, so enabling restores
// the earlier access. Sessions ended by a disable do not come back; the operator has to log in
// again.
int operatorEnable(const Options &o, bool enable)
{
    const auto id = o.positive("id");
    if (!id)
        return usage(QStringLiteral("operator %1 needs --id N").arg(enable ? u"enable" : u"disable"));
    return guarded([&] {
        auto store = openStore(o);
        Transaction tx(*store, true);
        const std::optional<User> before = store->user(*id);
        if (!before)
            return failure(QStringLiteral("operator %1 does not exist").arg(*id));
        // A repeated command succeeds with exit code 0 but writes no audit row and no login event.
        if (before->enabled == enable) {
            print(QStringLiteral("operator %1 is %2 already\n").arg(*id).arg(enable ? u"enabled" : u"disabled"));
            return 0;
        }
        User after = *before;
        after.enabled = enable;
        store->putUser(after);
        const int ended = enable ? 0 : store->removeSessionsOf(after.id);
        // The "revoked" event is written even when no session was open, so the login history shows
        // each disabling that took effect.
        if (!enable)
            store->addLoginEvent(LoginEvent{QDateTime::currentSecsSinceEpoch(), after.id, {}, QStringLiteral("revoked")});
        auditAdmin(*store, enable ? QStringLiteral("operator enable") : QStringLiteral("operator disable"),
                   auditValues(*before), auditValues(after));
        tx.commit();
        if (enable)
            print(QStringLiteral("operator %1 enabled\n").arg(*id));
        else
            print(QStringLiteral("operator %1 disabled, %2 session(s) ended\n").arg(*id).arg(ended));
        return 0;
    });
}

// Rights as "BOOK:rights" items and "screen:rights".
QString grantsText(const std::map<int, int> &grants, int screen)
{
    QStringList items;
    for (const auto &[ztbh, mask] : grants) {
        // A stored mask of 0 grants nothing and is left out; when no item remains, the result is
        // "-" so that the column is not empty.
        if (mask)
            items << QStringLiteral("%1:%2").arg(ztbh).arg(rightsText(mask));
    }
    if (screen)
        items << QStringLiteral("screen:%1").arg(rightsText(screen));
    return items.isEmpty() ? QStringLiteral("-") : items.join(u' ');
}

// Fills the tab-separated text and the JSON rows in the same loop and prints one of them at the
// end. A new column has to be added to both, and to the heading line.
int operatorList(const Options &o)
{
    return guarded([&] {
        auto store = openStore(o);
        // The operators, their grants and their logins come from separate store calls, which this
        // transaction groups. It passes false, where the commands that write pass true.
        Transaction tx(*store, false);
        const std::map<int, std::int64_t> logins = store->lastLogins();
        const QString screenForm = QString::fromLatin1(kSettingsScreenForm);
        QJsonArray rows;
        QString text = QStringLiteral("id\tname\tenabled\tpassword\tlast login\trights\n");
        for (const User &user : store->users()) {
            const std::map<int, int> grants = store->grants(user.id);
            const int screen = store->formGrant(user.id, screenForm);
            const auto login = logins.find(user.id);
            // An operator who has no entry in the login map gets an empty string here, which
            // becomes "-" in the text and null in the JSON.
            const QString lastLogin = login == logins.end() ? QString() : timeText(login->second);
            // The directory account is looked at first, so "none" means an operator with neither
            // an account nor a password.
            const QString password = !user.directoryAccount.isEmpty() ? QStringLiteral("directory:") + user.directoryAccount
                                     : user.passwordHash.isEmpty()    ? QStringLiteral("none")
                                                                      : QStringLiteral("set");
            text += QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\n")
                        .arg(user.id).arg(user.name, user.enabled ? QStringLiteral("yes") : QStringLiteral("no"), password,
                             lastLogin.isEmpty() ? QStringLiteral("-") : lastLogin, grantsText(grants, screen));
            QJsonArray books;
            for (const auto &[ztbh, mask] : grants) {
                if (mask)
                    books.append(QJsonObject{{"book", ztbh}, {"rights", rightsText(mask)}});
            }
            QJsonObject row{{"id", user.id},
                            {"name", user.name},
                            {"enabled", user.enabled},
                            {"passwordSet", !user.passwordHash.isEmpty()},
                            {"directoryAccount", user.directoryAccount},
                            {"lastLogin", lastLogin.isEmpty() ? QJsonValue() : QJsonValue(lastLogin)},
                            {"books", books},
                            {"screen", rightsText(screen)}};
            rows.append(row);
        }
        tx.commit();
        if (o.has("json"))
            printJson(rows);
        else
            print(text);
        return 0;
    });
}

// Serves both add and rename, which differ in what they expect to find: add fails when the number
// is taken, rename when it is missing. The number must be above 0, because the grant commands use
// book number 0 to mean the settings screen.
int bookAdd(const Options &o, bool rename)
{
    const auto id = o.positive("id");
    if (!id || !o.has("name"))
        return usage(QStringLiteral("book %1 needs --id N (above 0) and --name NAME").arg(rename ? u"rename" : u"add"));
    const Book book{*id, o.value("name").trimmed()};
    if (!validName(book.name))
        return failure(QStringLiteral("the name of an account book is a line of text"));
    return guarded([&] {
        auto store = openStore(o);
        Transaction tx(*store, true);
        std::optional<Book> before;
        for (const Book &b : store->books()) {
            if (b.ztbh == book.ztbh)
                before = b;
        }
        if (rename && !before)
            return failure(QStringLiteral("account book %1 does not exist").arg(book.ztbh));
        if (!rename && before)
            return failure(QStringLiteral("account book %1 exists already; nothing was changed").arg(book.ztbh));
        // After the two tests above, before is set exactly when renaming, so this exit concerns
        // renames alone. It keeps a rename to the same name out of the audit.
        if (before && before->name == book.name) {
            print(QStringLiteral("account book %1 unchanged\n").arg(book.ztbh));
            return 0;
        }
        store->putBook(book);
        auditAdmin(*store, rename ? QStringLiteral("book rename") : QStringLiteral("book add"),
                   before ? auditValues(*before) : QJsonObject(), auditValues(book));
        tx.commit();
        print(QStringLiteral("account book %1 %2 %3\n").arg(book.ztbh).arg(book.name, rename ? u"renamed" : u"added"));
        return 0;
    });
}

int bookList(const Options &o)
{
    return guarded([&] {
        auto store = openStore(o);
        QJsonArray rows;
        QString text = QStringLiteral("id\tname\n");
        for (const Book &book : store->books()) {
            // The JSON rows have the shape of a book's audit values, so a key added to
            // auditValues(Book) also appears in this list.
            rows.append(auditValues(book));
            text += QStringLiteral("%1\t%2\n").arg(book.ztbh).arg(book.name);
        }
        if (o.has("json"))
            printJson(rows);
        else
            print(text);
        return 0;
    });
}

// What a grant or revoke names: the operator and the books (every one for "all") or the screen.
struct GrantTarget
{
    int userId = 0;
    bool screen = false;
    bool allBooks = false;
    // Read only for a single book. It is 0 for the screen, and its value has no effect when
    // allBooks is set.
    int ztbh = 0;
};

// Returns 0 when the target is filled in, otherwise the exit code to end with, which the callers
// tell apart by testing for nonzero. It looks at the options only; whether the operator and the
// book exist is left to targetBooks.
int grantTarget(const Options &o, const char *command, GrantTarget *target)
{
    const auto userId = o.positive("operator");
    // Equal answers mean that both options were given or neither was; exactly one of them has to
    // be there.
    if (!userId || o.has("book") == o.has("screen"))
        return usage(QStringLiteral("%1 needs --operator N and either --book N|all or --screen").arg(QLatin1StringView(command)));
    target->userId = *userId;
    target->screen = o.has("screen");
    if (o.has("book")) {
        target->allBooks = o.value("book") == u"all";
        const auto ztbh = o.positive("book");
        if (!target->allBooks && !ztbh)
            return usage(QStringLiteral("--book takes an account book's number or all"));
        target->ztbh = ztbh.value_or(0);
    }
    return 0;
}

// The books a target names, checked against the database; empty with *error set when it
// names what is not there.
std::vector<int> targetBooks(Store &store, const GrantTarget &target, QString *error)
{
    // The operator is checked before the screen is considered, so a screen grant for an unknown
    // operator fails too.
    if (!store.user(target.userId)) {
        *error = QStringLiteral("operator %1 does not exist").arg(target.userId);
        return {};
    }
    // The screen is passed on as the single number 0, which no book added by bookAdd can have.
    // This lets changeGrants run the same loop for books and screen.
    if (target.screen)
        return {0};
    std::vector<int> books;
    for (const Book &book : store.books()) {
        if (target.allBooks || book.ztbh == target.ztbh)
            books.push_back(book.ztbh);
    }
    if (books.empty())
        *error = target.allBooks ? QStringLiteral("there is no account book yet")
                                 : QStringLiteral("account book %1 does not exist").arg(target.ztbh);
    return books;
}

// Sets (grant) or removes (revoke, mask 0) the rights of the target, one audit row a change.
int changeGrants(const Options &o, const GrantTarget &target, int mask, const QString &command)
{
    // The mask is the complete set of rights the target shall have, not an addition: a grant of
    // one right to an operator who holds two leaves that one. All books are handled in one
    // transaction with a single commit after the loop. With "all", three books and one of them
    // already at the mask, two audit rows are written and the message says "2 changed, 1
    // unchanged".
    return guarded([&] {
        auto store = openStore(o);
        Transaction tx(*store, true);
        QString error;
        const std::vector<int> books = targetBooks(*store, target, &error);
        if (books.empty())
            return failure(error + QStringLiteral("; nothing was changed"));
        const QString screenForm = QString::fromLatin1(kSettingsScreenForm);
        // The book grants are read once, ahead of the loop. That is enough because a write
        // concerns only the book of its own round.
        const std::map<int, int> held = store->grants(target.userId);
        int changed = 0;
        for (int ztbh : books) {
            int before = 0;
            if (ztbh == 0) {
                // Only the screen's own grant; the operator's default for every form stays.
                before = store->formGrant(target.userId, screenForm);
            } else if (const auto it = held.find(ztbh); it != held.end()) {
                before = it->second;
            }
            // A book without a grant counts as 0, so revoking what was never granted ends here,
            // with no removal and no audit row.
            if (before == mask)
                continue;
            // Mask 0 removes the grant instead of storing a 0, so a revoked book is a missing
            // entry, the same state as before the first grant.
            if (ztbh == 0)
                mask ? store->setFormGrant(target.userId, screenForm, mask) : store->removeFormGrant(target.userId, screenForm);
            else
                mask ? store->setGrant(target.userId, ztbh, mask) : store->removeGrant(target.userId, ztbh);
            // The missing side of the row is an empty object: before for a first grant, after for
            // a revoke. Both values concern this one book or the screen.
            auditAdmin(*store, command, before ? grantValues(target.userId, ztbh, before) : QJsonObject(),
                       mask ? grantValues(target.userId, ztbh, mask) : QJsonObject());
            ++changed;
        }
        tx.commit();
        print(QStringLiteral("rights of operator %1: %2 changed, %3 unchanged\n")
                  .arg(target.userId).arg(changed).arg(int(books.size()) - changed));
        return 0;
    });
}

} // namespace

// Actions are matched exactly and in lower case; anything else gets the usage line, which has to
// be extended together with the branches.
int operatorCommand(const QString &action, const Options &o)
{
    if (action == u"add")
        return operatorAdd(o);
    if (action == u"set")
        return operatorSet(o);
    if (action == u"disable" || action == u"enable")
        return operatorEnable(o, action == u"enable");
    if (action == u"list")
        return operatorList(o);
    return usage(QStringLiteral("operator add|set|disable|enable|list"));
}

int bookCommand(const QString &action, const Options &o)
{
    if (action == u"add" || action == u"rename")
        return bookAdd(o, action == u"rename");
    if (action == u"list")
        return bookList(o);
    return usage(QStringLiteral("book add|rename|list"));
}

int grantCommand(const Options &o)
{
    GrantTarget target;
    // A nonzero code means that grantTarget has already reported the problem, so it is passed on
    // without another message.
    if (const int code = grantTarget(o, "grant", &target))
        return code;
    if (!o.has("rights"))
        return usage(QStringLiteral("grant needs --rights maintain,delete,verify"));
    QString error;
    // The rights are parsed before the store is opened, so a misspelt right changes nothing, even
    // for "all".
    const std::optional<int> mask = parseRights(o.value("rights"), &error);
    if (!mask)
        return failure(error);
    return changeGrants(o, target, *mask, QStringLiteral("grant"));
}

int revokeCommand(const Options &o)
{
    GrantTarget target;
    if (const int code = grantTarget(o, "revoke", &target))
        return code;
    // Mask 0 takes away every right on the target at once; single rights are reduced by granting
    // the smaller set.
    return changeGrants(o, target, 0, QStringLiteral("revoke"));
}

// Replaces a local password and ends the operator's sessions in the same transaction. The input is
// read before the store is opened, but the password rule is tested inside the transaction, because
// it needs the stored operator. An operator tied to a directory account is refused and must first
// be untied with operator set and "none".
int passwdCommand(const Options &o)
{
    const auto id = o.positive("user");
    if (!id)
        return usage(QStringLiteral("--user ID is required"));
    const QString password = readPasswordLine();
    if (password.isEmpty())
        return failure(QStringLiteral("no password on standard input"));
    const int minLength = loadServerConfig(configPath(o)).minPasswordLength;
    return guarded([&] {
        auto store = openStore(o);
        // The old password may be known to someone else: its sessions end with it.
        Transaction tx(*store, true);
        const std::optional<User> user = store->user(*id);
        if (!user)
            return failure(QStringLiteral("operator %1 does not exist").arg(*id));
        if (!user->directoryAccount.isEmpty())
            return failure(QStringLiteral("operator %1 logs in with the directory account %2 and has no local password")
                               .arg(*id).arg(user->directoryAccount));
        const QString problem = passwordProblem(password, *user, minLength);
        if (!problem.isEmpty())
            return failure(problem);
        User after = *user;
        after.passwordHash = hashPassword(password);
        store->setPasswordHash(after.id, after.passwordHash);
        const int ended = store->removeSessionsOf(after.id);
        store->addLoginEvent(LoginEvent{QDateTime::currentSecsSinceEpoch(), after.id, {}, QStringLiteral("password")});
        // The audit values tell only whether a password is set, so replacing an existing one gives
        // a row with equal before and after. For that reason there is no "unchanged" test here as
        // in operatorSet; the row itself is the record of the change.
        auditAdmin(*store, QStringLiteral("passwd"), auditValues(*user), auditValues(after));
        tx.commit();
        print(QStringLiteral("password of operator %1 changed, %2 session(s) ended\n").arg(after.id).arg(ended));
        return 0;
    });
}

// Lists the audit rows written by auditAdmin, as text or JSON. Without --since, the time handed to
// the store stays an invalid QDateTime, so adminAudit has to take that as no lower limit.
int auditCommand(const Options &o)
{
    QDateTime since;
    if (o.has("since")) {
        since = QDateTime::fromString(o.value("since"), Qt::ISODate);
        if (!since.isValid()) {
            // A date without a time counts from the start of that day in local time. Text that is
            // neither a time nor a date leaves since invalid and ends in the usage message.
            const QDate day = QDate::fromString(o.value("since"), Qt::ISODate);
            since = day.isValid() ? day.startOfDay() : QDateTime();
        }
        if (!since.isValid())
            return usage(QStringLiteral("--since takes a date, YYYY-MM-DD, or a time, YYYY-MM-DDTHH:MM:SS"));
    }
    return guarded([&] {
        auto store = openStore(o);
        QJsonArray rows;
        QString text = QStringLiteral("time\tsystem user\tcommand\tbefore\tafter\n");
        for (const AuditRecord &r : store->adminAudit(since)) {
            const QString time = r.entry.time.toString(Qt::ISODate);
            // The stored text is parsed back, so the values appear as nested objects rather than
            // as quoted strings. An empty side, such as before in an add, becomes null.
            const auto json = [](const QString &values) {
                return values.isEmpty() ? QJsonValue() : QJsonValue(QJsonDocument::fromJson(values.toUtf8()).object());
            };
            rows.append(QJsonObject{{"id", qint64(r.id)},
                                    {"time", time},
                                    {"systemUser", r.entry.actor},
                                    {"command", r.entry.method},
                                    {"before", json(r.entry.before)},
                                    {"after", json(r.entry.after)}});
            // All five values go in with one arg call, so a "%" followed by a digit in a recorded
            // name is not taken for a placeholder.
            text += QStringLiteral("%1\t%2\t%3\t%4\t%5\n")
                        .arg(time, r.entry.actor, r.entry.method, r.entry.before.isEmpty() ? QStringLiteral("-") : r.entry.before,
                             r.entry.after.isEmpty() ? QStringLiteral("-") : r.entry.after);
        }
        if (o.has("json"))
            printJson(rows);
        else
            print(text);
        return 0;
    });
}

} // namespace divrin::server::cli
