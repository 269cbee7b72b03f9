#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace divrin::server {

class Server;

struct HttpOptions
{
    std::int64_t maxBodyBytes = 64 * 1024 * 1024;
    int threads = 0;                  // request workers; 0: one per core, at least 4
    bool logRequests = true;          // the access log, one line a request on standard error
    bool logJson = false;             // the access log as one JSON object a line

    // What a client may hold.
    int maxConnections = 4096;
    int maxConnectionsPerAddress = 256;
    int headerTimeoutSeconds = 10;    // a new connection's request header must be complete by then
    int idleTimeoutSeconds = 30;      // silence on a connection, and between requests on a kept one
    std::size_t connectionMemoryBytes = 64 * 1024;  // per connection; bounds a request's header

    // Requests with a body above largeRequestBytes hold one of largeRequests slots from their
    // header to their answer; one that finds none waits up to largeWaitSeconds, then gets 503.
    std::int64_t largeRequestBytes = 1024 * 1024;
    int largeRequests = 2;
    int largeWaitSeconds = 30;

    // Both set (PEM texts): the front end speaks HTTPS only.
    std::string tlsCertificatePem;
    std::string tlsKeyPem;
};

// The wire of the application server: POST /login, POST /call/<Method>, POST /logout and
// GET /health, on an event-driven HTTP library (libmicrohttpd with epoll): a few event threads
// move the bytes of every connection, and a pool of workers runs what touches the store, so
// that slow or idle clients hold no worker. Every request ends with a reply.
class HttpFrontEnd
{
public:
    HttpFrontEnd(Server &server, HttpOptions options);
    ~HttpFrontEnd();
    HttpFrontEnd(const HttpFrontEnd &) = delete;
    HttpFrontEnd &operator=(const HttpFrontEnd &) = delete;

    // Binds the address and starts accepting; port 0 picks a free one. Gives the port, or -1
    // when binding (or the TLS set-up) failed, with the reason on standard error.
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
