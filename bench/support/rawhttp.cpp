/*
 * Sends a POST over a kept TCP socket and parses the reply by hand. A call opens the socket if
 * there is none, sends head and body together, then takes status line, headers and body from one
 * buffer that recv refills. Bytes beyond the current line or body stay there for the next read, so
 * reads must follow the order on the wire. A call that returns -1 leaves no socket and no buffered
 * bytes.
 */
#include "rawhttp.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bench {

namespace {

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

} // namespace

RawHttp::RawHttp(const std::string &host, int port)
    : address_(host), port_(port), host_(host + ':' + std::to_string(port))
{
}

RawHttp::~RawHttp()
{
    disconnect();
}

bool RawHttp::connect()
{
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(std::uint16_t(port_));
    int one = 1;
    // inet_pton takes a dotted IPv4 address only, so a name such as localhost fails here and post
    // returns -1.
    if (fd_ < 0 || ::inet_pton(AF_INET, address_.c_str(), &addr.sin_addr) != 1
        || ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0
        || ::connect(fd_, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
        disconnect();
        return false;
    }
    return true;
}

void RawHttp::disconnect()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    // Leftover bytes belong to the closed connection and would be read as the start of the next
    // reply.
    buffer_.clear();
}

bool RawHttp::readMore()
{
    char chunk[65536];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0)
        return false;
    buffer_.append(chunk, std::size_t(n));
    return true;
}

bool RawHttp::readLine(std::string *line)
{
    std::size_t end;
    while ((end = buffer_.find("\r\n")) == std::string::npos)
        if (!readMore())
            return false;
    line->assign(buffer_, 0, end);
    buffer_.erase(0, end + 2);
    return true;
}

bool RawHttp::readBody(std::size_t length, std::string *out)
{
    while (buffer_.size() < length)
        if (!readMore())
            return false;
    out->append(buffer_, 0, length);
    buffer_.erase(0, length);
    return true;
}

int RawHttp::post(const std::string &path, const std::string &headers, const std::string &body, std::string *reply)
{
    if (fd_ < 0 && !connect())
        return -1;
    // headers must be empty or end in CRLF, because Content-Length follows it directly.
    std::string request = "POST " + path + " HTTP/1.1\r\nHost: " + host_ + "\r\n" + headers
        + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    request += body;
    for (std::size_t sent = 0; sent < request.size();) {
        // send may take only part of the request; MSG_NOSIGNAL makes a closed peer an error return
        // instead of a SIGPIPE.
        const ssize_t n = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            disconnect();
            return -1;
        }
        sent += std::size_t(n);
    }

    std::string line;
    // "HTTP/1.1 200" is 12 characters long and its status code starts at offset 9.
    if (!readLine(&line) || line.size() < 12) {
        disconnect();
        return -1;
    }
    const int status = std::atoi(line.c_str() + 9);
    long long length = -1;
    bool chunked = false, close = false;
    while (readLine(&line) && !line.empty()) {
        const std::string header = lower(line);
        if (header.rfind("content-length:", 0) == 0)
            length = std::atoll(header.c_str() + 15);
        else if (header.rfind("transfer-encoding:", 0) == 0 && header.find("chunked") != std::string::npos)
            chunked = true;
        else if (header.rfind("connection:", 0) == 0 && header.find("close") != std::string::npos)
            close = true;
    }
    reply->clear();
    bool complete = false;
    if (!chunked) {
        // Without chunks the reply must state its length; one that is ended by closing the
        // connection counts as broken.
        complete = length >= 0 && readBody(std::size_t(length), reply);
    } else {
        for (;;) {
            if (!readLine(&line))
                break;
            // The size is hexadecimal, so "1a" is 26 bytes, and parsing stops at a chunk
            // extension.
            const std::size_t size = std::strtoull(line.c_str(), nullptr, 16);
            if (size == 0) {
                complete = readLine(&line);   // the empty line after the last chunk
                break;
            }
            // The second read takes the CRLF that follows the chunk's data, so the next line is a
            // size again.
            if (!readBody(size, reply) || !readLine(&line))
                break;
        }
    }
    if (!complete || close)
        disconnect();
    return complete ? status : -1;
}

std::string attributeOf(const std::string &text, const char *name)
{
    const std::string key = std::string(name) + "=\"";
    const auto at = text.find(key);
    if (at == std::string::npos)
        return {};
    const auto begin = at + key.size();
    // Without a closing quote, find gives npos, the count becomes huge and substr takes the rest
    // of the text.
    return text.substr(begin, text.find('"', begin) - begin);
}

} // namespace bench
