#include "zkfa/receivedbytes.h"

#include <cstddef>

// The kernel's tcp_info, with the byte counts that glibc's copy lacks.
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace zkfa {

std::int64_t tcpBytesReceived(int socket)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    if (socket < 0 || ::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0
        || length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return -1;
    return std::int64_t(info.tcpi_bytes_received);
}

} // namespace zkfa
