// The real skarvel-server program: a committed ride survives kill -9; SIGTERM stops it cleanly.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "Support.h"

namespace skarvel::backend::test {
namespace {

using json = nlohmann::json;

class ServerProcess {
public:
    // fds: the descriptor limit the server runs under (0: inherited).
    ServerProcess(const std::string& dir, const std::string& db, rlim_t fds = 0) {
        std::string out = dir + "/out.txt";
        pid_ = fork();
        if (pid_ == 0) {
            if (fds) {
                rlimit rl{fds, fds};
                setrlimit(RLIMIT_NOFILE, &rl);
            }
            freopen(out.c_str(), "w", stdout);
            freopen((dir + "/err.txt").c_str(), "w", stderr);
            execl(SKARVEL_SERVER_EXE, SKARVEL_SERVER_EXE, "--listen", "127.0.0.1:0", "--db", db.c_str(), "--data-dir",
                  dir.c_str(), "--config", (dir + "/config.json").c_str(), "--threads", "2", nullptr);
            _exit(127);
        }
        for (int i = 0; i < 400 && port_ == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            std::ifstream in(out);
            std::string line;
            if (std::getline(in, line)) {
                auto at = line.find("127.0.0.1:");
                if (at != std::string::npos) port_ = std::atoi(line.c_str() + at + 10);
            }
        }
    }
    ~ServerProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    int port() const { return port_; }
    int signal(int sig) {
        kill(pid_, sig);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

std::map<std::string, std::string> Ids() {
    return {{"KX-Profile-UUID", "00000001-0000-4000-8000-000000000001"},
            {"KX-Device-UUID", "00000002-0000-4000-8000-000000000001"}};
}

TEST(ServerProcess, CommittedRideSurvivesKill9AndSigtermStopsCleanly) {
    std::string dir = TempDir();
    std::ofstream(dir + "/config.json") << R"({"levels": [{"id": "l1", "world": "w1", "length": 1000}]})";
    std::string db = "sqlite:" + dir + "/skarvel.db";
    json ride = {{"uuid", "00000003-0000-4000-8000-000000000001"}, {"world", "w1"}, {"level", "l1"},
                 {"vehicle", "car"}, {"upgrades", {1, 1, 1, 1}}, {"reason", "crash"}, {"progress", 0.4},
                 {"completed", false}, {"distance", 420}, {"time", 21.5}, {"coins", 3},
                 {"timestamp", static_cast<int64_t>(time(nullptr))}, {"leaderboardScope", "global"}};
    {
        ServerProcess s(dir, db);
        ASSERT_GT(s.port(), 0);
        ASSERT_EQ(Http(s.port(), "POST", "/api/simple/start", "{}", Ids()).status, 200);
        ASSERT_EQ(Http(s.port(), "POST", "/api/simple/ride", ride.dump(), Ids()).status, 200);
        int status = s.signal(SIGKILL);
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    ServerProcess s(dir, db);
    ASSERT_GT(s.port(), 0);
    Reply lb = Http(s.port(), "POST", "/api/simple/leaderboards/l1/global", "{}", Ids());
    ASSERT_EQ(lb.status, 200);
    json board = json::parse(lb.body);
    ASSERT_EQ(board["rows"].size(), 1u);
    EXPECT_EQ(board["rows"][0]["distance"], 420);
    // The client resending the ride after the crash changes nothing.
    json again = json::parse(Http(s.port(), "POST", "/api/simple/ride", ride.dump(), Ids()).body);
    EXPECT_EQ(again["upload"], true);  // still wanted: no ghost arrived before the crash
    int status = s.signal(SIGTERM);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// More idle sockets than the server has descriptors: the oldest give way and a new client is
// served at once.
TEST(ServerProcess, IdleSocketsBeyondTheDescriptorLimitDoNotStarveNewClients) {
    std::string dir = TempDir();
    std::ofstream(dir + "/config.json") << "{}";
    ServerProcess s(dir, "sqlite:" + dir + "/skarvel.db", 256);
    ASSERT_GT(s.port(), 0);
    std::vector<int> idle;
    for (int i = 0; i < 400; ++i) idle.push_back(OpenIdle(s.port()));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Http(s.port(), "GET", "/healthz").status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    for (int fd : idle) close(fd);
}

}  // namespace
}  // namespace skarvel::backend::test
