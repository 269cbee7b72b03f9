/*
 * Prepares the database copy and reads the screen back. Grants and settings are written through a
 * store opened for the one call, inside a transaction that ends in a commit; the free functions
 * work on the loaded dataset, the grid and the XML of recorded calls. The login clears those
 * calls, so a test sees only later ones.
 */
#include "screentestenv.h"

#include <QTest>
#include <QVBoxLayout>
#include <QXmlStreamReader>

#include "sqlitestore.h"
#include "store.h"
#include "ui/action.h"
#include "zkfa/session.h"

#include "listscreen/zkShowDivrinForm.h"
#include "support/testfolders.h"

namespace screentest {

Env::Env()
{
    // Every test starts without a stored select mode.
    testsupport::clearStoredSettings();
}

void Env::login(int user)
{
    QString error;
    QVERIFY2(m_demo.login(user, &error), qPrintable(error));
    zkfa::setCurrentAccountBook(QStringLiteral("1"));
    transport().calls.clear();
}

void Env::setReviewParam(const QString &value)
{
    const QString failure = m_demo.storeReviewParam(value);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void Env::setFormGrant(int user, int grant)
{
    auto store = divrin::server::SqliteStoreFactory(databasePath()).open();
    store->begin(true);
    store->setFormGrant(user, QString::fromLatin1(kShowDivrinFormName), grant);
    store->commit();
}

void Env::setBookGrant(int user, int ztbh, int grant)
{
    auto store = divrin::server::SqliteStoreFactory(databasePath()).open();
    store->begin(true);
    store->setGrant(user, ztbh, grant);
    store->commit();
}

qint64 Env::addSetting(int ztbh, int security, int pendingKind, const QString &maker)
{
    using namespace divrin::server;
    auto store = SqliteStoreFactory(databasePath()).open();
    store->begin(true);
    const qint64 bh = store->newSettingId();
    SettingVersion v;
    v.bh = bh;
    v.ztbh = ztbh;
    // The security counts from 0: 0 stores 10001, 1 stores 10002.
    v.zqnm = 10001 + security;
    v.sfzt = 1;
    v.ztms = 1;
    v.maker = maker;
    v.sjc = QDateTime(QDate(2024, 5, 6), QTime(10, 0));
    // Kind 0 is stored as committed only, 1 as pending only, 2 and 3 as both. The kind is set
    // after the committed write, so that row keeps the default.
    if (pendingKind != 1)
        store->putCommitted(v);
    if (pendingKind != 0) {
        v.kind = pendingKind;
        store->putPending(v);
    }
    store->commit();
    return bh;
}

void Env::clearBook(int ztbh)
{
    using namespace divrin::server;
    auto store = SqliteStoreFactory(databasePath()).open();
    store->begin(true);
    std::vector<qint64> keys;
    // The keys are gathered first, so nothing is removed while the listing runs. Each key is then
    // removed as pending and as committed, since addSetting may have stored either or both.
    store->listSettings(ListScope{{ztbh}, 0}, [&](const SettingRow &row) { keys.push_back(row.v.bh); });
    for (qint64 bh : keys) {
        store->removePending(bh);
        store->removeCommitted(bh);
    }
    store->commit();
}

QList<qint64> listedKeys(const TShowDivrinForm &screen)
{
    QList<qint64> keys;
    const data::DataSet *ds = screen.AccountListDataSet;
    if (!ds->active())
        return keys;
    const int field = ds->fieldByName(QStringLiteral("l_bh")).index();
    for (int rec = 1; rec <= ds->recordCount(); ++rec)
        keys << ds->valueAt(rec, field).toInt64();
    return keys;
}

std::optional<QString> attributeOf(const QString &xml, const QString &name)
{
    QXmlStreamReader reader(xml);
    // Skips whatever precedes the root element. Text without an element ends the loop too and
    // gives no value, while a present but empty attribute gives an empty string.
    while (!reader.atEnd() && !reader.isStartElement())
        reader.readNext();
    if (!reader.attributes().hasAttribute(name))
        return std::nullopt;
    return reader.attributes().value(name).toString();
}

void clickRecord(TShowDivrinForm &screen, qint64 bh, Qt::KeyboardModifiers mods)
{
    const int recNo = int(listedKeys(screen).indexOf(bh)) + 1;
    QVERIFY2(recNo > 0, qPrintable(QString::number(bh)));
    ui::TDBGridEh *grid = screen.ListFrame->DBGridEh1;
    // Scrolled to before its place is asked for. The model's rows count from 0, while cellPlace
    // takes the record number: record 1 is row 0.
    grid->scrollTo(grid->gridModel()->index(recNo - 1, 0));
    const int column = screen.ListFrame->FindColumn(QStringLiteral("vc_zqdm"), false)->index();
    const ui::GridPlace place = grid->cellPlace(column, recNo);
    QVERIFY(place.widget);
    QTest::mouseClick(place.widget, Qt::LeftButton, mods, place.rect.center());
}

void updateActions()
{
    ui::runActionUpdates();
}

} // namespace screentest
