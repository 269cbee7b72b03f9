#pragma once

// The modeless wait window of the host, at global scope like the host library's routines.

#include <QString>

// Shows the wait window with the text, or retitles it when it is already shown.
void ShowWaitForm(const QString &text);
// Closes it; harmless when none is shown.
void CloseWaitForm();

namespace zkfa {

// Optional progress of long work, shown as a bar in the wait window (shown when needed).
// Cheap enough to call for every row: the window repaints at most every ~50 ms.
void waitFormProgress(qint64 done, qint64 total);
// A 取消 button in the wait window for work that may stop between steps (shown until the
// window closes). While it is offered the window is application-modal and the progress call
// lets input through, so the button can be pressed; the work asks waitFormCancelled() between
// its steps and stops after the step in flight.
void waitFormOfferCancel();
// A second line under the text for a stage of the work whose length is not known (a
// submission waiting for the server): the bar runs busy while it shows. Empty ends it and
// gives the bar its last progress back.
void waitFormStage(const QString &stage);
bool waitFormCancelled();
// For tests: whether the window is shown, its text and the bar's value and maximum.
bool waitFormVisible();
QString waitFormText();
int waitFormProgressValue();
int waitFormProgressMaximum();
QString waitFormStageText();
bool waitFormBusy();

} // namespace zkfa
