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

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace skarvel::backend::http
