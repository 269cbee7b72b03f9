#pragma once

// The list screen's batch commands as a table: what each sends and says. A batch command calls
// its method once a record of its eligible set, behind one confirmation (BatchRun).

#include <QString>

struct BatchCommand
{
    QString word;            // the eligibility rule's word: "delete", "undo", "verify"
    QString method;          // the business method called once a record, with "bh"
    QString singleText;      // the confirmation of one record; empty: the command asks its own
    QString singleCaption;
    QString batchText;       // follows "当前选择的记录有n" in the confirmation of a batch
    QString batchCaption;    // the batch's confirmation, wait window and summary
    QString errorCaption;    // a failed call's message box
    bool narrow = false;     // the parameter text goes in the host's code page
    bool sendVerify = false; // every call carries Verify, the review switch
    bool sendBbh = false;    // every call names the pending change shown (a checker's command)
};

namespace batchcommands {

inline const BatchCommand kDelete{"delete", "Divrin_Del", "请确认是否删除当前所选的记录？", "确认删除",
                                  "条可删除，请确认是否批量删除？", "批量删除", "删除数据", true, true, false};
inline const BatchCommand kUndo{"undo", "Divrin_Undo", "请确认是否撤销修改当前所选的记录？", "撤销修改",
                                "条可撤销修改，请确认是否批量撤销？", "批量撤销", "撤销修改", false, false, false};
// One record is verified in the editor; only a batch is confirmed here.
inline const BatchCommand kVerify{"verify", "Divrin_Verify", {}, {}, "条可复核，请确认是否批量复核通过？",
                                  "批量复核", "复核", false, false, true};
// The reason window is the confirmation; the reason goes with every call as "thyy".
inline const BatchCommand kReturn{"verify", "Divrin_Return", {}, {}, {}, "批量退回", "退回", false, false, true};

} // namespace batchcommands
