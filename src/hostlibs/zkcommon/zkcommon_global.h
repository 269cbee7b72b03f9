#pragma once

// The library exports its two procedures and the reader's C++ entry; everything else is hidden.
#define ZKCOMMON_EXPORT __attribute__((visibility("default")))
