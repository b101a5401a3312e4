// The programs as players and scripts run them, each in folders of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/testkit/Scratch.h"
#include "ServerTesting.h"
#include "apps/common/GameStart.h"
#include "engine/core/Engine.h"
#include "engine/platform/Folders.h"
#include "engine/platform/Preferences.h"
#include "game/core/AndroidHelper.h"
#include "game/core/GameManager.h"
#include "game/ride/LevelManager.h"
#include "game/ride/RideRunner.h"

namespace skarvel {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

struct Result {
    int status = -1;
    std::string out, err;
    Json json() const {
        auto last = out.rfind("\n{");
        return Json::parse(last == std::string::npos ? out : out.substr(last + 1), nullptr, false);
    }
};

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class Programs : public ::testing::Test {
protected:
    testkit::ScratchDir scratch{"apps"};
    const fs::path dir = scratch.path();

    // The folders a run of the simulator or the game gets: data, cache and config under `name`.
    std::string Folders(const std::string& name) const {
        fs::path r = dir / name;
        return " --data-dir " + Quote((r / "data").string()) + " --cache-dir " + Quote((r / "cache").string()) +
               " --config-dir " + Quote((r / "config").string());
    }
    // Runs a shell command line (bounded in time) with HOME pointing into the test's folder.
    Result Run(const std::string& command, const std::string& env = "") const {
        Result r;
        std::string out = (dir / "out.txt").string(), err = (dir / "err.txt").string();
        std::string line = "cd " + Quote(dir.string()) + " && env " + env + " HOME=" + Quote((dir / "home").string()) +
                           " timeout 120 " + command + " >" + Quote(out) + " 2>" + Quote(err);
        int raw = std::system(line.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        std::ifstream o(out), e(err);
        std::stringstream so, se;
        so << o.rdbuf();
        se << e.rdbuf();
        r.out = so.str();
        r.err = se.str();
        return r;
    }
    static std::string Sim() { return SKARVEL_SIM_EXE; }
    static std::string Game() { return SKARVEL_GAME_EXE; }
};

TEST_F(Programs, CommandLinesAreCheckedAndNamed) {
    struct Case {
        std::string command;
        int status;
        std::string pattern;  // in stdout + stderr
    };
    const std::string sim = Sim() + Folders("sim");
    std::vector<Case> cases = {
        {Game() + " --help", 0, "usage: skarvel"},
        {Game() + " help", 0, "Escape: pause"},
        {Sim() + " --help", 0, "usage: skarvel-sim"},
        {Sim() + " help", 0, "levels"},
        {Sim() + " ride --help", 0, "usage: skarvel-sim ride"},
        {SKARVEL_TOOL_EXE + std::string(" --help"), 0, "usage: skarvel-tool"},
        {SKARVEL_TOOL_EXE + std::string(" help"), 0, "ghost dump"},
        {Game() + " --bogus", 2, "unknown argument '--bogus'"},
        {Game() + " bogus", 2, "unknown argument 'bogus'"},
        {Game() + " https://a.example/i/A https://a.example/i/B", 2, "one link at most"},
        {sim + " ride --level forest01 --bogus", 1, "unexpected argument '--bogus'"},
        {sim + " bogus", 2, "unknown command 'bogus'"},
        {SKARVEL_TOOL_EXE + std::string(" bogus"), 1, "unknown command \"bogus\""},
        {sim + " ride --level forest01 --upgrades 99999,0,0,0", 1, "from 1 to 11"},
        {sim + " ride --level forest01 --upgrades 0,1,1,1", 1, "from 1 to 11"},
        {sim + " ride --level forest01 --upgrades 1,1,1", 1, "four upgrade levels"},
        {Game() + " --upgrades 12,1,1,1", 2, "from 1 to 11"},
        {Game() + " --frames abc", 2, "--frames takes a whole number"},
        {Game() + " --frames 12abc", 2, "--frames takes a whole number"},
        {sim + " run --scene Demo --frames abc", 1, "--frames takes a whole number"},
        {sim + " run --scene Demo --frames -3", 1, "--frames takes a whole number"},
        {sim + " ride --level forest01 --seed x", 1, "--seed takes a whole number"},
        {sim + " ride --level forest01 --max-seconds inf", 1, "--max-seconds must be above 0"},
        {sim + " ride --level nowhere", 1, "no level 'nowhere'.*skarvel-sim levels"},
        {sim + " ride --level forest01 --vehicle nothing", 1, "no vehicle 'nothing'.*skarvel-sim levels"},
        {sim + " shot --level forest01 --out picture.bmp", 1, "\\.png, \\.jpg or \\.jpeg"},
        {Game() + " --shot picture.gif", 2, "\\.png, \\.jpg or \\.jpeg"},
        {sim + " levels", 0, "\"levels\":\\[\"forest01\",\"forest02\",\"forest03\",\"forest04\",\"forest05\",\"lake01\",.*\"lake05\",\"oil01\",.*\"farm05\"\\].*\"vehicles\":\\[.*\"hovercraft\".*\"rusty\""},
    };
#ifdef SKARVEL_SERVER_EXE
    const std::string server = SKARVEL_SERVER_EXE;
    cases.push_back({server + " --help", 0, "usage: skarvel-server"});
    cases.push_back({server + " help", 0, "usage: skarvel-server"});
    cases.push_back({server + " --bogus", 2, "unknown argument '--bogus'"});
    cases.push_back({server + " --threads -1", 2, "--threads takes a whole number"});
    cases.push_back({server + " --threads many", 2, "--threads takes a whole number"});
    cases.push_back({server + " --listen 127.0.0.1:80x", 2, "port from 0 to 65535"});
#endif
    for (const Case& c : cases) {
        Result r = Run(c.command);
        EXPECT_EQ(r.status, c.status) << c.command << "\n" << r.out << r.err;
        EXPECT_TRUE(std::regex_search(r.out + r.err, std::regex(c.pattern))) << c.command << "\n" << r.out << r.err;
    }
}

// The simulator keeps its own profile: a ride with no folder options changes nothing of the
// game's (here under a scratch HOME), and ctest gives every test a scratch home.
TEST_F(Programs, SimulatorKeepsItsOwnFoldersAndTestsNeverSeeTheRealHome) {
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(std::string(home).rfind(SKARVEL_BINARY_DIR, 0), 0u) << "tests must run with a scratch HOME, not " << home;
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
        const char* v = std::getenv(name);
        ASSERT_NE(v, nullptr) << name;
        EXPECT_EQ(std::string(v).rfind(SKARVEL_BINARY_DIR, 0), 0u) << name << "=" << v;
    }

    Result r = Run(Sim() + " ride --level test_wall", "-u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_CONFIG_HOME -u XDG_STATE_HOME");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    fs::path own = dir / "home/.local/state/skarvel-sim";
    EXPECT_TRUE(fs::exists(own / "data/data")) << "the simulator's profile";
    EXPECT_TRUE(fs::exists(own / "cache/ghosts/test_wall.ghost"));
    for (const char* game : {".local/share/skarvel", ".cache/skarvel", ".config/skarvel"})
        EXPECT_FALSE(fs::exists(dir / "home" / game)) << game;
    Result help = Run(Sim() + " help", "-u XDG_STATE_HOME");
    EXPECT_NE(help.out.find((dir / "home/.local/state/skarvel-sim").string()), std::string::npos) << help.out;
}

TEST_F(Programs, ShotWritesPngOrJpegAndKeepsTheOldPictureWhenTheDiskIsFull) {
    const std::string shot = Sim() + Folders("shot") + " shot --level forest01 --seconds 0.2 --size 1280x720 --out ";
    Result png = Run(shot + "a.png");
    ASSERT_EQ(png.status, 0) << png.err;
    Result jpg = Run(shot + "a.jpg");
    ASSERT_EQ(jpg.status, 0) << jpg.err;
    std::ifstream in(dir / "a.jpg", std::ios::binary);
    unsigned char magic[2] = {};
    in.read(reinterpret_cast<char*>(magic), 2);
    EXPECT_TRUE(magic[0] == 0xFF && magic[1] == 0xD8) << "not a JPEG";
    ASSERT_GT(fs::file_size(dir / "a.png"), 8192u);

    // Files may grow to 8 KiB only (writes beyond fail as on a full disk): the picture cannot be
    // written, the good one stays whole and the run fails.
    const std::string good = "an older picture";
    std::ofstream(dir / "keep.png") << good;
    Result full = Run("bash -c " + Quote("trap '' XFSZ; ulimit -f 8; exec " + shot + "keep.png"));
    EXPECT_NE(full.status, 0) << full.out;
    EXPECT_NE(full.err.find("not written"), std::string::npos) << full.err;
    std::ifstream kept(dir / "keep.png");
    std::string now((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(now, good);
}

TEST_F(Programs, RideThatCannotBeSavedSaysSoAndFails) {
    // A data folder that cannot be made: its parent is a file (root ignores read-only modes).
    std::ofstream(dir / "file") << "x";
    Result r = Run(Sim() + " --data-dir " + Quote((dir / "file/data").string()) + " --cache-dir " +
                   Quote((dir / "cache").string()) + " --config-dir " + Quote((dir / "config").string()) +
                   " ride --level test_wall");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    Json j = r.json();
    ASSERT_TRUE(j.is_object()) << r.out;
    EXPECT_EQ(j["saved"], false);
    EXPECT_NE(r.err.find("not saved"), std::string::npos) << r.err;

    Result ok = Run(Sim() + Folders("fine") + " ride --level test_wall");
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.json()["saved"], true) << ok.out;
}

TEST_F(Programs, ServerFailuresGiveTheirReason) {
    struct Case {
        std::string url, reason;
    };
    const Case cases[] = {
        {testing::DeadEndpoint(), "no answer from .*(connect|refused)"},
        {"http://no-such-host.invalid/api/simple", "no answer from .*(resolve|host)"},
        {"not-a-url", "is not a URL"},
        {"ftp://127.0.0.1/api/simple", "is not an http or https URL"},
        {"http:///api/simple", "names no host"},
    };
    for (const Case& c : cases) {
        Result r = Run(Sim() + Folders("offline") + " ride --level test_wall --server " + Quote(c.url));
        EXPECT_EQ(r.status, 0) << c.url << r.err;  // the ride itself plays offline
        Json j = r.json();
        ASSERT_TRUE(j.is_object() && j.contains("server")) << c.url << r.out;
        EXPECT_EQ(j["server"]["started"], false) << c.url;
        std::string reason = j["server"].value("reason", "");
        EXPECT_TRUE(std::regex_search(reason, std::regex(c.reason))) << c.url << ": " << reason;
        EXPECT_NE(r.err.find(reason), std::string::npos) << c.url << ": " << r.err;
    }
}

TEST_F(Programs, MaxSecondsCountFromTheRideNotTheWaitForTheServer) {
    testing::RecordingServer server;
    server.handler = [](const testing::Seen& s) {
        if (s.target.ends_with("/start")) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        return testing::Answer{};
    };
    Result r = Run(Sim() + Folders("slow") + " ride --level test_wall --pilot full-throttle --max-seconds 30 --server " +
                   server.base());
    ASSERT_EQ(r.status, 0) << r.err;
    Json j = r.json();
    EXPECT_EQ(j["reason"], "crash") << r.out;
    EXPECT_GT(j["meters"].get<double>(), 20.0) << r.out;
    EXPECT_EQ(j["server"]["started"], true) << r.out;
}

#ifdef SKARVEL_SERVER_EXE
// The windowed game (offscreen) introduces itself to a real server and reports its ride.
TEST_F(Programs, GameSendsTheStartRequestAndItsRideToTheServer) {
    Json config = testing::RealServer::DefaultConfig();
    config["levels"] = Json::parse(R"([{"id": "test_wall", "world": "forest", "length": 72},
                                       {"id": "forest01", "world": "forest", "length": 567}])");
    testing::RealServer server((dir / "server").string(), config);
    ASSERT_GT(server.port(), 0);
    Result r = Run(Game() + Folders("game") + " --level test_wall --pilot full-throttle --rides 1 --frames 6000 --set " +
                       Quote("server.endpoint=" + server.base()),
                   "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy");
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream in(dir / "game/data/skarvel.log");
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("Server /start: 200"), std::string::npos) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex("Server /ride: [1-9][0-9]*"))) << log;
}
#endif

