/*
 * Reads up to four table files and applies their rows to the store in one transaction, committed
 * only when nothing was refused and no dry run was asked for. loadCommand goes through fileKinds
 * in its fixed order, since grants look up account books and operators that an earlier file of the
 * same run may have brought. A loader checks a row, keeps the first reason against it in a
 * Refusal, and otherwise compares it with what is stored, writes the difference and audits it. A
 * refused row does not end the run, so one run can report refusals from several files.
 */
#include "loadcommand.h"

#include <functional>
#include <limits>
#include <map>
#include <set>

#include <QRegularExpression>

#include "adminaudit.h"
#include "cliargs.h"
#include "rightnames.h"
#include "store.h"
#include "storeerror.h"
#include "tablefile.h"

namespace divrin::server::cli {

namespace {

// The outcome of one input file, filled by its loader or, when the file cannot be used, by
// loadCommand. The counts are taken while rows are applied, so they also stand for a run that is
// not committed.
struct Report
{
    QString kind;
    QString path;
    int added = 0;
    int changed = 0;
    int unchanged = 0;
    QStringList refusals;       // "line N: reason", or the reason the whole file was refused
    // Set when reading failed or a required column is missing. The refusals then hold that one
    // reason, and no counts are printed.
    bool fileRefused = false;
};

// A row's cells by column name.
class RowView
{
public:
    // Only references are kept, so the table and the row must outlive the view.
    RowView(const TableFile &table, const FileRow &row) : m_table(table), m_row(row) {}
    int line() const { return m_row.line; }
    bool has(const char *column) const { return m_table.column(QString::fromUtf8(column)) >= 0; }
    // Gives the empty text both for a column the header lacks and for a row shorter than the
    // header. A loader that must tell a missing column from an empty cell asks has() first.
    QString text(const char *column) const
    {
        const int index = m_table.column(QString::fromUtf8(column));
        return index >= 0 && index < m_row.cells.size() ? m_row.cells[index] : QString();
    }

private:
    const TableFile &m_table;
    const FileRow &m_row;
};

// Why a row is refused; collected by the row's loader.
class Refusal
{
public:
    // The first reason stays, so a loader can run all its checks on a row without a later one
    // hiding what went wrong first.
    void add(const QString &reason)
    {
        if (m_reason.isEmpty())
            m_reason = reason;
    }
    bool any() const { return !m_reason.isEmpty(); }
    const QString &reason() const { return m_reason; }

private:
    QString m_reason;
};

// Gives the cell as a number from min to max, both included, or adds a refusal and returns
// nullopt. A loader can therefore run further checks and dereference the result once refusal.any()
// has turned out false.
std::optional<qint64> wholeNumber(const RowView &row, const char *column, qint64 min, qint64 max, Refusal &refusal)
{
    // Eighteen digits cannot overflow a qint64, whose maximum has nineteen. A sign and leading
    // zeros are accepted: "+007" gives 7.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]{1,18}$"));
    const QString text = row.text(column);
    if (text.isEmpty()) {
        refusal.add(QStringLiteral("%1 is empty").arg(QString::fromUtf8(column)));
        return std::nullopt;
    }
    // toLongLong gives 0 for text that is no number, so the range test alone would let "abc" pass
    // where min is 0. The pattern decides what is a number.
    const qint64 number = text.toLongLong();
    if (!pattern.match(text).hasMatch() || number < min || number > max) {
        refusal.add(QStringLiteral("%1 \"%2\" is not a whole number from %3 to %4")
                        .arg(QString::fromUtf8(column), text).arg(min).arg(max));
        return std::nullopt;
    }
    return number;
}

QString requiredText(const RowView &row, const char *column, Refusal &refusal)
{
    const QString text = row.text(column);
    if (text.isEmpty())
        refusal.add(QStringLiteral("%1 is empty").arg(QString::fromUtf8(column)));
    return text;
}

// The keys of one file, to refuse a key given twice.
class KeyLines
{
public:
    // False with the refusal when the key came on an earlier line.
    bool first(const QString &key, int line, const QString &what, Refusal &refusal)
    {
        const auto [it, inserted] = m_lines.emplace(key, line);
        if (!inserted)
            refusal.add(QStringLiteral("%1 is on line %2 already").arg(what).arg(it->second));
        return inserted;
    }

private:
    std::map<QString, int> m_lines;
};

// The largest 32-bit signed number. The loaders cast the ids checked against it to int, and a
// larger one would not survive the cast.
constexpr qint64 kMaxId = 2147483647;

// Counts the outcome of one row: the values before (none for a new row) and after.
template<typename T>
void apply(Report &report, Store &store, const std::optional<T> &before, const T &after,
           const std::function<void()> &write, const QString &command)
{
    // Whether a row differs is decided on its audit values alone. A field that auditValues left
    // out would neither cause a write nor count as a change, so a new field of T has to appear
    // there too.
    const QJsonObject is = auditValues(after);
    if (before && auditValues(*before) == is) {
        ++report.unchanged;
        return;
    }
    write();
    // An empty object as the value before marks a new row in the audit.
    auditAdmin(store, command, before ? auditValues(*before) : QJsonObject(), is);
    // Both branches are int members, so the conditional names the counter itself and the increment
    // lands in it.
    ++(before ? report.changed : report.added);
}

// Reads the stored books once and keeps the map in step with the rows applied. Books the file does
// not mention stay as they are.
void loadBooks(Store &store, const TableFile &table, Report &report)
{
    std::map<int, Book> books;
    for (const Book &book : store.books())
        books[book.ztbh] = book;
    KeyLines keys;
    for (const FileRow &fileRow : table.rows) {
        const RowView row(table, fileRow);
        Refusal refusal;
        const auto id = wholeNumber(row, "账套编号", 1, kMaxId, refusal);
        const QString name = requiredText(row, "账套名称", refusal);
        if (id)
            keys.first(QString::number(*id), row.line(), QStringLiteral("账套编号 %1").arg(*id), refusal);
        if (refusal.any()) {
            report.refusals << QStringLiteral("line %1: %2").arg(row.line()).arg(refusal.reason());
            continue;
        }
        // id holds a value here, because wholeNumber adds a refusal whenever it returns nullopt.
        const Book after{int(*id), name};
        const auto found = books.find(after.ztbh);
        const std::optional<Book> before = found == books.end() ? std::nullopt : std::optional<Book>(found->second);
        apply<Book>(report, store, before, after, [&] { store.putBook(after); }, QStringLiteral("load books"));
        books[after.ztbh] = after;
    }
}

// 状态: 启用 or 1 enabled, 停用 or 0 disabled; empty keeps what is (a new operator is enabled).
std::optional<bool> enabledValue(const QString &text, Refusal &refusal)
{
    // This nullopt comes without a refusal and means "keep"; the one at the end comes with a
    // refusal, and the row is not applied.
    if (text.isEmpty())
        return std::nullopt;
    if (text == u"启用" || text == u"1")
        return true;
    if (text == u"停用" || text == u"0")
        return false;
    refusal.add(QStringLiteral("状态 \"%1\" is neither 启用 nor 停用").arg(text));
    return std::nullopt;
}

// Starts from the stored operator and overwrites only what the file gives, so a local password
// hash survives a load unless a directory account takes its place. Operators the file leaves out
// are neither disabled nor removed.
void loadOperators(Store &store, const TableFile &table, Report &report)
{
    KeyLines keys;
    for (const FileRow &fileRow : table.rows) {
        const RowView row(table, fileRow);
        Refusal refusal;
        const auto id = wholeNumber(row, "操作员编号", 1, kMaxId, refusal);
        const QString name = requiredText(row, "操作员名称", refusal);
        const std::optional<bool> enabled = enabledValue(row.text("状态"), refusal);
        if (id)
            keys.first(QString::number(*id), row.line(), QStringLiteral("操作员编号 %1").arg(*id), refusal);
        if (refusal.any()) {
            report.refusals << QStringLiteral("line %1: %2").arg(row.line()).arg(refusal.reason());
            continue;
        }
        const std::optional<User> before = store.user(int(*id));
        User after = before.value_or(User{int(*id), {}, {}, true, {}});
        after.name = name;
        after.enabled = enabled.value_or(after.enabled);
        // Without the column the stored account stays; with the column, an empty cell clears it.
        if (row.has("目录账号"))
            after.directoryAccount = row.text("目录账号");
        // A directory account replaces the local password; a disabled operator has no session.
        if (!after.directoryAccount.isEmpty())
            after.passwordHash.clear();
        // Sessions end when an enabled operator becomes disabled, or when the directory account
        // changes in any way, being cleared included. A new name alone leaves them running.
        const bool endSessions = before && ((!after.enabled && before->enabled)
                                            || after.directoryAccount != before->directoryAccount);
        // Ending the sessions belongs to the write, which apply runs only when the audit values
        // differ.
        apply<User>(report, store, before, after, [&] {
            store.putUser(after);
            if (endSessions)
                store.removeSessionsOf(after.id);
        }, QStringLiteral("load operators"));
    }
}

// Sets the rights of one operator on one book per row. The cell replaces the rights held and does
// not add to them: with maintain held and "verify" in the file, only verify is left. Pairs the
// file does not mention keep their rights.
void loadGrants(Store &store, const TableFile &table, Report &report)
{
    std::set<int> books;
    for (const Book &book : store.books())
        books.insert(book.ztbh);
    KeyLines keys;
    for (const FileRow &fileRow : table.rows) {
        const RowView row(table, fileRow);
        Refusal refusal;
        const auto userId = wholeNumber(row, "操作员编号", 1, kMaxId, refusal);
        const auto ztbh = wholeNumber(row, "账套编号", 1, kMaxId, refusal);
        int mask = 0;
        // parseRights refuses a text that names no right, so an empty cell must not reach it. The
        // mask then stays 0, which further down means removal.
        if (!row.text("权限").isEmpty()) {
            QString error;
            const std::optional<int> rights = parseRights(row.text("权限"), &error);
            if (!rights)
                refusal.add(QStringLiteral("权限: %1").arg(error));
            mask = rights.value_or(0);
        }
        // Asked of the store for each row, so operators written earlier in this transaction count
        // as existing.
        if (userId && !store.user(int(*userId)))
            refusal.add(QStringLiteral("operator %1 does not exist").arg(*userId));
        if (ztbh && !books.count(int(*ztbh)))
            refusal.add(QStringLiteral("account book %1 does not exist").arg(*ztbh));
        // The slash keeps the pairs apart: operator 1 on book 23 and operator 12 on book 3 would
        // both be "123" without it.
        if (userId && ztbh)
            keys.first(QStringLiteral("%1/%2").arg(*userId).arg(*ztbh), row.line(),
                       QStringLiteral("the right of operator %1 on account book %2").arg(*userId).arg(*ztbh), refusal);
        if (refusal.any()) {
            report.refusals << QStringLiteral("line %1: %2").arg(row.line()).arg(refusal.reason());
            continue;
        }
        const std::map<int, int> held = store.grants(int(*userId));
        const auto found = held.find(int(*ztbh));
        // No grant and mask 0 are the same here, so an empty cell for a pair without rights
        // compares 0 with 0 and counts as unchanged.
        const int before = found == held.end() ? 0 : found->second;
        if (before == mask) {
            ++report.unchanged;
            continue;
        }
        // An empty 权限 takes the rights on the book away.
        if (mask)
            store.setGrant(int(*userId), int(*ztbh), mask);
        else
            store.removeGrant(int(*userId), int(*ztbh));
        // An empty object stands for no grant: before it when the grant is new, after it when the
        // grant is taken away.
        auditAdmin(store, QStringLiteral("load grants"), before ? grantValues(int(*userId), int(*ztbh), before) : QJsonObject(),
                   mask ? grantValues(int(*userId), int(*ztbh), mask) : QJsonObject());
        // A removed grant had rights before, so it counts as changed. Only a pair that held none
        // counts as added.
        ++(before ? report.changed : report.added);
    }
}

// The codes are kept as numbers to match the parsed cells: a cell "01" is read as 1 and finds the
// entry 1.
std::set<qint64> codeValues(Store &store, const char *dictionary)
{
    std::set<qint64> values;
    for (const DictEntry &entry : store.dictionary(QString::fromUtf8(dictionary)))
        values.insert(entry.value.toLongLong());
    return values;
}

// Judges each row against the state the rows above it have left, kept in two maps by internal code
// and by code with market. The order of rows therefore matters when a code changes hands. If
// security 10 holds code A in market 1, a row giving 10 the code B must come before the row giving
// A to security 11; the other way round, the row for 11 is refused.
void loadSecurities(Store &store, const TableFile &table, Report &report)
{
    const std::set<qint64> categories = codeValues(store, "证券类别");
    const std::set<qint64> markets = codeValues(store, "交易市场");
    std::map<qint64, Security> securities;
    std::map<std::pair<QString, int>, qint64> byCode;     // 证券代码 and market: the security
    for (const Security &s : store.securities()) {
        securities[s.zqnm] = s;
        byCode[{s.zqdm, s.sclb}] = s.zqnm;
    }
    KeyLines keys;
    for (const FileRow &fileRow : table.rows) {
        const RowView row(table, fileRow);
        Refusal refusal;
        const auto zqnm = wholeNumber(row, "证券内码", 1, std::numeric_limits<qint64>::max(), refusal);
        const QString zqdm = requiredText(row, "证券代码", refusal);
        const QString zqjc = requiredText(row, "证券简称", refusal);
        const auto zqlb = wholeNumber(row, "证券类别", 0, kMaxId, refusal);
        const auto sclb = wholeNumber(row, "市场类别", 0, kMaxId, refusal);
        const auto hblx = wholeNumber(row, "货币类型", 0, 2, refusal);
        if (zqlb && !categories.count(*zqlb))
            refusal.add(QStringLiteral("证券类别 %1 is not in the code list 证券类别").arg(*zqlb));
        if (sclb && !markets.count(*sclb))
            refusal.add(QStringLiteral("市场类别 %1 is not in the code list 交易市场").arg(*sclb));
        if (zqnm)
            keys.first(QString::number(*zqnm), row.line(), QStringLiteral("证券内码 %1").arg(*zqnm), refusal);
        // Settings name a security by its internal code: a code and market that belong to
        // another internal code are not moved over to a new one.
        if (zqnm && sclb && !zqdm.isEmpty()) {
            // An owner with the row's own internal code is the security itself keeping its code
            // and market, which is no conflict.
            const auto owner = byCode.find({zqdm, int(*sclb)});
            if (owner != byCode.end() && owner->second != *zqnm)
                refusal.add(QStringLiteral("证券代码 %1 in market %2 is security %3 already%4")
                                .arg(zqdm).arg(*sclb).arg(owner->second)
                                .arg(store.securityInUse(owner->second) ? QStringLiteral(", which settings refer to")
                                                                        : QString()));
        }
        if (refusal.any()) {
            report.refusals << QStringLiteral("line %1: %2").arg(row.line()).arg(refusal.reason());
            continue;
        }
        const Security after{*zqnm, zqdm, zqjc, int(*zqlb), int(*sclb), int(*hblx)};
        const auto found = securities.find(after.zqnm);
        const std::optional<Security> before =
            found == securities.end() ? std::nullopt : std::optional<Security>(found->second);
        apply<Security>(report, store, before, after, [&] { store.putSecurity(after); }, QStringLiteral("load securities"));
        // The old key goes before the new one is set. When code and market are unchanged both are
        // the same key, and the reverse order would erase the entry just written.
        if (before)
            byCode.erase({before->zqdm, before->sclb});
        byCode[{after.zqdm, after.sclb}] = after.zqnm;
        securities[after.zqnm] = after;
    }
}

// Ties a command line option to the columns its file must have and to its loader. Columns the
// loaders can do without, 状态 and 目录账号, are not among the required ones.
struct FileKind
{
    const char *option;
    QStringList required;
    void (*load)(Store &, const TableFile &, Report &);
};

const std::vector<FileKind> &fileKinds()
{
    // The order here is the order of loading, whatever the order on the command line; books and
    // operators must stay ahead of grants. Being static, the vector also keeps the FileKind
    // pointers held by loadCommand valid.
    static const std::vector<FileKind> kinds = {
        {"books", {QStringLiteral("账套编号"), QStringLiteral("账套名称")}, loadBooks},
        {"operators", {QStringLiteral("操作员编号"), QStringLiteral("操作员名称")}, loadOperators},
        {"grants", {QStringLiteral("操作员编号"), QStringLiteral("账套编号"), QStringLiteral("权限")}, loadGrants},
        {"securities",
         {QStringLiteral("证券内码"), QStringLiteral("证券代码"), QStringLiteral("证券简称"), QStringLiteral("证券类别"),
          QStringLiteral("市场类别"), QStringLiteral("货币类型")},
         loadSecurities},
    };
    return kinds;
}

} // namespace

// Works in three passes over the inputs: read the files and check their headers, load them in one
// transaction, print the reports. The store is opened only after the files have been read.
int loadCommand(const Options &o)
{
    struct Input
    {
        const FileKind *kind;
        // Stays empty for a refused file, whose loader is then skipped.
        std::optional<TableFile> table;
        Report report;
    };
    std::vector<Input> inputs;
    for (const FileKind &kind : fileKinds()) {
        if (!o.has(kind.option))
            continue;
        Input input{&kind, std::nullopt, {}};
        input.report.kind = QLatin1StringView(kind.option);
        input.report.path = o.value(kind.option);
        QString error;
        input.table = readTableFile(input.report.path, &error);
        if (input.table) {
            QStringList missing;
            for (const QString &column : kind.required) {
                if (input.table->column(column) < 0)
                    missing << column;
            }
            if (!missing.isEmpty())
                error = QStringLiteral("the header has no column %1").arg(missing.join(QStringLiteral(", ")));
        }
        // The error comes from reading or from the missing columns; either way the table is
        // dropped and the other files go on.
        if (!error.isEmpty()) {
            input.report.fileRefused = true;
            input.report.refusals << error;
            input.table.reset();
        }
        inputs.push_back(std::move(input));
    }
    if (inputs.empty())
        return usage(QStringLiteral("load needs at least one of --securities, --operators, --books and --grants"));

    bool refused = false;
    try {
        auto store = openStore(o);
        // The loaders write as they go, on a dry run too. What they wrote is kept only if the
        // commit below is reached.
        Transaction tx(*store, true);
        // Loading goes on after a refusal to find the others. When the operators file is refused
        // as a whole, grants to operators that only it names are refused in turn as not existing.
        for (Input &input : inputs) {
            if (input.table)
                input.kind->load(*store, *input.table, input.report);
            refused = refused || !input.report.refusals.isEmpty();
        }
        if (!refused && !o.has("dry-run"))
            tx.commit();
    } catch (const StoreError &e) {
        return failure(QString::fromStdString(e.what()) + QStringLiteral("; nothing was changed"));
    }
    for (const Input &input : inputs) {
        const Report &r = input.report;
        if (r.fileRefused) {
            print(QStringLiteral("%1 %2: refused: %3\n").arg(r.kind, r.path, r.refusals.front()));
            continue;
        }
        print(QStringLiteral("%1 %2: %3 added, %4 changed, %5 unchanged, %6 refused\n")
                  .arg(r.kind, r.path).arg(r.added).arg(r.changed).arg(r.unchanged).arg(r.refusals.size()));
        for (const QString &refusal : r.refusals)
            print(QStringLiteral("  %1\n").arg(refusal));
    }
    // Tested before the dry run's message, so a dry run that met refusals also ends with 1 and can
    // serve as a check ahead of the real load.
    if (refused) {
        print(QStringLiteral("load refused: nothing was changed\n"));
        return 1;
    }
    print(o.has("dry-run") ? QStringLiteral("dry run: nothing was changed\n") : QStringLiteral("loaded\n"));
    return 0;
}

} // namespace divrin::server::cli
