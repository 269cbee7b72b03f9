#pragma once

// What a TCP socket has received since it was opened, by the kernel's count (TLS records and
// all), or -1 when the kernel does not tell. Private to the HTTP transport.

#include <cstdint>

namespace zkfa {

std::int64_t tcpBytesReceived(int socket);

} // namespace zkfa
