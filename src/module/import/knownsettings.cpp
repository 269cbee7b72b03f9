/*
 * Keeps the settings seen so far and finds the earliest one a new row conflicts with. append
 * writes each entry to five parallel lists and, when its kind can conflict, updates the first
 * positions held in a hash under book and security. duplicateMessage takes the smallest position
 * that applies to the row's kind and words the message after the kind that position belongs to.
 */
#include "import/knownsettings.h"

#include <limits>

#include <QHash>
#include <QStringList>

#include "import/importrow.h"

namespace zkimport {

namespace {

enum class Kind { None, NoReinvest, Daily, OnDates, Other };

// "1" with "2" is OnDates, but "1" with an empty or unknown mode is Other. For "0" the mode is not
// looked at.
Kind kindOf(const QString &sfzt, const QString &ztms)
{
    if (sfzt == QLatin1String("0"))
        return Kind::NoReinvest;
    if (sfzt == QLatin1String("1")) {
        if (ztms == QLatin1String("1"))
            return Kind::Daily;
        if (ztms == QLatin1String("2"))
            return Kind::OnDates;
    }
    return Kind::Other;
}

struct Key
{
    QString ztbh;
    QString zqnm;
    bool operator==(const Key &) const = default;
};

// Hashes just the fields operator== compares, so equal keys get equal hashes.
size_t qHash(const Key &key, size_t seed = 0)
{
    return qHashMulti(seed, key.ztbh, key.zqnm);
}

// Stands for no entry. As the largest int it loses std::min to any real position, so no separate
// test is needed.
constexpr int kNone = std::numeric_limits<int>::max();

// Per book and security: the first entry of each kind that can conflict, and of the entries
// on given dates the first for each date.
struct KeyState
{
    int firstNoReinvest = kNone;
    int firstDaily = kNone;
    int firstOnDates = kNone;
    QHash<QString, int> firstOnDate;
};

} // namespace

struct KnownSettings::Private
{
    QStringList ztbh, zqnm, sfzt, ztms, ztrq;
    QHash<Key, KeyState> index;
};

KnownSettings::KnownSettings() : d(std::make_unique<Private>()) {}
// Defined here because unique_ptr needs the complete Private to delete it.
KnownSettings::~KnownSettings() = default;

void KnownSettings::append(const Entry &entry)
{
    // Taken before the lists grow, so it is the entry's index in all five.
    const int at = int(d->ztbh.size());
    d->ztbh.append(entry.ztbh);
    d->zqnm.append(entry.zqnm);
    d->sfzt.append(entry.sfzt);
    d->ztms.append(entry.ztms);
    d->ztrq.append(entry.ztrq);

    const Kind kind = kindOf(entry.sfzt, entry.ztms);
    // The entry stays visible to count() and entry(), but no row is matched against it.
    if (kind == Kind::Other)
        return;
    KeyState &state = d->index[Key{entry.ztbh, entry.zqnm}];
    switch (kind) {
    case Kind::NoReinvest: state.firstNoReinvest = std::min(state.firstNoReinvest, at); break;
    case Kind::Daily: state.firstDaily = std::min(state.firstDaily, at); break;
    case Kind::OnDates:
        state.firstOnDates = std::min(state.firstOnDates, at);
        state.firstOnDate.insert(entry.ztrq, std::min(state.firstOnDate.value(entry.ztrq, kNone), at));
        break;
    default: break;
    }
}

void KnownSettings::appendRow(const ImportRow &row)
{
    append(Entry{row.ztbh, row.zqnm, row.sfzt, row.ztms, row.ztrq});
}

int KnownSettings::count() const
{
    return int(d->ztbh.size());
}

KnownSettings::Entry KnownSettings::entry(int index) const
{
    return Entry{d->ztbh.at(index), d->zqnm.at(index), d->sfzt.at(index), d->ztms.at(index), d->ztrq.at(index)};
}

void KnownSettings::reserve(int entries)
{
    for (QStringList *list : {&d->ztbh, &d->zqnm, &d->sfzt, &d->ztms, &d->ztrq})
        list->reserve(entries);
    d->index.reserve(entries);
}

void KnownSettings::clear()
{
    d = std::make_unique<Private>();
}

QString KnownSettings::duplicateMessage(const ImportRow &row, int rowNumber) const
{
    const auto found = d->index.constFind(Key{row.ztbh, row.zqnm});
    if (found == d->index.constEnd())
        return {};
    const KeyState &state = *found;
    const Kind rowKind = kindOf(row.sfzt, row.ztms);

    // Entries on given dates conflict with a row without reinvestment or a daily one, and with
    // a row on given dates only on its own date.
    int onDates = kNone;
    // With 20240105 at position 0 and a daily entry at 1, a row for 20240105 gets 0 and the date
    // message; a row for 20240106 finds no date, gets 1 and the daily message.
    if (rowKind == Kind::OnDates)
        onDates = state.firstOnDate.value(row.ztrq, kNone);
    else if (rowKind == Kind::NoReinvest || rowKind == Kind::Daily)
        onDates = state.firstOnDates;
    const int first = std::min({state.firstNoReinvest, state.firstDaily, onDates});
    if (first == kNone)
        return {};

    const QString head = QStringLiteral("第") + QString::number(rowNumber);
    const QString tail = row.ztbh + QStringLiteral("证券代码为") + row.zqdm;
    // A position belongs to one entry and so to one kind, which is why equality tells which kind
    // came first.
    if (first == state.firstNoReinvest)
        return head + QStringLiteral("行数据重复，已存在账套为") + tail + QStringLiteral(",不转投的设置");
    if (first == state.firstDaily)
        return head + QStringLiteral("行数据重复，已存在账套为") + tail + QStringLiteral(",按日转投的设置");
    if (rowKind == Kind::OnDates)
        return head + QStringLiteral("行数据重复，已存账套为") + tail + QStringLiteral(",按日期") + row.ztrq
               + QStringLiteral("转投的设置");
    return head + QStringLiteral("行数据重复，已存在账套为") + tail + QStringLiteral("按日期转投的设置");
}

} // namespace zkimport