// A link given to the game arrives as a tapped one: the start request carries it.
TEST_F(Programs, GameOpenedWithALinkHandsItToTheStartRequest) {
    testing::RecordingServer server;
    const std::string link = "https://skarvel.example/i/ABC";
    Result r = Run(Game() + Folders("link") + " " + Quote(link) + " --frames 5 --set " +
                       Quote("server.endpoint=" + server.base()),
                   "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LP_NUM_THREADS=2");
    ASSERT_EQ(r.status, 0) << r.err;
    auto starts = server.seen("/start");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].json().value("url", ""), link) << starts[0].body;
}

// ---- in-process: where start-up sends a player ----------------------------------------------

class StartLevel : public ::testing::Test {
protected:
    testkit::ScratchDir scratch{"startlevel"};
    const fs::path dir = scratch.path();
    void SetUp() override {
        Folders::SetData((dir / "data").string());
        Folders::SetCache((dir / "cache").string());
        Folders::SetConfig((dir / "config").string());
        Preferences::Reload();
        AndroidHelper::Reset();
        Engine::Reset();
    }
    void TearDown() override {
        Engine::Reset();
        Folders::ResetToDefaults();
        Preferences::Reload();
    }
};

TEST_F(StartLevel, NewPlayersStartInTheFirstLevelReturningOnesWhereTheyLeft) {
    EXPECT_EQ(GameStart::StartLevel(), "forest01");
    GameStart::NoteLevel("forest02");
    EXPECT_EQ(GameStart::StartLevel(), "forest01") << "the first level is not completed yet";

    PlayerData::Score done = PlayerData::Score::NONE;
    done.Completed = true;
    done.Progress = 1.0f;
    GameManager::instance().SetBestScores({{"forest01", done}});
    EXPECT_EQ(GameStart::StartLevel(), "forest02");
    GameStart::NoteLevel("forest01");
    EXPECT_EQ(GameStart::StartLevel(), "forest01");
    GameStart::NoteLevel("no-longer-there");
    EXPECT_EQ(GameStart::StartLevel(), "forest02") << "the first level not completed";
}

// Riding again reloads the level only: the server client made at start-up stays and reports
// every ride.
TEST_F(StartLevel, RidingAgainKeepsTheServerClientAndReportsEachRide) {
    testing::RecordingServer server;
    GameStart::Begin(server.base());
    for (int i = 0; i < 2000 && !GameStart::Done(); ++i) {
        Engine::Frame(0.02);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(GameStart::Started()) << GameStart::Failure();
    RideOptions options;
    options.level = "test_wall";
    options.pilot = RidePilot::Kind::FullThrottle;
    options.maxSeconds = 30;
    for (int ride = 0; ride < 2; ++ride) {
        std::string why;
        LevelManager* m = RideRunner::Begin(options, &why);
        ASSERT_NE(m, nullptr) << why;
        RideRunner::Finish(m, options);
    }
    for (int i = 0; i < 2000 && server.seen("/ride").size() < 2; ++i) {
        Engine::Frame(0.02);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(server.seen("/start").size(), 1u);
    EXPECT_EQ(server.seen("/ride").size(), 2u);
}

}  // namespace
}  // namespace skarvel
