#pragma once

#include <string>

namespace divrin::server {

// An answer held in an unlinked temporary file (in $TMPDIR, else /tmp) instead of memory, for a
// client that takes its time to read it: the descriptor, or -1 when the file could not be made
// or written. The caller owns the descriptor; the file is gone once it is closed.
int spoolReply(const std::string &reply);

} // namespace divrin::server
