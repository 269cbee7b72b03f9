#pragma once

// The run of a batch command over the list frame's eligible set: the confirmation, one call a
// record with progress and 取消 for more than a few records, and the summary of a batch.

#include "data/variant.h"

class QWidget;
class TBaseListFrame;
class TXMLOperator;
struct BatchCommand;

class BatchRun
{
public:
    // Message boxes and the wait window over owner; the records of frame.
    BatchRun(QWidget *owner, TBaseListFrame &frame) : m_owner(owner), m_frame(frame) {}

    // The command's eligible set through the frame's MultiSelectAction: Null when the frame has
    // none or no record may take the command.
    data::Variant eligible(const BatchCommand &command) const;
    // One record: single select, or a selection of one.
    bool single() const;

    // Asks once (the command's texts) and sends; with sendVerify each call carries Verify as
    // verifyOn says. False when nothing was changed.
    bool confirmAndSend(const BatchCommand &command, bool verifyOn);
    // One call of the command's method a record of the eligible set, with the attributes already
    // in doc and "bh"; stops at the first failure (its error shown under errorCaption) or when the
    // operator cancels in the wait window. With sendBbh each call also carries "bbh", the number
    // of the pending change in the row shown (the server approves only the change the reviewer
    // saw). With report, ends with what it did under batchCaption: records done, records not
    // done, the failure's text. True when at least one record was changed.
    bool send(const BatchCommand &command, const data::Variant &eligible, TXMLOperator &doc, bool report);

private:
    QWidget *m_owner;
    TBaseListFrame &m_frame;
};
