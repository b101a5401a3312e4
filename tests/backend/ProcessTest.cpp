// The real skarvel-server program: a committed ride survives kill -9; SIGTERM stops it cleanly.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <filesystem>
#include <thread>
#include <vector>

#include "Support.h"

namespace skarvel::backend::test {
namespace {

using json = nlohmann::json;

class ServerProcess {
public:
    ServerProcess(const std::string& dir, const std::string& db, rlim_t fds = 0)
        : ServerProcess(dir, {"--db", db, "--config", dir + "/config.json"}, true, fds) {}
    // Runs the server with these options besides the address and data folder (and two threads);
    // fds: the descriptor limit the server runs under (0: inherited).
    ServerProcess(const std::string& dir, std::vector<std::string> options, bool twoThreads = true, rlim_t fds = 0) {
        std::string out = dir + "/out.txt";
        std::vector<std::string> args = {SKARVEL_SERVER_EXE, "--listen", "127.0.0.1:0", "--data-dir", dir};
        if (twoThreads) args.insert(args.end(), {"--threads", "2"});
        args.insert(args.end(), options.begin(), options.end());
        pid_ = fork();
        if (pid_ == 0) {
            if (fds) {
                rlimit rl{fds, fds};
                setrlimit(RLIMIT_NOFILE, &rl);
            }
            freopen(out.c_str(), "w", stdout);
            freopen((dir + "/err.txt").c_str(), "w", stderr);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(SKARVEL_SERVER_EXE, argv.data());
            _exit(127);
        }
        for (int i = 0; i < 400 && port_ == 0 && running(); ++i) {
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
    bool running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
        exitStatus_ = status;
        pid_ = -1;
        return false;
    }
    int exitStatus() const { return exitStatus_; }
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
    int exitStatus_ = -1;
};

std::map<std::string, std::string> Ids() {
    return {{"KX-Profile-UUID", "00000001-0000-4000-8000-000000000001"},
            {"KX-Device-UUID", "00000002-0000-4000-8000-000000000001"}};
}

TEST(ServerProcess, CommittedRideSurvivesKill9AndSigtermStopsCleanly) {
    std::string dir = testkit::ScratchPath();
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

std::string Slurp(const std::string& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

json RideOn(const std::string& world, const std::string& level, int distance, int n) {
    char uuid[40];
    std::snprintf(uuid, sizeof uuid, "00000003-0000-4000-8000-%012d", n);
    return {{"uuid", uuid}, {"world", world}, {"level", level}, {"vehicle", "jeep"}, {"upgrades", {1, 1, 1, 1}},
            {"reason", "finish"}, {"progress", 1.0}, {"completed", true}, {"distance", distance}, {"time", 40.0},
            {"coins", 3}, {"timestamp", static_cast<int64_t>(time(nullptr))}};
}

void Write(const std::string& file, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file) << text;
}

TEST(ServerProcess, LevelsWorldsLengthsAndVehiclesComeFromTheGameContent) {
    // A small game: level h1 has a built scene (finish 100 units past the start: 150 m), level h2
    // only its description (ground from x 2 to 52, finish 8 before its end: 63 m).
    std::string content = testkit::ScratchPath();
    Write(content + "/GameSettings.json", R"({"record": "GameSettings", "freeVehicle": "@Vehicles/Templates/free",
        "levels": ["@Worlds/hills/h1", "@Worlds/hills/h2"], "upgradeMaxLevel": 5})");
    Write(content + "/Worlds/hills.json", R"({"record": "World", "identifier": "hills"})");
    Write(content + "/Worlds/hills/h1.json", R"({"record": "Level", "world": "@Worlds/hills", "identifier": "h1"})");
    Write(content + "/Worlds/hills/h2.json", R"({"record": "Level", "world": "@Worlds/hills", "identifier": "h2"})");
    Write(content + "/scenes/h1.json", R"({"objects": [{"name": "LevelManager",
        "components": [{"type": "LevelManager", "startPosition": [2.0, 1.1, 0.0]}],
        "children": [{"name": "Finish", "position": [102.0, 4.5]}]}]})");
    Write(content + "/levels/h2.json", R"({"level": "h2", "terrain": [{"flat": 30}, {"wall": 3}, {"hill": 20, "height": 2}]})");
    Write(content + "/Vehicles/jeep.json", R"({"record": "VehicleDescriptor", "vehicleTemplate": "@Vehicles/Templates/jeep"})");
    Write(content + "/Vehicles/Templates/jeep.json",
          R"({"name": "jeep", "components": [{"type": "JeepScript", "identifier": "jeep", "price": 500}]})");
    Write(content + "/Vehicles/Templates/free.json",
          R"({"name": "free", "components": [{"type": "CarScript", "identifier": "free", "price": 0}]})");

