#pragma once
// The HTTP(S) front of skarvel-server: accepts connections, reads requests within limits,
// hands them to the API and writes the answers. Beast lives only in HttpServer.cpp.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "backend/api/Http.h"

namespace skarvel::backend::http {

struct HttpOptions {
    std::string host = "127.0.0.1";
    uint16_t port = 8080;  // 0: any free port (see HttpServer::port)
    int threads = 1;
    size_t maxBodyBytes = 256 * 1024;  // larger bodies get 413
    std::string tlsCert, tlsKey;       // PEM files; both empty: plain HTTP
    bool trustProxy = false;           // client address from X-Forwarded-For
    std::FILE* accessLog = nullptr;    // one line per request; nullptr: no log
    std::chrono::seconds idleTimeout{30};
    // Connections held at once, in total and per client address (0: no per-address cap). When a
    // cap is reached the oldest idle connection is closed to make room; when none is idle the
    // newcomer is answered 503. The per-address cap is off with trustProxy (every connection
    // then comes from the proxy).
    size_t maxConnections = 10000, maxConnectionsPerAddress = 256;
    std::chrono::milliseconds writeTimeout{15000};  // a write that makes no progress this long closes the connection
    bool trimMemory = true;  // give freed heap back to the system after a peak
};

class HttpServer {
public:
    using Handler = std::function<api::Response(const api::Request&)>;
    HttpServer(HttpOptions options, Handler handler);
    ~HttpServer();

    void start();  // binds and starts the worker threads; throws when it cannot listen
    uint16_t port() const;
    // Stops accepting, lets requests in progress finish (up to `grace`), closes idle connections.
    void stop(std::chrono::milliseconds grace = std::chrono::seconds(10));
    void wait();  // until stop() has finished

    size_t connections() const;  // connections currently counted against the caps

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace skarvel::backend::http
