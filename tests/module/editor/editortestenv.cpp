/*
 * Implements the fixtures of the editor tests: the hook that runs a test's script inside the shown
 * editor, rows written straight into the test's database, and calls made as another operator. Rows
 * and server calls meet in the same database file, so a test can seed a setting, open the editor
 * on it and read back what changed.
 */
#include "editortestenv.h"

#include <QTest>
#include <QXmlStreamReader>

#include "server.h"
#include "sqlitestore.h"
#include "store.h"

#include "editor/dlgcontrols.h"
#include "editor/zkDivrinSet.h"

namespace editortest {

int Hook::answerModal(QDialog &dialog)
{
    return testsupport::runModal(dialog, [this](QDialog &shown) {
        // Other dialogs, and an editor without a script, are left untouched.
        if (auto *editor = qobject_cast<TDivrinSet *>(&shown); editor && script)
            script(*editor);
    }, 0);
}

void Env::login(int user)
{
    QString error;
    QVERIFY2(m_demo.login(user, &error), qPrintable(error));
}

qint64 Env::addSetting(const std::optional<Version> &committed, const std::optional<Version> &pending,
                       int pendingKind)
{
    using namespace divrin::server;
    auto store = SqliteStoreFactory(databasePath()).open();
    // Both versions share one id and are written between begin and commit, so they belong to one
    // setting.
    store->begin(true);
    const qint64 bh = store->newSettingId();
    const QDateTime at(QDate(2024, 5, 6), QTime(10, 0));
    auto version = [&](const Version &v, int kind) {
        SettingVersion s;
        s.bh = bh;
        s.kind = kind;
        s.ztbh = v.ztbh;
        s.zqnm = zqnmOf(v.security);
        s.sfzt = v.sfzt;
        s.ztms = v.ztms;
        s.date = v.date;
        s.maker = QStringLiteral("1");
        s.sjc = at;
        return s;
    };
    if (committed)
        store->putCommitted(version(*committed, 0));
    if (pending)
        store->putPending(version(*pending, pendingKind));
    store->commit();
    return bh;
}

void Env::setReview(bool on)
{
    // The call gives a failure text; an empty one means success.
    const QString failure = m_demo.storeReviewParam(on ? QStringLiteral("1") : QStringLiteral("0"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

QStringList attributesOf(const QString &xml)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd() && !reader.isStartElement())
        reader.readNext();
    QStringList result;
    // The reader has already unescaped the values, so a="1&lt;2" comes out as a=1<2.
    for (const QXmlStreamAttribute &a : reader.attributes())
        result << a.name().toString() + QLatin1Char('=') + a.value().toString();
    return result;
}

QString readOnlyFlags(const TDivrinSet &editor)
{
    QString flags;
    for (QWidget *field : editor.FieldControls())
        flags += field->property("ReadOnly").toBool() ? QLatin1Char('1') : QLatin1Char('0');
    return flags;
}

bool markedRed(const QWidget *widget)
{
    const QPalette &p = widget->palette();
    // Both roles must be red, since labels draw with WindowText and input fields with Text.
    return p.color(QPalette::WindowText) == QColor(Qt::red) && p.color(QPalette::Text) == QColor(Qt::red);
}

void chooseByKeys(QWidget *widget, const QString &value)
{
    auto *combo = qobject_cast<TzkComboBoxValue *>(widget);
    QVERIFY(combo);
    const int target = int(combo->Values().indexOf(value));
    QVERIFY2(target >= 0, qPrintable(value));
    combo->setFocus();
    // Moves one item per key: from item 0 to item 2 takes two Downs. The guard ends the loop if
    // the keys have no effect, and the comparison below then fails.
    for (int guard = 0; combo->ItemIndex() != target && guard < 50; ++guard)
        QTest::keyClick(combo, combo->ItemIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    QCOMPARE(combo->Value(), value);
}

qint64 Env::pendingBbh(qint64 bh)
{
    const auto record = divrin::server::SqliteStoreFactory(databasePath()).open()->record(bh);
    return record.pending ? record.pending->bbh : 0;
}

int Env::callAs(int user, const QString &method, const QString &parameters)
{
    // This call bypasses the test's transport, so it is neither recorded there nor subject to its
    // faults. A failed login gives -1.
    const auto server = divrin::server::Server::openSqlite(databasePath(), {});
    const auto login = server->loginTrusted(user);
    return login.ok ? server->call(login.token, method, parameters).result : -1;
}

} // namespace editortest
