/*
 * Turns one batch command into a run of business calls, one a record. The set that eligible gets
 * from the frame's callback is an array, its count at 0 and the node IDs from 1. confirmAndSend
 * fetches that set, puts a single question to the operator and passes the set on to send with a
 * parameter document. send reuses this one document for the whole loop, so what the caller put in
 * it goes with every call, while "bh" and "bbh" are set afresh for each record. A failure or a
 * cancel ends the loop but takes back nothing already sent.
 */
#include "listscreen/batchrun.h"

#include <memory>

#include "data/ansicodepage.h"
#include "data/dataset.h"
#include "data/recordset.h"
#include "listframe/Base_ListFrame.h"
#include "listscreen/batchcommand.h"
#include "zkfa/adodata.h"
#include "zkfa/bussinessmethod.h"
#include "zkfa/waitform.h"
#include "zkfa/xmloperator.h"
#include "zklib/msgbox.h"
#include "zklib/variantlist.h"

namespace {

// Batches up to this many records run without the wait window.
constexpr int kQuietBatch = 5;

// What a batch did, finished, stopped by a failure or cancelled.
QString batchSummary(const QString &caption, int done, int total, bool cancelled, const QString &failure)
{
    // Cancelled is tested first; after it, only a full count reads as completed, so a failure at
    // any record gives 未全部完成.
    const QString outcome = cancelled ? QStringLiteral("已取消") : done == total ? QStringLiteral("已完成")
                                                                               : QStringLiteral("未全部完成");
    // With caption 批量删除, 5 records and a failure at the fourth, done is 3 and the text reads
    // 批量删除未全部完成：完成 3 条，未完成 2 条。
    QString text = QStringLiteral("%1%2：完成 %3 条，未完成 %4 条。").arg(caption, outcome).arg(done).arg(total - done);
    if (!failure.isEmpty())
        text += QStringLiteral("\n失败原因：") + failure;
    return text;
}

} // namespace

data::Variant BatchRun::eligible(const BatchCommand &command) const
{
    data::Variant set;
    if (m_frame.MultiSelectAction())
        m_frame.MultiSelectAction()(&m_frame, set, command.word);
    // A reply that is no array becomes Null as well, so a caller that has tested for Null may read
    // element 0 as the count.
    return set.isNullOrEmpty() || !set.isArray() ? data::Variant::null() : set;
}

bool BatchRun::single() const
{
    return !m_frame.MultiSelect() || m_frame.Selected().Count() == 1;
}

bool BatchRun::confirmAndSend(const BatchCommand &command, bool verifyOn)
{
    const data::Variant set = eligible(command);
    if (set.isNullOrEmpty())
        return false;
    const int n = set.at(0).toInt();
    // single goes by the ticked records, n by the eligible ones: with three ticked and one
    // eligible this is still a batch, and its question names 1 record.
    const bool one = single();
    const QString text = one ? command.singleText : "当前选择的记录有" + QString::number(n) + command.batchText;
    // The second button, Cancel, is the default, so a stray Enter sends nothing.
    if (zkMsgBox(m_owner, text, one ? command.singleCaption : command.batchCaption,
                 zk::MbOkCancel | zk::MbIconQuestion | zk::MbDefButton2)
        != zk::IdOk)
        return false;

    TXMLOperator doc("<Params/>");
    if (command.sendVerify)
        doc.SetElement("", "Verify", verifyOn ? "1" : "0");
    return send(command, set, doc, !one);
}

bool BatchRun::send(const BatchCommand &command, const data::Variant &eligible, TXMLOperator &doc, bool report)
{
    // The set must not be Null here: its count is read without a test.
    const int n = eligible.at(0).toInt();
    // The rows shown, on a copy positioned by the key, so that the grid does not move.
    std::shared_ptr<data::Recordset> shown;
    TpsADOData lookup;
    int bbhField = -1;
    if (command.sendBbh && m_frame.DataSet() && m_frame.DataSet()->recordset()) {
        shown = m_frame.DataSet()->recordset()->clone();
        lookup.SetIndexFields(m_frame.LookField());
        lookup.SetRecordset(shown);
        // Stays -1 when the recordset has no such field; every "bbh" is then sent empty.
        bbhField = shown->fieldIndex("L_BBH");
    }
    // A few calls pass before the window could be read; more show their progress and may stop.
    const bool progress = n > kQuietBatch;
    if (progress) {
        ShowWaitForm(command.batchCaption + "进行中，请稍候...");
        zkfa::waitFormOfferCancel();
    }
    int done = 0;
    bool cancelled = false;
    bool failed = false;
    QString failure;
    for (int i = 1; i <= n; ++i) {
        // Asked between calls, so a call under way is finished and counted before the run stops.
        if (progress && zkfa::waitFormCancelled()) {
            cancelled = true;
            break;
        }
        doc.SetElement("", "bh", eligible.at(i));
        if (command.sendBbh) {
            const bool found = bbhField >= 0 && lookup.Locate(eligible.at(i));
            // Written even when the row is not found: otherwise the document would still carry the
            // number of the record before.
            doc.SetElement("", "bbh", found ? shown->value(bbhField) : data::Variant(QString()));
        }
        data::Variant reply;
        QString error;
        const int rc = command.narrow
                           ? BussinessMethod(command.method, data::AnsiCodePage::fromUnicode(doc.XML()), reply, error)
                           : BussinessMethod(command.method, doc.XML(), reply, error);
        if (rc < 0) {
            failed = true;
            failure = error;
            break;
        }
        ++done;
        if (progress)
            zkfa::waitFormProgress(i, n);
    }
    // The wait window goes before any message box opens.
    if (progress)
        CloseWaitForm();
    if (failed && !failure.isEmpty())
        zkMsgBox(m_owner, failure, command.errorCaption, zk::MbIconWarning);
    if (report)
        zkMsgBox(m_owner, batchSummary(command.batchCaption, done, n, cancelled, failure), command.batchCaption,
                 zk::MbIconInformation);
    // True after a partial run too, since the records sent before the stop are changed.
    return done > 0;
}
