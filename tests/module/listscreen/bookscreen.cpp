/*
 * Fills book kBook with one record per entry of kinds, logs the user in and opens the screen on
 * it; the other methods click records, read the listed dataset or search the transport's recorded
 * calls. The store is filled before the login and the window, so the first load can list the new
 * records.
 */
#include "bookscreen.h"

#include <QCoreApplication>
#include <QTest>

#include "data/dataset.h"
#include "listframe/Base_ListFrame.h"
#include "listscreen/zkShowDivrinForm.h"
#include "zkfa/session.h"

namespace screentest {

BookScreen::BookScreen(const QList<int> &kinds, int user, const QString &review, const QString &maker)
{
    env.setReviewParam(review);
    env.clearBook(kBook);
    for (int i = 0; i < kinds.size(); ++i)
        keys << env.addSetting(kBook, i, kinds[i], maker);
    env.setBookGrant(3, kBook, 1);
    env.login(user);
    open();
}

void BookScreen::open()
{
    // Set before the window is made, because its constructor loads the list.
    zkfa::setCurrentAccountBook(QString::number(kBook));
    window = std::make_unique<ScreenWindow>();
    QCoreApplication::processEvents();
    env.transport().calls.clear();
}

void BookScreen::multiSelect(const QList<qint64> &chosen)
{
    s().N_MultiSelect->trigger();
    for (qint64 bh : chosen)
        clickRecord(s(), bh, bh == chosen.first() ? Qt::KeyboardModifiers() : Qt::ControlModifier);
    QCOMPARE(s().ListFrame->Selected().Count(), chosen.size());
}

int BookScreen::statusOf(qint64 bh) const
{
    const data::DataSet *ds = s().AccountListDataSet;
    // Records count from 1: index 2 gives record 3, and a missing key gives -1 + 1 = 0.
    const int rec = int(listedKeys(s()).indexOf(bh)) + 1;
    return rec > 0 ? ds->valueAt(rec, ds->fieldByName("l_xgbz").index()).toInt() : -1;
}

QStringList BookScreen::sent(const QString &method, const char *attribute)
{
    QStringList values;
    for (const Call &c : env.transport().callsOf(method))
        values << attributeOf(c.parameters, attribute).value_or("-");
    return values;
}

QList<qint64> BookScreen::sentKeys(const QString &method)
{
    QList<qint64> keys;
    for (const QString &bh : sent(method, "bh"))
        keys << (bh == u"-" ? -1 : bh.toLongLong());
    return keys;
}

} // namespace screentest
