#pragma once
// Fake HTTP peers on loopback for client tests: they answer what the test tells them and keep
// every request they saw (one connection per request, or HTTP/1.1 keep-alive).
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace skarvel::testkit {

// One request as the peer saw it.
struct Seen {
    std::string method, target, body;
    std::vector<std::pair<std::string, std::string>> headers;  // in arrival order, names as sent
    std::string header(const std::string& name) const;        // any case; empty when absent
    nlohmann::ordered_json json() const { return nlohmann::ordered_json::parse(body, nullptr, false); }
};

struct Answer {
    int status = 200;
    std::string body = "{}";
    std::string contentType = "application/json";
};

// Answers every request with handler(request) (200 "{}" by default) and keeps what it saw.
// One request per connection, served one at a time.
class RecordingServer {
public:
    RecordingServer();
    ~RecordingServer();
    int port() const { return port_; }
    std::string base() const;  // http://127.0.0.1:<port>/api/simple
    std::function<Answer(const Seen&)> handler;
    std::vector<Seen> seen();
    // The requests whose target ends with `suffix`.
    std::vector<Seen> seen(const std::string& suffix);

private:
    void Serve(int fd);
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Seen> seen_;
};

// A peer that keeps connections open between requests (HTTP/1.1 keep-alive), one thread per
// connection. drop(request, index on its connection) says to close the connection after reading
// a request instead of answering it; every request that arrived is kept.
class KeepAliveServer {
public:
    KeepAliveServer();
    ~KeepAliveServer();
    std::string url(const std::string& target) const;
    std::function<bool(const Seen&, int indexOnConnection)> drop;
    std::function<Answer(const Seen&)> handler;
    std::string extraHeaders;  // on every answer: whole lines, each ending in "\r\n"
    std::vector<Seen> seen();
    int connections() const { return connections_; }

private:
    void Serve(int fd);
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::thread> workers_;
    std::vector<Seen> seen_;
};

}  // namespace skarvel::testkit
