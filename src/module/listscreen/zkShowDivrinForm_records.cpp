// Record commands: the editor for add, edit, view and single verify; the eligibility rule;
// the batch delete, undo and verify; and the enabling of the tool bar's commands.
#include "listscreen/zkShowDivrinForm.h"

#include <vector>

#include <QHash>

#include "data/ansicodepage.h"
#include "editor/zkDivrinSet.h"
#include "host/zkLib.h"
#include "host/zkfaLib.h"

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

// What the rules read of one record; a missing status or maker field is told apart from 0/"".
struct RecordFacts
{
    int grant = 0;
    bool hasStatus = false;
    int status = 0;
    bool hasMaker = false;
    QString maker;
};

bool isEligible(Command command, bool reviewOn, const RecordFacts &r, const QString &currentUser)
{
    switch (command) {
    case Command::Edit:
        return (r.grant & 1) && (!reviewOn || (r.hasStatus && r.status != 3));
    case Command::Undo:
        return reviewOn && (r.grant & 1) && r.hasStatus && r.status > 0;
    case Command::Delete:
        return (r.grant & 2) && (!reviewOn || (r.hasStatus && r.status == 0));
    case Command::Verify:
        return reviewOn && (r.grant & 4) && r.hasStatus && r.status > 0 && r.hasMaker && r.maker != currentUser;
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

// The book rights of one call, each book asked once: records of a list share few books.
class GrantCache
{
public:
    explicit GrantCache(const TzkComboBook &chooser) : m_chooser(chooser) {}
    int grantOf(const data::Variant &book)
    {
        bool ok = false;
        const qint64 code = book.isNullOrEmpty() ? 0 : book.toInt64(&ok);
        if (!ok)
            return 0;
        if (code == m_lastCode)
            return m_lastGrant;
        auto it = m_grants.constFind(code);
        if (it == m_grants.constEnd())
            it = m_grants.insert(code, m_chooser.GetBookGrant(QString::number(code)));
        m_lastCode = code;
        m_lastGrant = *it;
        return m_lastGrant;
    }

private:
    const TzkComboBook &m_chooser;
    QHash<qint64, int> m_grants;
    qint64 m_lastCode = -1;
    int m_lastGrant = 0;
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
        RecordFacts facts;
        if (const auto book = ds->findField("L_ZTBH"))
            facts.grant = grants.grantOf(book->value());
        if (const auto status = ds->findField("L_XGBZ")) {
            facts.hasStatus = true;
            facts.status = integerOf(status->value());
        }
        if (const auto maker = ds->findField("VC_MAKER")) {
            facts.hasMaker = true;
            facts.maker = textOf(maker->value());
        }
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

    const int count = selected.Count();
    std::vector<data::Variant> elements;
    int eligible = 0;
    for (int i = 0; i < count; ++i) {
        const data::Variant id = selected.Get(i);
        if (!lookup.Locate(id))
            continue;
        RecordFacts facts;
        facts.grant = grants.grantOf(TpsADOData::GetFieldValue(*copy, bookField));
        facts.hasStatus = statusField >= 0;
        if (facts.hasStatus)
            facts.status = integerOf(TpsADOData::GetFieldValue(*copy, statusField));
        facts.hasMaker = makerField >= 0;
        if (facts.hasMaker)
            facts.maker = textOf(TpsADOData::GetFieldValue(*copy, makerField));
        if (!isEligible(command, reviewOn, facts, currentUser))
            continue;
        if (elements.empty())
            elements.resize(std::size_t(count) + 1);
        elements[std::size_t(++eligible)] = id;
    }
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
    if (zkMsgBox(this, text, single ? singleCaption : batchCaption, 289) != 1)
        return result;

    TXMLOperator doc("<Params/>");
    if (sendVerify)
        doc.SetElement("", "Verify", FVerifyOn ? "1" : "0");
    for (int i = 1; i <= n; ++i) {
        doc.SetElement("", "bh", eligible.at(i));
        data::Variant reply;
        QString error;
        const int rc = narrow ? BussinessMethod(method, data::AnsiCodePage::fromUnicode(doc.XML()), reply, error)
                              : BussinessMethod(method, doc.XML(), reply, error);
        if (rc < 0) {
            if (!error.isEmpty())
                zkMsgBox(this, error, errorCaption, 48);
            break;
        }
        result = true;
    }
    return result;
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
        return ShowEditorVerify(NodeID);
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
        enabled = cbbZtbh->Value().contains(',') ? (FFormGrant & 1) : (cbbZtbh->Grant() & 1);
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
