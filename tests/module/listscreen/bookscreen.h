#pragma once

// The screen on book 4 holding only a test's own records: what the record-command and review
// tests share.

#include <memory>

#include <QList>
#include <QString>
#include <QStringList>

#include "screentestenv.h"

namespace screentest {

constexpr int kBook = 4;

struct BookScreen
{
    Env env;
    std::unique_ptr<ScreenWindow> window;
    QList<qint64> keys;

    // kinds: the pending change of each record (0 none, 1 added, 2 modified, 3 deleted), made by
    // maker; operator 3 may maintain book 4; the screen opened as user.
    BookScreen(const QList<int> &kinds, int user, const QString &review = "1", const QString &maker = "1");
    // Opens the screen (again) on book 4, its first events run (a login chooses the operator's
    // first book), and forgets the calls made so far.
    void open();
    TShowDivrinForm &s() const { return window->screen(); }

    // Multi-select mode with these records ticked, by clicks (Ctrl for all but the first).
    void multiSelect(const QList<qint64> &chosen);
    // The record's l_xgbz as listed, -1 when it is not listed.
    int statusOf(qint64 bh) const;
    // The attribute of every call of the method sent, "-" where it is missing.
    QStringList sent(const QString &method, const char *attribute);
    // The "bh" of every call of the method sent, -1 where it is missing.
    QList<qint64> sentKeys(const QString &method);
};

} // namespace screentest
