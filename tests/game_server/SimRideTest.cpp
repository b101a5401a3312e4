// Two players ride the same level headless, each from their own data folder, against one server.
#include <cstdio>
#include <filesystem>

#include "ServerTesting.h"
#include "tests/testkit/Scratch.h"

using namespace skarvel;
using namespace skarvel::testing;
namespace fs = std::filesystem;

namespace {

TEST(SimRide, TwoPlayersSeeEachOtherAndTheSecondRacesTheFirstsGhost) {
#ifndef SKARVEL_SIM_EXE
    GTEST_SKIP() << "skarvel-sim is not built";
#else
    if (!RealServer::Available()) GTEST_SKIP() << "skarvel-server is not built";
    fs::path dir = testkit::ScratchPath("simride");
    Json config = RealServer::DefaultConfig();
    config["levels"] = Json::parse(R"([{"id": "forest01", "world": "forest", "length": 5000}])");
    RealServer server((dir / "server").string(), config);
    ASSERT_GT(server.port(), 0);

    Json first = SimRide(dir / "one", server.base(), "auto");
    ASSERT_TRUE(first.is_object()) << first;
    ASSERT_TRUE(first.contains("server")) << first;
    EXPECT_EQ(first["server"]["started"], true);
    EXPECT_EQ(first["server"]["rideSent"], true);
    EXPECT_EQ(first["server"]["leaderboardRows"], 1);
    EXPECT_EQ(first["server"]["ghostRaced"], false);

    Json second = SimRide(dir / "two", server.base(), "full-throttle");
    ASSERT_TRUE(second.contains("server")) << second;
    EXPECT_EQ(second["server"]["rideSent"], true);
    EXPECT_EQ(second["server"]["leaderboardRows"], 2);  // both on the global board
    // The first ride's ghost went up with its ride; the second player downloads and races it.
    EXPECT_EQ(first["server"]["ghostUploaded"], true);
    EXPECT_EQ(second["server"]["ghostRaced"], true);
    EXPECT_EQ(second["server"]["ghostNick"], "Driver 1");
    EXPECT_TRUE(fs::exists(dir / "two" / "cache" / "ghosts" / "forest01.ghost"));

    // With the server gone the ride still plays and saves; nothing is reported sent.
    server.Stop();
    Json offline = SimRide(dir / "one", server.base(), "auto");
    ASSERT_TRUE(offline.contains("server")) << offline;
    EXPECT_EQ(offline["reason"], "finish");
    EXPECT_EQ(offline["server"]["started"], false);
    EXPECT_EQ(offline["server"]["rideSent"], false);
    fs::remove_all(dir);
#endif
}

}  // namespace
