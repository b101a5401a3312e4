#pragma once
// A real skarvel-server (API + HTTP front) on an ephemeral loopback port, over SQLite.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "Support.h"
#include "backend/api/Service.h"
#include "backend/http/HttpServer.h"

namespace skarvel::backend::test {

using json = nlohmann::json;

struct Player {
    std::string profile, device;
};

inline std::string Uuid(int n, int kind = 4) {
    char b[40];
    std::snprintf(b, sizeof b, "%08x-0000-4000-8%03d-%012d", kind, kind % 1000, n);
    return b;
}

class ApiTest : public ::testing::Test {
protected:
    static json BaseConfig() {
        return json::parse(R"({
          "defaultCountry": "ZZ",
          "limits": {"ratePerSecond": 1000, "rateBurst": 1000, "profilesPerMinute": 0},
          "friendReward": {"onJoin": 5, "perScore": 1, "max": 50},
          "levels": [
            {"id": "l1", "world": "w1", "length": 1000},
            {"id": "l2", "world": "w1", "length": 2000},
            {"id": "l3", "world": "w2", "length": 1500, "price": {"jams": 5, "coins": 0}}
          ],
          "configuration": {"freeGift": 4},
          "verification": {"enabled": false},
          "gifts": [{"id": "welcome", "message": "Hello", "jams": 10}],
          "messages": [{"id": "m1", "title": "News", "messages": ["one", "two"]}],
          "updates": [{"id": "u1", "changelog": ["fixes"], "bonus": 0}]
        })");
    }

    void SetUp() override { Start(BaseConfig()); }
    void TearDown() override { Stop(); }

    void Start(const json& config, const std::string& kind = "sqlite", int threads = 4) {
        Stop();
        std::string why;
        auto db = FreshDatabase(kind, &why);
        if (!db) GTEST_SKIP() << why;
        service = std::make_unique<api::Service>(api::ParseConfig(config), std::move(db), testkit::ScratchPath(),
                                                 [this] { return now.load(); });
        http::HttpOptions opt;
        opt.port = 0;
        opt.threads = threads;
        opt.maxBodyBytes = service->config().maxBodyBytes;
        server = std::make_unique<http::HttpServer>(opt, [this](const api::Request& r) { return service->handle(r); });
        server->start();
        port = server->port();
    }
    void Stop() {
        if (server) server->stop(std::chrono::milliseconds(500));
        server.reset();
        service.reset();
    }

    Player NewPlayer() {
        ++counter;
        return {Uuid(counter, 1), Uuid(counter, 2)};
    }

    Reply Call(const Player& p, const std::string& method, const std::string& path, const std::string& body = "{}",
               std::map<std::string, std::string> headers = {}) {
        headers["KX-Profile-UUID"] = p.profile;
        headers["KX-Device-UUID"] = p.device;
        headers["KX-Version"] = "1.0";
        headers["KX-Platform"] = "Linux";
        return Http(port, method, "/api/simple" + path, method == "DELETE" ? "" : body, headers);
    }
    json Post(const Player& p, const std::string& path, const json& body, int expect = 200,
              std::map<std::string, std::string> headers = {}) {
        Reply r = Call(p, "POST", path, body.dump(), std::move(headers));
        EXPECT_EQ(r.status, expect) << path << ": " << r.body;
        return r.body.empty() ? json() : json::parse(r.body, nullptr, false);
    }

    static json EmptyState() { return {{"jams", 0}, {"coins", 0}, {"vehicles", json::object()}, {"scores", json::object()}}; }

    json StartPlayer(const Player& p, json body = json::object(), int expect = 200) {
        if (!body.contains("state")) body["state"] = EmptyState();
        return Post(p, "/start", body, expect);
    }

    json Ride(const Player& p, const std::string& level, int distance, double time, json extra = json::object(),
              int expect = 200) {
        json body = {{"uuid", Uuid(++counter, 3)}, {"world", level == "l3" ? "w2" : "w1"},
                     {"level", level},             {"vehicle", "car"},
                     {"upgrades", {1, 2, 1, 1}},   {"reason", "crash"},
                     {"progress", 0.5},            {"completed", false},
                     {"distance", distance},       {"time", time},
                     {"coins", 10},                {"timestamp", now.load()},
                     {"leaderboardScope", "global"}};
        for (auto& [k, v] : extra.items()) body[k] = v;
        return Post(p, "/ride", body, expect);
    }

    std::unique_ptr<api::Service> service;
    std::unique_ptr<http::HttpServer> server;
    int port = 0;
    int counter = 0;
    std::atomic<int64_t> now{1'700'000'000};
};

}  // namespace skarvel::backend::test
