// Record commands: the editor for add, edit, view and single verify; the eligibility rule;
// the batch delete, undo and verify; and the enabling of the tool bar's commands.
#include "listscreen/zkShowDivrinForm.h"

#include <optional>
#include <vector>

#include "contract/codes.h"
#include "data/ansicodepage.h"
#include "editor/zkDivrinSet.h"
#include "zkfa/adodata.h"
#include "zkfa/bussinessmethod.h"
#include "zkfa/combobook.h"
#include "zkfa/session.h"
#include "zkfa/waitform.h"
#include "zkfa/xmloperator.h"
#include "zklib/msgbox.h"
#include "zklib/variantlist.h"

namespace {

enum class Command { None, Edit, Undo, Delete, Verify };

// Batches up to this many records run without the wait window.
constexpr int kQuietBatch = 5;

// What a batch did, finished, stopped by a failure or cancelled.
QString batchSummary(const QString &caption, int done, int total, bool cancelled, const QString &failure)
{
    const QString outcome = cancelled ? QStringLiteral("已取消") : done == total ? QStringLiteral("已完成")
                                                                               : QStringLiteral("未全部完成");
    QString text = QStringLiteral("%1%2：完成 %3 条，未完成 %4 条。").arg(caption, outcome).arg(done).arg(total - done);
    if (!failure.isEmpty())
        text += QStringLiteral("\n失败原因：") + failure;
    return text;
}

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

bool TShowDivrinForm::AddSetting(data::Variant &)
{
    return ShowEditorAdd();
}

bool TShowDivrinForm::EditSetting(const data::Variant &NodeID)
{
    return ShowEditorEdit(NodeID, false);
}

bool TShowDivrinForm::ViewSetting(const data::Variant &NodeID)
{
    return ShowEditorEdit(NodeID, true);
}

void TShowDivrinForm::CollectEligible(QObject *, data::Variant &ASelects, const QString &act)
{
    ASelects = data::Variant::null();
    const Command command = commandOf(act);
    const bool reviewOn = ListFrame->VerifyEnabled();
    if (command == Command::None || (!reviewOn && (command == Command::Undo || command == Command::Verify)))
        return;
    const data::DataSet *ds = ListFrame->DataSet();
    if (!ds || !ds->active() || ds->isEmpty())
        return;
    const bool multi = ListFrame->MultiSelect();
    const TVariantList &selected = ListFrame->Selected();
    if (multi && selected.Count() == 0)
        return;
    const QString currentUser = QString::number(CurrentUserID());
    GrantCache grants(*cbbZtbh);

    if (!multi) {
        DataSetFacts facts(*ds, grants);
        if (isEligible(command, reviewOn, facts, currentUser))
            ASelects = data::Variant::array({data::Variant(1), ListFrame->GetNodeID()});
        return;
    }

    // A copy positioned by the key index, so that the grid's current record does not move.
    std::shared_ptr<data::Recordset> copy = ds->recordset()->clone();
    TpsADOData lookup;
    lookup.SetIndexFields(ListFrame->LookField());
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
    if (eligible > 0) {
        elements[0] = data::Variant(eligible);
        ASelects = data::Variant::array(std::move(elements));
    }
}

bool TShowDivrinForm::RunBatch(const QString &word, const QString &singleText, const QString &singleCaption,
                               const QString &batchText, const QString &batchCaption, const QString &method,
                               bool narrow, bool sendVerify, const QString &errorCaption)
{
    bool result = false;
    if (!ListFrame->MultiSelectAction())
        return result;
    data::Variant eligible;
    ListFrame->MultiSelectAction()(ListFrame, eligible, word);
    if (eligible.isNullOrEmpty() || !eligible.isArray())
        return result;
    const int n = eligible.at(0).toInt();
    const bool single = !ListFrame->MultiSelect() || ListFrame->Selected().Count() == 1;
    const QString text = single ? singleText : "当前选择的记录有" + QString::number(n) + batchText;
    if (zkMsgBox(this, text, single ? singleCaption : batchCaption,
                 zk::MbOkCancel | zk::MbIconQuestion | zk::MbDefButton2)
        != zk::IdOk)
        return result;

    TXMLOperator doc("<Params/>");
    if (sendVerify)
        doc.SetElement("", "Verify", FVerifyOn ? "1" : "0");
    return SendBatch(eligible, doc, method, narrow, errorCaption, batchCaption, method == u"Divrin_Verify", !single);
}

bool TShowDivrinForm::SendBatch(const data::Variant &eligible, TXMLOperator &doc, const QString &method, bool narrow,
                                const QString &errorCaption, const QString &batchCaption, bool sendBbh,
                                bool report)
{
    const int n = eligible.at(0).toInt();
    // The rows shown, on a copy positioned by the key, so that the grid does not move.
    std::shared_ptr<data::Recordset> shown;
    TpsADOData lookup;
    int bbhField = -1;
    if (sendBbh && ListFrame->DataSet() && ListFrame->DataSet()->recordset()) {
        shown = ListFrame->DataSet()->recordset()->clone();
        lookup.SetIndexFields(ListFrame->LookField());
        lookup.SetRecordset(shown);
        bbhField = shown->fieldIndex("L_BBH");
    }
    // A few calls pass before the window could be read; more show their progress and may stop.
    const bool progress = n > kQuietBatch;
    if (progress) {
        ShowWaitForm(batchCaption + "进行中，请稍候...");
        zkfa::waitFormOfferCancel();
    }
    int done = 0;
    bool cancelled = false;
    bool failed = false;
    QString failure;
    for (int i = 1; i <= n; ++i) {
        if (progress && zkfa::waitFormCancelled()) {
            cancelled = true;
            break;
        }
        doc.SetElement("", "bh", eligible.at(i));
        if (sendBbh) {
            const bool found = bbhField >= 0 && lookup.Locate(eligible.at(i));
            doc.SetElement("", "bbh", found ? shown->value(bbhField) : data::Variant(QString()));
        }
        data::Variant reply;
        QString error;
        const int rc = narrow ? BussinessMethod(method, data::AnsiCodePage::fromUnicode(doc.XML()), reply, error)
                              : BussinessMethod(method, doc.XML(), reply, error);
        if (rc < 0) {
            failed = true;
            failure = error;
            break;
        }
        ++done;
        if (progress)
            zkfa::waitFormProgress(i, n);
    }
    if (progress)
        CloseWaitForm();
    if (failed && !failure.isEmpty())
        zkMsgBox(this, failure, errorCaption, zk::MbIconWarning);
    if (report)
        zkMsgBox(this, batchSummary(batchCaption, done, n, cancelled, failure), batchCaption, zk::MbIconInformation);
    return done > 0;
}

bool TShowDivrinForm::DeleteSettings(const data::Variant &)
{
    return RunBatch("delete", "请确认是否删除当前所选的记录？", "确认删除", "条可删除，请确认是否批量删除？",
                    "批量删除", "Divrin_Del", true, true, "删除数据");
}

bool TShowDivrinForm::UndoSettings(const data::Variant &)
{
    return RunBatch("undo", "请确认是否撤销修改当前所选的记录？", "撤销修改", "条可撤销修改，请确认是否批量撤销？",
                    "批量撤销", "Divrin_Undo", false, false, "撤销修改");
}

bool TShowDivrinForm::VerifySettings(const data::Variant &NodeID)
{
    if (!ListFrame->MultiSelectAction())
        return false;
    const bool single = !ListFrame->MultiSelect() || ListFrame->Selected().Count() == 1;
    if (single) {
        data::Variant eligible;
        ListFrame->MultiSelectAction()(ListFrame, eligible, "verify");
        if (eligible.isNullOrEmpty())
            return false;
        return ShowEditorVerify(NodeID, [this](QWidget *owner, const QString &bh, const QString &shown) {
            return ReturnFromEditor(owner, bh, shown);
        });
    }
    return RunBatch("verify", {}, {}, "条可复核，请确认是否批量复核通过？", "批量复核", "Divrin_Verify", false,
                    false, "复核");
}

void TShowDivrinForm::ListFrameacAddUpdate(QObject *Sender)
{
    auto *action = qobject_cast<ui::TAction *>(Sender);
    if (!action)
        return;
    bool enabled = false;
    if (!cbbZtbh->Text().isEmpty())
        enabled = cbbZtbh->Value().contains(',') ? (FFormGrant & divrin::GrantMaintain)
                                               : (cbbZtbh->Grant() & divrin::GrantMaintain);
    action->SetEnabled(enabled);
}

void TShowDivrinForm::actImportUpdate(QObject *Sender)
{
    if (auto *action = qobject_cast<ui::TAction *>(Sender))
        action->SetEnabled(ListFrame->acAdd->Enabled());
}

void TShowDivrinForm::acEditUpdate(QObject *Sender)
{
    auto *action = qobject_cast<ui::TAction *>(Sender);
    if (!action)
        return;
    data::Variant eligible;
    CollectEligible(ListFrame, eligible, "edit");
    const bool one = !eligible.isNullOrEmpty() && eligible.at(0).toInt() == 1;
    action->SetEnabled(one && (!ListFrame->MultiSelect() || ListFrame->Selected().Count() == 1));
}

void TShowDivrinForm::acOpenUpdate(QObject *Sender)
{
    auto *action = qobject_cast<ui::TAction *>(Sender);
    if (!action)
        return;
    const data::DataSet *ds = ListFrame->DataSet();
    action->SetEnabled(ds && ds->active() && !ds->isEmpty()
                       && (!ListFrame->MultiSelect() || ListFrame->Selected().Count() == 1));
}

void TShowDivrinForm::acDelUpdate(QObject *Sender)
{
    if (auto *action = qobject_cast<ui::TAction *>(Sender)) {
        data::Variant eligible;
        CollectEligible(ListFrame, eligible, "delete");
        action->SetEnabled(!eligible.isNullOrEmpty());
    }
}

void TShowDivrinForm::acVerifyUpdate(QObject *Sender)
{
    if (auto *action = qobject_cast<ui::TAction *>(Sender)) {
        data::Variant eligible;
        CollectEligible(ListFrame, eligible, "verify");
        action->SetEnabled(!eligible.isNullOrEmpty());
    }
}

void TShowDivrinForm::acUndoUpdate(QObject *Sender)
{
    if (auto *action = qobject_cast<ui::TAction *>(Sender)) {
        data::Variant eligible;
        CollectEligible(ListFrame, eligible, "undo");
        action->SetEnabled(!eligible.isNullOrEmpty());
    }
}
