// The eligibility rule of the record commands: which records of the current record or the
// ticked selection a command word may act on, by the book's rights, the pending change and its
// maker.
#include "listscreen/eligibility.h"

#include <optional>
#include <vector>

#include "contract/codes.h"
#include "data/dataset.h"
#include "data/recordset.h"
#include "listframe/Base_ListFrame.h"
#include "zkfa/adodata.h"
#include "zkfa/combobook.h"
#include "zkfa/session.h"
#include "zklib/variantlist.h"

namespace {

enum class Command { None, Edit, Undo, Delete, Verify };

Command commandOf(const QString &word)
{
    const QString lower = word.toLower();
    if (lower == QLatin1String("edit"))
        return Command::Edit;
    if (lower == QLatin1String("undo"))
        return Command::Undo;
    if (lower == QLatin1String("delete"))
        return Command::Delete;
    if (lower == QLatin1String("verify"))
        return Command::Verify;
    return Command::None;
}

// What the rules read of one record, asked for only as far as the command's rule needs it:
// every idle update runs the rule over the whole selection four times.
class RecordFacts
{
public:
    virtual ~RecordFacts() = default;
    virtual int grant() = 0;
    virtual bool hasStatus() const = 0;
    virtual int status() = 0;
    virtual bool hasMaker() const = 0;
    virtual QString maker() = 0;
};

bool isEligible(Command command, bool reviewOn, RecordFacts &r, const QString &currentUser)
{
    switch (command) {
    case Command::Edit:
        return (r.grant() & divrin::GrantMaintain)
               && (!reviewOn || (r.hasStatus() && r.status() != divrin::ChangeDeleted));
    case Command::Undo:
        // The status first: most records have no pending change.
        return reviewOn && r.hasStatus() && r.status() > divrin::ChangeNone
               && (r.grant() & divrin::GrantMaintain);
    case Command::Delete:
        return (r.grant() & divrin::GrantDelete)
               && (!reviewOn || (r.hasStatus() && r.status() == divrin::ChangeNone));
    case Command::Verify:
        return reviewOn && r.hasStatus() && r.status() > divrin::ChangeNone
               && (r.grant() & divrin::GrantVerify) && r.hasMaker() && r.maker() != currentUser;
    case Command::None:
        break;
    }
    return false;
}

// A Null field reads as 0, a value that is no integer as 0, as the data set's AsInteger would
// not be asked to do here.
int integerOf(const data::Variant &value)
{
    bool ok = false;
    const auto v = value.isNullOrEmpty() ? 0 : value.toInt64(&ok);
    return ok ? int(v) : 0;
}

QString textOf(const data::Variant &value)
{
    return value.isArray() ? QString() : value.toString();
}

// The book rights of one call, each book asked once: records of a list share few books, so a
// short list searched in order beats a hash.
class GrantCache
{
public:
    explicit GrantCache(const TzkComboBook &chooser) : m_chooser(chooser) {}
    int grantOf(const data::Variant &book)
    {
        bool ok = false;
        const qint64 code = book.isNullOrEmpty() ? 0 : book.toInt64(&ok);
        return ok ? grantOf(code) : 0;
    }
    int grantOf(qint64 code)
    {
        for (const auto &[known, grant] : m_grants)
            if (known == code)
                return grant;
        m_grants.emplace_back(code, m_chooser.GetBookGrant(QString::number(code)));
        return m_grants.back().second;
    }

private:
    const TzkComboBook &m_chooser;
    std::vector<std::pair<qint64, int>> m_grants;
};

// The current record of the data set (single select).
class DataSetFacts final : public RecordFacts
{
public:
    DataSetFacts(const data::DataSet &ds, GrantCache &grants)
        : m_grants(grants), m_book(ds.findField("L_ZTBH")), m_status(ds.findField("L_XGBZ")),
          m_maker(ds.findField("VC_MAKER"))
    {
    }
    int grant() override { return m_book ? m_grants.grantOf(m_book->value()) : 0; }
    bool hasStatus() const override { return bool(m_status); }
    int status() override { return m_status ? integerOf(m_status->value()) : 0; }
    bool hasMaker() const override { return bool(m_maker); }
    QString maker() override { return m_maker ? textOf(m_maker->value()) : QString(); }

private:
    GrantCache &m_grants;
    std::optional<data::Field> m_book, m_status, m_maker;
};

// The row a copy of the recordset stands on after a successful Locate (multi select); fields
// by position, -1 missing. Integer fields are read as they are stored; other types go the
// general way.
class CopyFacts final : public RecordFacts
{
public:
    CopyFacts(const data::Recordset &copy, GrantCache &grants, int book, int status, int maker)
        : m_copy(copy), m_grants(grants), m_book(book), m_status(status), m_maker(maker)
    {
    }
    int grant() override
    {
        if (m_book < 0)
            return 0;
        std::int64_t code = 0;
        return m_copy.integerValue(m_book, &code) ? m_grants.grantOf(qint64(code))
                                                  : m_grants.grantOf(m_copy.value(m_book));
    }
    bool hasStatus() const override { return m_status >= 0; }
    int status() override
    {
        std::int64_t v = 0;
        return m_copy.integerValue(m_status, &v) ? int(v) : integerOf(m_copy.value(m_status));
    }
    bool hasMaker() const override { return m_maker >= 0; }
    QString maker() override { return textOf(m_copy.value(m_maker)); }

private:
    const data::Recordset &m_copy;
    GrantCache &m_grants;
    int m_book, m_status, m_maker;
};

} // namespace

data::Variant eligibleSet(const TBaseListFrame &frame, const TzkComboBook &books, const QString &act)
{
    const Command command = commandOf(act);
    const bool reviewOn = frame.VerifyEnabled();
    if (command == Command::None || (!reviewOn && (command == Command::Undo || command == Command::Verify)))
        return data::Variant::null();
    const data::DataSet *ds = frame.DataSet();
    if (!ds || !ds->active() || ds->isEmpty())
        return data::Variant::null();
    const bool multi = frame.MultiSelect();
    const TVariantList &selected = frame.Selected();
    if (multi && selected.Count() == 0)
        return data::Variant::null();
    const QString currentUser = QString::number(CurrentUserID());
    GrantCache grants(books);

    if (!multi) {
        DataSetFacts facts(*ds, grants);
        return isEligible(command, reviewOn, facts, currentUser)
                   ? data::Variant::array({data::Variant(1), frame.GetNodeID()})
                   : data::Variant::null();
    }

    // A copy positioned by the key index, so that the grid's current record does not move.
    std::shared_ptr<data::Recordset> copy = ds->recordset()->clone();
    TpsADOData lookup;
    lookup.SetIndexFields(frame.LookField());
    lookup.SetRecordset(copy);
    const int bookField = copy->fieldIndex("L_ZTBH");
    const int statusField = ds->findField("L_XGBZ") ? copy->fieldIndex("L_XGBZ") : -1;
    const int makerField = ds->findField("VC_MAKER") ? copy->fieldIndex("VC_MAKER") : -1;

    CopyFacts facts(*copy, grants, bookField, statusField, makerField);
    const int count = selected.Count();
    std::vector<data::Variant> elements;
    int eligible = 0;
    selected.ForEach([&](const data::Variant &id) {
        if (!lookup.Locate(id) || !isEligible(command, reviewOn, facts, currentUser))
            return;
        if (elements.empty())
            elements.resize(std::size_t(count) + 1);
        elements[std::size_t(++eligible)] = id;
    });
    if (eligible == 0)
        return data::Variant::null();
    elements[0] = data::Variant(eligible);
    return data::Variant::array(std::move(elements));
}