    std::string dir = testkit::ScratchPath();
    ServerProcess s(dir, {"--content", content});
    ASSERT_GT(s.port(), 0) << Slurp(dir + "/err.txt");
    auto post = [&](const std::string& path, const json& body) {
        return Http(s.port(), "POST", "/api/simple" + path, body.dump(), Ids()).status;
    };
    json state = {{"jams", 0}, {"coins", 1000}, {"vehicles", json::object()}, {"scores", json::object()}};
    ASSERT_EQ(post("/start", {{"state", state}}), 200);
    struct Case {
        const char *world, *level;
        int distance, status;
    } rides[] = {{"hills", "h1", 150, 200}, {"hills", "h1", 151, 422}, {"hills", "h2", 63, 200},
                 {"hills", "h2", 64, 422},  {"other", "h1", 10, 422},  {"hills", "forest01", 10, 422}};
    int n = 0;
    for (const Case& c : rides)
        EXPECT_EQ(post("/ride", RideOn(c.world, c.level, c.distance, ++n)), c.status) << c.level << " " << c.distance;
    json jeep = {{"type", "vehicle"}, {"vehicle", "jeep"}, {"gems", 0}, {"coins", 100}};
    EXPECT_EQ(post("/buy", jeep), 409);  // below its price
    EXPECT_EQ(post("/buy", {{"type", "vehicle"}, {"vehicle", "truck"}, {"gems", 0}, {"coins", 0}}), 409);
    jeep["coins"] = 500;
    EXPECT_EQ(post("/buy", jeep), 200);
    EXPECT_EQ(post("/buy", {{"type", "upgrade"}, {"vehicle", "jeep"}, {"upgrade", 0}, {"level", 6}, {"gems", 0},
                            {"coins", 0}}),
              422);  // the game's own highest upgrade level
}

TEST(ServerProcess, StartsWithTheBuiltGameWithoutSettingsAndRefusesToStartWithoutContent) {
    {
        // As the README runs it: the content comes from the build the server belongs to.
        std::string dir = testkit::ScratchPath();
        ServerProcess s(dir, {"--db", "sqlite:" + dir + "/skarvel.db"}, false);
        ASSERT_GT(s.port(), 0) << Slurp(dir + "/err.txt");
        // SQLite commits on one writer thread: by default only a few handlers sit beside it.
        std::string banner = Slurp(dir + "/out.txt");
        auto at = banner.find(" threads");
        ASSERT_NE(at, std::string::npos) << banner;
        int threads = std::atoi(banner.c_str() + banner.rfind(' ', at - 1) + 1);
        EXPECT_GE(threads, 1);
        EXPECT_LE(threads, 4) << banner;
        ASSERT_EQ(Http(s.port(), "POST", "/api/simple/start", "{}", Ids()).status, 200);
        EXPECT_EQ(Http(s.port(), "POST", "/api/simple/ride", RideOn("forest", "forest01", 10, 1).dump(), Ids()).status,
                  200);
        EXPECT_EQ(Http(s.port(), "POST", "/api/simple/ride", RideOn("forest", "forest01", 100000, 2).dump(), Ids()).status,
                  422);
    }
    std::string dir = testkit::ScratchPath();
    ServerProcess s(dir, {"--content", testkit::ScratchPath()});
    for (int i = 0; i < 200 && s.running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_FALSE(s.running());
    EXPECT_TRUE(WIFEXITED(s.exitStatus()) && WEXITSTATUS(s.exitStatus()) == 1);
    EXPECT_NE(Slurp(dir + "/err.txt").find("GameSettings.json not found"), std::string::npos) << Slurp(dir + "/err.txt");
}

// More idle sockets than the server has descriptors: the oldest give way and a new client is
// served at once.
TEST(ServerProcess, IdleSocketsBeyondTheDescriptorLimitDoNotStarveNewClients) {
    std::string dir = testkit::ScratchPath();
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
