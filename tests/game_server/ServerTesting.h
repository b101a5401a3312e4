#pragma once
// The server client in a sandbox: its own folders, levels and a vehicle made in code, and two
// kinds of peer on loopback: a recording HTTP server that answers what a test tells it, and
// the real skarvel-server program.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "game/core/GameManager.h"
#include "game/core/Level.h"
#include "game/server/ServerManager.h"

namespace skarvel::testing {

using Json = nlohmann::ordered_json;

struct TestCar : Component {
    std::string identifier;
    int32_t price = 0;
    int32_t earlyAccessPrice = 0;
    int32_t priceGems = 0;
    template <class V> void Fields(V& v) {
        v("identifier", identifier);
        v("price", price);
        v("earlyAccessPrice", earlyAccessPrice);
        v("priceGems", priceGems);
    }
};

// One request as the peer saw it.
struct Seen {
    std::string method, target, body;
    std::vector<std::pair<std::string, std::string>> headers;  // in arrival order, names as sent
    std::string header(const std::string& name) const;
    Json json() const { return Json::parse(body, nullptr, false); }
};

struct Answer {
    int status = 200;
    std::string body = "{}";
    std::string contentType = "application/json";
};

// Answers every request with handler(request) (200 "{}" by default) and keeps what it saw.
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

// skarvel-server on an ephemeral loopback port with SQLite in a folder of its own.
class RealServer {
public:
    explicit RealServer(const std::string& dir, const Json& config = DefaultConfig());
    ~RealServer();
    static Json DefaultConfig();
    static bool Available();
    int port() const { return port_; }
    std::string base() const;
    void Stop();

private:
    int pid_ = -1;
    int port_ = 0;
};

class ServerClientTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    std::vector<Level*> levels;
    Object* freeCar = nullptr;

    void SetUp() override;
    void TearDown() override;

    // As after the app was closed and opened again with the data folder `data` (empty: the
    // test's own); the server client points at `endpoint`.
    void Restart(const std::string& endpoint, const std::string& data = "");
    ServerManager* CreateClient();
    // Runs frames until pred holds (false after a few seconds of real time).
    static bool RunUntil(const std::function<bool()>& pred, double seconds = 8.0);
    // Runs frames until no request is in flight.
    static bool Settle(double seconds = 8.0);
    std::string dataFile() const;
    Level* level(const std::string& id);
};

// A closed loopback port: every request fails at the network level at once.
std::string DeadEndpoint();

}  // namespace skarvel::testing
