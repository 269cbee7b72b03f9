#pragma once

// The flags and results of the host's message box: those of the Windows message box, which
// callers combine with |, e.g. MbOkCancel | MbIconQuestion | MbDefButton2.

namespace zk {

enum MsgBoxFlag : int {
    // Buttons (the low four bits)
    MbOk = 0x000,
    MbOkCancel = 0x001,
    MbAbortRetryIgnore = 0x002,
    MbYesNoCancel = 0x003,
    MbYesNo = 0x004,
    MbRetryCancel = 0x005,
    // Icon
    MbIconStop = 0x010,
    MbIconQuestion = 0x020,
    MbIconWarning = 0x030,
    MbIconInformation = 0x040,
    // Default button (none: the first)
    MbDefButton2 = 0x100,
    MbDefButton3 = 0x200,
};

// The button pressed.
enum MsgBoxResult : int {
    IdOk = 1,
    IdCancel = 2,
    IdAbort = 3,
    IdRetry = 4,
    IdIgnore = 5,
    IdYes = 6,
    IdNo = 7,
};

} // namespace zk
