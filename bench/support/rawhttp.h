#pragma once

// The smallest HTTP/1.1 client that can talk to the application server: one keep-alive socket
// on loopback (opened again when the server closes it), each request in one write, a reply read
// by its Content-Length or its chunks. It is the baseline of the transport's figures.

#include <string>

namespace bench {

class RawHttp
{
public:
    RawHttp(const std::string &host, int port);
    ~RawHttp();
    RawHttp(const RawHttp &) = delete;
    RawHttp &operator=(const RawHttp &) = delete;

    // POST path with the body; gives the HTTP status (-1 on a broken connection) and the body.
    int post(const std::string &path, const std::string &headers, const std::string &body, std::string *reply);

private:
    bool connect();
    void disconnect();
    bool readMore();
    bool readLine(std::string *line);
    bool readBody(std::size_t length, std::string *out);

    int fd_ = -1;
    std::string address_;
    int port_;
    std::string host_;        // the Host header
    std::string buffer_;      // received, not yet consumed
};

// The value of the first attribute `name` in a text ("" when there is none).
std::string attributeOf(const std::string &text, const char *name);

} // namespace bench
