#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace divrin::server {

class Server;

struct HttpOptions
{
    std::int64_t maxBodyBytes = 64 * 1024 * 1024;
    int threads = 0;          // 0: one per core, at least 4
    bool logRequests = true;  // one line a request on standard error, no secrets
};

// The wire of the application server: POST /login, POST /call/<Method>, POST /logout.
// Every request ends with a reply, also when a handler throws.
class HttpFrontEnd
{
public:
    HttpFrontEnd(Server &server, HttpOptions options);
    ~HttpFrontEnd();
    HttpFrontEnd(const HttpFrontEnd &) = delete;
    HttpFrontEnd &operator=(const HttpFrontEnd &) = delete;

    // Binds the address; port 0 picks a free one. Gives the port, or -1 when binding failed.
    int bind(const std::string &host, int port);
    // Serves until stop(); returns false when the server could not run.
    bool serve();
    void stop();
    bool isRunning() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace divrin::server
