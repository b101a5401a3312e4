// Two players ride the first forest level against the real server; the second opens the level's
// global board, finds both rides there, and races the first player's ghost from it.
#include <cstdio>

#include "BoardsFixture.h"
#include "ServerTesting.h"
#include "apps/common/GameStart.h"
#include "engine/core/Scene.h"
#include "Shot.h"
#include "game/ride/LevelManager.h"

namespace skarvel::boardstest {
namespace {

namespace fs = std::filesystem;

TEST_F(BoardsTest, TheSecondPlayerRacesTheFirstsGhostFromTheGlobalBoard) {
#ifndef SKARVEL_SIM_EXE
    GTEST_SKIP() << "skarvel-sim is not built";
#else
    if (!testing::RealServer::Available()) GTEST_SKIP() << "skarvel-server is not built";
    Json config = testing::RealServer::DefaultConfig();
    config["levels"] = Json::parse(R"([{"id": "forest01", "world": "forest", "length": 5000}])");
    testing::RealServer server((dir / "server").string(), config);
    ASSERT_GT(server.port(), 0);
    Json first = testing::SimRide(dir / "one", server.base(), "auto");
    ASSERT_TRUE(first.is_object() && first.contains("server")) << first;
    ASSERT_EQ(first["server"]["ghostUploaded"], true) << first;
    // A ride that ends well short of the finish: the first player surely leads the board.
    Json second = testing::SimRide(dir / "two", server.base(), "idle");
    ASSERT_TRUE(second.is_object() && second.contains("server")) << second;
    ASSERT_EQ(second["server"]["rideSent"], true) << second;

    // The second player opens the game again: start-up, then the menu's board of the level.
    std::string why;
    const bool drawing = shot::Start(&why);
    Screen::SetSize(1280, 720);
    UseFolders(dir / "two");
    Engine::Reset();
    GameStart::Begin(server.base());
    ASSERT_TRUE(RunUntil([] { return GameStart::Done(); }));
    ASSERT_TRUE(GameStart::Started()) << GameStart::Failure();
    ASSERT_TRUE(LoadScene());
    GameManager::SelectLevel(Resources::Load<Level>("Worlds/forest/forest01"));
    Part("leaderboardPanel")->SetActive(true);
    Frames(1);
    LeaderboardScript* board = Board();
    ASSERT_NE(board, nullptr);
    board->SetScope("global");
    ASSERT_TRUE(RunUntil([&] { return board->shown() && board->shown()->status == Leaderboard::Status::Ready; }));
    Frames(1);

    std::vector<Object*> rows = Rows(board);
    ASSERT_EQ(rows.size(), 2u);
    int own = 0;
    for (Object* r : rows) own += r->GetComponent<LeaderboardRowScript>()->row().highlighted;
    EXPECT_EQ(own, 1);
    const Leaderboard::Row& top = rows[0]->GetComponent<LeaderboardRowScript>()->row();
    EXPECT_EQ(top.nick, "Driver 1");
    EXPECT_EQ(top.rank, 1);
    EXPECT_FALSE(top.highlighted);

    // The board offers the first player's ride; the button races it.
    ASSERT_TRUE(RunUntil([&] { return Shown(board->ghostPanel.get()); }));
    EXPECT_EQ(board->ghostNickText->text(), "Driver 1");
    Frames(2);
    if (drawing) {
        EXPECT_TRUE(shot::Save(std::string(SKARVEL_BINARY_DIR) + "/test-output/menus_boards/journey_board.png", &why)) << why;
    }
    ASSERT_TRUE(board->ghostButton->Press());
    LevelManager* ride = nullptr;
    ASSERT_TRUE(RunUntil([&] {
        ride = FindObjectOfType<LevelManager>();
        return ride && ride->ghostMetadata;
    })) << "the level did not start with a ghost";
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "forest01");
    EXPECT_EQ(ride->ghostMetadata->nick.value_or(""), "Driver 1");
    EXPECT_FALSE(ride->ghostMetadata->personalBest);
    EXPECT_NE(Object::Find("Ghost"), nullptr) << "the ghost vehicle drives beside the player";
    shot::Stop();
#endif
}

}  // namespace
}  // namespace skarvel::boardstest
