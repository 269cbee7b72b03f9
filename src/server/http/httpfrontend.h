#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace divrin::server {

class Server;

struct HttpOptions
{
    std::int64_t maxBodyBytes = 64 * 1024 * 1024;
    int threads = 0;                  // request workers; 0: one per core, at least 4
    bool logRequests = true;          // the access log, one line a request
    bool logJson = false;             // the access log as one JSON object a line
    std::string accessLogPath;        // the access log's file; empty: standard error

    // GET /metrics answers loopback and these addresses or networks ("10.0.0.5", "10.1.0.0/16").
    std::vector<std::string> metricsAllowFrom;
    // GET /health answers 503 when the store has not answered within this time.
    int healthTimeoutMs = 2000;

    // What a client may hold. Beyond a limit a new connection is closed at once. Connections
    // that have not shown a session or logged in yet are bounded more tightly: per address, and
    // in total, where the oldest idle one gives way to a new one.
    int maxConnections = 4096;
    int maxConnectionsPerAddress = 256;
    int maxAnonymousConnections = 1024;
    int maxAnonymousConnectionsPerAddress = 64;
    int headerTimeoutSeconds = 10;    // a new connection's request header must be complete by then
    int idleTimeoutSeconds = 30;      // silence on a connection, and between requests on a kept one
    int writeTimeoutSeconds = 30;     // an answer of which the client reads nothing this long
    // Per connection, from its opening: bounds a request's header (its lines and request line,
    // about 13.5 KiB of 14), and is what a kept-alive idle connection costs, as the library
    // zeroes the whole of it after every request.
    std::size_t connectionMemoryBytes = 14 * 1024;

    // A body must bring at least bodyMinBytesPerSecond in every window of bodyRateSeconds (or
    // the rest of it, when that is less); a trickled one is cut.
    std::int64_t bodyMinBytesPerSecond = 16 * 1024;
    int bodyRateSeconds = 5;

    // Answers are held in memory up to replyBytesInMemory each and replyMemoryBytes in total;
    // larger ones, and any beyond the total, are sent from an unlinked temporary file.
    std::size_t replyMemoryBytes = 64 * 1024 * 1024;
    std::size_t replyBytesInMemory = 256 * 1024;

    // Requests with a body above largeRequestBytes hold one of largeRequests slots from their
    // header to their answer; one that finds none waits up to largeWaitSeconds, then gets 503.
    std::int64_t largeRequestBytes = 1024 * 1024;
    int largeRequests = 2;
    int largeWaitSeconds = 30;

    // Both set (PEM texts): the front end speaks HTTPS only, with the GnuTLS priorities given.
    std::string tlsCertificatePem;
    std::string tlsKeyPem;
    std::string tlsPriorities = kDefaultTlsPriorities;

    // TLS 1.2 and 1.3 only, and only AEAD ciphers with forward-secret key exchange.
    static constexpr const char *kDefaultTlsPriorities =
        "SECURE128:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:-CIPHER-ALL:+AES-128-GCM:+AES-256-GCM:+CHACHA20-POLY1305:"
        "+AES-128-CCM:+AES-256-CCM:-MAC-ALL:+AEAD:-KX-ALL:+ECDHE-ECDSA:+ECDHE-RSA:+DHE-RSA";
};

// The wire of the application server: POST /login, POST /call/<Method>, POST /logout,
// GET /health and GET /metrics, on an event-driven HTTP library (libmicrohttpd with epoll): a few event threads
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
    // Serves until stop() has ended; returns false when the server could not run.
    bool serve();
    // Stops accepting, answers 503 to requests that have not started and waits for the answers
    // of those under way.
    void stop();
    bool isRunning() const;
    // Opens the access log's file again (after a log rotation); false with *error when it cannot.
    bool reopenAccessLog(std::string *error);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace divrin::server
