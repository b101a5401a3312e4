// The response envelope, the state restore and leaderboard answers, applied directly.
#include <filesystem>

#include "ServerTesting.h"
#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/platform/Folders.h"
#include "game/ghosts/GhostFile.h"
#include "game/ghosts/GhostManager.h"
#include "tests/game_ghosts/DownloadLink.h"

using namespace skarvel;
using namespace skarvel::testing;
namespace fs = std::filesystem;

namespace {

// Applies answers to a client built on a dead endpoint and looks at what they change: the profile
// in GameManager, the accounts, friends and leaderboards held by ServerManager, the ghost store
// and the files on disk. Whole envelopes go through Apply to ParseResponse, while states and
// leaderboards go directly to RestoreState and ParseLeaderboard. Effects add up within a test, so
// later steps and table rows often build on earlier ones and their order matters. Where a ghost
// has to be fetched, a DownloadLink callback supplies the file in place of a download.
struct EnvelopeTest : ServerClientTest {
    ServerManager* s = nullptr;
    void SetUp() override {
        ServerClientTest::SetUp();
        Restart(DeadEndpoint());
        s = CreateClient();
        GameManager::instance();  // the profile exists before answers arrive
    }
    // Returns false when the answer has a fault, with the reason in error if one is given. The
    // text must be well-formed JSON, since Json::parse throws on anything else. The log capture
    // ends with this call, so it does not cover the rest of the test.
    bool Apply(const char* text, std::string* error = nullptr) {
        Log::Capture quiet;
        return s->ParseResponse(Json::parse(text), error);
    }
    // Copies all best scores, replaces one and sets them back, so other levels keep theirs. Every
    // score made here has progress 0.5, is not completed and has time 10; only the distance
    // varies.
    void Score(const std::string& level, int distance) {
        auto scores = GameManager::bestScores();
        scores[level] = PlayerData::Score(0.5f, false, distance, 10.0f);
        GameManager::SetBestScores(scores);
    }
};

// The same rank 4 for level1 is sent twice, and only the second answer, which has no state, may
// store it. Without the score set first, that rank would be ignored as well.
TEST_F(EnvelopeTest, LevelsApplyPricesAndRanksDependingOnState) {
    Score("level1", 100);
    // With a state in the same answer: prices apply, ranks do not.
    ASSERT_TRUE(Apply(R"({"state": {"jams": 1, "coins": 2, "scores": {"level1": {"distance": 100, "time": 10.0}},
                          "vehicles": {}},
                          "levels": {"level1": {"rank": 4, "flag": true}, "level3": {"price": {"jams": 5, "coins": 0}}}})"));
    // The restored score brings no rank of its own, so a 4 here could only have come from the
    // levels section.
    EXPECT_EQ(GameManager::GetBestScore("level1")->Rank, 0);
    ASSERT_TRUE(GameManager::GetLevelPrice(level("level3")));
    EXPECT_EQ(GameManager::GetLevelPrice(level("level3"))->Gems, 5);

    // Without a state: ranks of levels with scores update, the rest is ignored; levels the
    // answer does not price lose their price.
    ASSERT_TRUE(Apply(R"({"levels": {"level1": {"rank": 4, "flag": true}, "level2": {"rank": 9}}})"));
    EXPECT_EQ(GameManager::GetBestScore("level1")->Rank, 4);
    EXPECT_TRUE(GameManager::GetBestScore("level1")->Flag);
    EXPECT_FALSE(GameManager::GetLevelPrice(level("level3")));
    auto l2 = GameManager::GetBestScore("level2");
    // No score at all or one with rank 0 will do; what must not show up is the 9 from the answer.
    EXPECT_TRUE(!l2 || l2->Rank == 0);
}

// The data file is removed before the answers are applied, so its presence afterwards shows that
// an answer wrote it.
TEST_F(EnvelopeTest, ProfileSavesOnlyWhenPresent) {
    // Makes sure that saving creates this file at all; otherwise its absence further down would
    // prove nothing.
    GameManager::Save();
    ASSERT_TRUE(fs::exists(dataFile()));
    fs::remove(dataFile());
    ASSERT_TRUE(Apply(R"({"accounts": []})"));
    EXPECT_FALSE(fs::exists(dataFile()));
    // An empty profile changes no value and still saves: what counts is that the section is there.
    ASSERT_TRUE(Apply(R"({"profile": {}})"));
    EXPECT_TRUE(fs::exists(dataFile()));

    ASSERT_TRUE(Apply(R"({"profile": {"uuid": "0A1B2C3D-0000-4000-8000-00000000000F", "playerId": 77, "nick": "Ann",
                          "invite": "INV", "country": "DE", "coinDoublerValid": 2000000000}})"));
    EXPECT_EQ(GameManager::playerUuid().ToString(), "0a1b2c3d-0000-4000-8000-00000000000f");
    EXPECT_EQ(GameManager::playerId(), 77);
    EXPECT_EQ(GameManager::nick(), "Ann");
    EXPECT_EQ(GameManager::invite(), "INV");
    EXPECT_EQ(GameManager::playerCountry(), "DE");
    EXPECT_EQ(GameManager::instance().playerData.coinDoublerValidTimestamp, 2000000000);
}

// All rows run on one client and the nick carries over. The row with the broken uuid expects "D",
// left by the row before it, so rows cannot be moved or removed without adjusting their
// neighbours.
TEST_F(EnvelopeTest, ReadingErrorsEndTheAnswerWhereTheyOccur) {
    struct Case {
        const char* answer;
        const char* nick;  // the nick afterwards: what came before the fault stays
        // True where the fault lies in levels, friends or message, which are read after the
        // accounts; false where it lies in the profile or in the accounts themselves.
        bool accounts;     // whether the later "accounts" was applied
    } cases[] = {
        {R"({"profile": {"playerId": 12, "nick": "A", "coinDoublerValid": "soon"}, "accounts": [{"provider": "p", "id": "1"}]})", "A", false},
        {R"({"profile": {"nick": "B"}, "accounts": [{"provider": "p"}]})", "B", false},
        {R"({"profile": {"nick": "C"}, "accounts": [{"provider": "p", "id": "1"}], "levels": {"x": {"price": 3}}})", "C", true},
        {R"({"profile": {"nick": "D", "country": 5}, "accounts": [{"provider": "p", "id": "1"}]})", "D", false},
        // The profile's members are read uuid first, so a broken uuid stops before the nick.
        {R"({"profile": {"nick": "X", "uuid": "not-a-uuid"}, "accounts": [{"provider": "p", "id": "1"}]})", "D", false},
        {R"({"profile": {"nick": "E"}, "accounts": [{"provider": "p", "id": "1"}], "friends": [{"invite": "I", "nick": "N"}]})", "E", true},
        {R"({"profile": {"nick": "F"}, "accounts": [{"provider": "p", "id": "1"}], "message": {"messages": []}})", "F", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // Account p/1 appears in several rows. Without clearing, one applied by an earlier row
        // would pass for this row's, as from the third row to the fourth.
        s->_accounts.clear();
        std::string error;
        EXPECT_FALSE(Apply(c.answer, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(GameManager::nick(), c.nick);
        // Accounts read before the fault are really applied, not just parsed.
        EXPECT_EQ(ServerManager::CheckAccount("p", "1"), c.accounts);
    }
}

TEST_F(EnvelopeTest, AccountsFriendsAndOneShotItems) {
    ASSERT_TRUE(Apply(R"({"accounts": [{"provider": "facebook", "id": "1"}, {"provider": "google", "id": "g"},
                                       {"provider": "facebook", "id": "2"}],
                          "friends": [{"invite": "A", "nick": 5, "vehicles": 2.5, "scores": "3", "reward": 5},
                                      {"invite": "B", "nick": "Bo", "vehicles": 1, "scores": 0, "reward": 3},
                                      {"invite": "C", "nick": "Cy", "vehicles": 1, "scores": 0, "reward": 0}],
                          "update": {"changelog": ["one", 2], "bonus": 5},
                          "message": {"title": "T", "messages": ["m"], "url": "http://x"}})"));
    // One id is held per provider, so the second facebook entry replaces the first and id 1 no
    // longer matches.
    EXPECT_TRUE(ServerManager::CheckAccount("facebook", "2"));
    EXPECT_FALSE(ServerManager::CheckAccount("facebook", "1"));
    EXPECT_TRUE(ServerManager::CheckAccount("google", "g"));
    // The id has to belong to the provider asked for: "g" is known, but for google.
    EXPECT_FALSE(ServerManager::CheckAccount("twitter", "g"));
    auto friends = ServerManager::Friends();
    ASSERT_TRUE(friends);
    ASSERT_EQ(friends->size(), 3u);
    EXPECT_EQ((*friends)[0].nick, "");       // not text: absent
    EXPECT_EQ((*friends)[0].vehicles, 2);    // halves to even
    // Sent as the text "3" and read as a number.
    EXPECT_EQ((*friends)[0].scores, 3);
    // The rewards are 5, 3 and 0. Two friends have one above zero, so the result is 2, not the sum
    // 8.
    EXPECT_EQ(ServerManager::FriendRewards(), 2);  // friends, not gems

    auto u = s->GetUpdate();
    ASSERT_TRUE(u);
    EXPECT_EQ(u->changelog, (std::vector<std::string>{"one", "2"}));
    EXPECT_EQ(u->bonus, 5);
    // The first call took the update away; it is handed out once.
    EXPECT_FALSE(s->GetUpdate());
    // Only looks: the message is still there for NextMessage, which then removes it.
    EXPECT_TRUE(s->HasMessage());
    auto m = s->NextMessage();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->title, "T");
    EXPECT_EQ(m->url, "http://x");
    EXPECT_FALSE(s->NextMessage());
}

TEST_F(EnvelopeTest, ConfigurationRewritesTheCacheEvenWithoutKnownKeys) {
    std::string path = Folders::data() + "/remote_configuration";
    // The file must not exist yet, or finding it after the next answer would say nothing.
    ASSERT_FALSE(fs::exists(path));
    ASSERT_TRUE(Apply(R"({"configuration": {"somethingElse": 1}})"));
    EXPECT_TRUE(fs::exists(path));
    ASSERT_TRUE(Apply(R"({"configuration": {"freeGift": 9, "levelCoins": {"level1": 12}}})"));
    EXPECT_EQ(ServerManager::RemoteConfiguration().freeGift, 9);
    // Coins are given per level name, as an object inside the configuration.
    EXPECT_EQ(ServerManager::RemoteConfiguration().GetLevelCoins("level1"), 12);
    // Read back by the next start.
    Restart(DeadEndpoint());
    CreateClient();
    EXPECT_EQ(ServerManager::RemoteConfiguration().freeGift, 9);
    EXPECT_FALSE(Apply(R"({"configuration": {"levelCoins": {"level1": 1.5}}})"));
}

TEST_F(EnvelopeTest, RestoreStateRules) {
    // Upgrade 3 is set to level 7 beforehand because the state below lists only upgrades 0 and 1;
    // the 7 shows what happens to an upgrade the list does not reach.
    GameManager::SetUpgradeLevel("buggy", 3, 7, false);
    GameManager::SetAvailableUpgradeLevel("buggy", 3, 7);
    std::string error;
    ASSERT_TRUE(s->RestoreState(Json::parse(R"({"jams": 3, "coins": 40,
        "scores": {"level1": {"progress": 1, "completed": true, "distance": 900, "time": 61.5, "rank": 2, "flag": true}},
        "vehicles": {"buggy": [2, 3]}})"), &error)) << error;
    // The answer's jams are the game's gems.
    EXPECT_EQ(GameManager::gems(), 3);
    EXPECT_EQ(GameManager::coins(), 40);
    auto sc = GameManager::GetBestScore("level1");
    ASSERT_TRUE(sc);
    // Progress may be a plain 1, but the time next to it needs its decimal point, hence 61.5.
    EXPECT_FLOAT_EQ(sc->Progress, 1.0f);
    EXPECT_EQ(sc->Distance, 900);
    EXPECT_EQ(sc->Rank, 2);
    // The one list [2, 3] feeds both kinds of level: its first entry shows up as available level
    // 2, its second as equipped level 3.
    EXPECT_EQ(GameManager::GetAvailableUpgradeLevel("buggy", 0), 2);
    EXPECT_EQ(GameManager::GetEquippedUpgradeLevel("buggy", 1), 3);
    EXPECT_EQ(GameManager::GetEquippedUpgradeLevel("buggy", 3), 7);  // fewer entries keep the rest
    auto unlocked = GameManager::unlockedVehicles();
    // The state names only the buggy, and the vehicle it leaves out is not locked by that.
    EXPECT_NE(std::find(unlocked.begin(), unlocked.end(), "rusty"), unlocked.end());  // the free vehicle stays

    Log::Capture quiet;
    // Nothing is rolled back: gems are set first and stay when a later member breaks. The last row
    // breaks on the gems themselves, as "8" is text, so it still expects the 7 of the row before
    // and depends on this order.
    struct Case {
        const char* state;
        int gems;  // restored before the fault
    } broken[] = {
        {R"({"jams": 5, "coins": 1, "vehicles": {}})", 5},
        {R"({"jams": 6, "coins": 1, "scores": {"level1": {"time": 61}}, "vehicles": {}})", 6},
        {R"({"jams": 7, "coins": 1, "scores": {}, "vehicles": {"buggy": [1, 1, 1, 1, 1]}})", 7},
        {R"({"jams": "8", "coins": 1, "scores": {}, "vehicles": {}})", 7},
    };
    for (const auto& c : broken) {
        SCOPED_TRACE(c.state);
        EXPECT_FALSE(s->RestoreState(Json::parse(c.state)));
        EXPECT_EQ(GameManager::gems(), c.gems);
    }
}

// A state written by GetState has the shape RestoreState reads, but without rank and flag.
TEST_F(EnvelopeTest, GetStateCarriesVehiclesAndScores) {
    Score("level2", 321);
    GameManager::AddVehicle("buggy", false);
    Json st = s->GetState();
    // Compares the text, since as JSON values 0 and 0.0 would be equal. The decimal point matters
    // because reading a state refuses a time without one. level1 is listed with zeros although the
    // test gave it no score, and both vehicles have level 1 for all four upgrades.
    EXPECT_EQ(st.dump(), Json::parse(R"({"jams": 0, "coins": 0, "vehicles": {"rusty": [1, 1, 1, 1], "buggy": [1, 1, 1, 1]},
        "scores": {"level1": {"progress": 0.0, "completed": false, "distance": 0, "time": 0.0},
                   "level2": {"progress": 0.5, "completed": false, "distance": 321, "time": 10.0}}})").dump());
}

TEST_F(EnvelopeTest, LeaderboardAnswers) {
    // Gives the rank 7 in the first answer a score to be stored in; level2 is the case without
    // one.
    Score("level1", 100);
    std::vector<std::string> events;
    s->leaderboardStatusChanged.Subscribe([&](const std::shared_ptr<Leaderboard>& b) { events.push_back(b->level + "-" + b->scope); });
    ASSERT_TRUE(s->ParseLeaderboard(Json::parse(R"({"level": "level1", "scope": "global", "country": "DE",
        "rows": [{"rank": 1, "nick": "A", "distance": 10.5, "time": 3, "highlighted": true, "avatarBackground": [0.5, 1, 0]},
                 {"rank": 2, "nick": "B", "vehicle": "rusty", "distance": 9, "time": 3.5, "finished": true,
                  "highlighted": false, "avatarUrl": "http://a/p.png", "avatarBackground": [0, 0, 1, 0.2]}],
        "rank": {"rank": 7, "flag": false}})")));
    // The key is the level and the scope joined by a dash. If the entry is missing, at() throws
    // and the test fails here.
    auto b = s->leaderboards.at("level1-global");
    EXPECT_EQ(b->status, Leaderboard::Status::Ready);
    EXPECT_EQ(b->country, "DE");
    ASSERT_TRUE(b->rows);
    ASSERT_EQ(b->rows->size(), 2u);
    EXPECT_EQ((*b->rows)[0].distance, 10);
    EXPECT_FALSE((*b->rows)[0].finished);
    EXPECT_EQ((*b->rows)[0].avatarBackgroundColor, Color(0.5f, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ((*b->rows)[1].avatarUrl, "http://a/p.png");
    EXPECT_EQ((*b->rows)[1].avatarBackgroundColor.a, 1.0f);
    // The player's own rank goes into the best score, not just onto the board.
    EXPECT_EQ(GameManager::GetBestScore("level1")->Rank, 7);
    // Exactly one event for one applied answer, carrying the board it was about.
    EXPECT_EQ(events, (std::vector<std::string>{"level1-global"}));

    // The answer's own level and scope pick the cache entry; a rank for a level without a
    // score changes nothing.
    GameManager::instance().stateChanged = false;
    ASSERT_TRUE(s->ParseLeaderboard(Json::parse(R"({"level": "level2", "scope": "friends", "rows": [],
        "rank": {"rank": 3, "flag": true}})")));
    EXPECT_TRUE(s->leaderboards.count("level2-friends"));
    // The flag was cleared just before, so it would be set only if the answer had touched the
    // profile.
    EXPECT_FALSE(GameManager::instance().stateChanged);

    Log::Capture quiet;
    // A missing colour, a 1 in place of a boolean, and no rows at all.
    for (const char* broken : {
             R"({"level": "level1", "scope": "country", "rows": [{"rank": 1, "nick": "A", "distance": 1, "time": 1, "highlighted": true}]})",
             R"({"level": "level1", "scope": "country", "rows": [{"rank": 1, "nick": "A", "distance": 1, "time": 1, "highlighted": 1, "avatarBackground": [0,0,0]}]})",
             R"({"level": "level1", "scope": "country"})",
         }) {
        SCOPED_TRACE(broken);
        EXPECT_FALSE(s->ParseLeaderboard(Json::parse(broken)));
        // No earlier answer used the scope "country", so an entry here could only come from a
        // broken one.
        EXPECT_FALSE(s->leaderboards.count("level1-country"));
    }
}

TEST_F(EnvelopeTest, LeaderboardGhostsGoToTheGhostStore) {
    std::vector<std::string> asked;
    // Takes the place of the download: it notes the URL, writes a real ghost file and calls done
    // before returning. The ghost is therefore in the store as soon as ParseLeaderboard returns,
    // and the test needs no waiting.
    DownloadLink link([&](const std::string& url, ServerLink::FileCallback done) {
        asked.push_back(url);
        GhostFile f;
        f.Vehicle = "rusty";
        f.Add(4, 10, 0, 0);
        std::string path = (dir / "download.ghost").string();
        // The folder has to be there before Save writes into it.
        fs::create_directories(dir);
        f.Save(path);
        done(path);
    });
    ASSERT_TRUE(s->ParseLeaderboard(Json::parse(R"({"level": "level1", "scope": "global", "rows": [],
        "ghost": {"level": "level1", "ride": "11111111-2222-4333-8444-555555555555", "url": "http://g/1.ghost",
                  "distance": 50, "time": 12.5, "nick": "Zed", "id": "9", "personalBest": true,
                  "avatarUrl": "http://a/x.png", "avatarBackground": [1, 1, 1]}})")));
    EXPECT_EQ(asked, (std::vector<std::string>{"http://g/1.ghost"}));
    auto stored = GhostManager::GetMetadata("level1");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->personalBest);
    EXPECT_EQ(stored->nick, "Zed");
    EXPECT_FALSE(stored->avatarUrl);  // a personal best keeps no avatar details
    // The ride itself is stored along with its metadata, so the file from the callback was read.
    EXPECT_TRUE(GhostManager::GetGhost("level1"));

    // Another player's ghost needs its avatar colour; without it the answer stops before caching.
    Log::Capture quiet;
    EXPECT_FALSE(s->ParseLeaderboard(Json::parse(R"({"level": "level2", "scope": "global", "rows": [],
        "ghost": {"level": "level2", "ride": "11111111-2222-4333-8444-555555555556", "url": "http://g/2.ghost",
                  "distance": 50, "time": 12.5}})")));
    // The board's own rows were fine, but a broken ghost keeps the whole board out of the cache.
    EXPECT_FALSE(s->leaderboards.count("level2-global"));
    // Still the one request from the first answer: the second ghost was never fetched.
    EXPECT_EQ(asked.size(), 1u);
}

// A ghost's level becomes a file name in the cache, so names that could lead elsewhere must be
// dropped before anything is fetched or written. Refusing one is no fault: the board that came
// with it is kept.
TEST_F(EnvelopeTest, GhostLevelsThatAreNotPlainNamesAreRefused) {
    int downloads = 0;
    std::string payload = (dir / "payload.ghost").string();
    // This download would succeed, so if no file appears it is because the level was refused.
    DownloadLink link([&](const std::string&, ServerLink::FileCallback done) {
        ++downloads;
        fs::create_directories(dir);
        GhostFile f;
        f.Vehicle = "rusty";
        f.Add(4, 10, 0, 0);
        f.Save(payload);
        done(payload);
    });
    // Two folders deep on purpose: from cache/ghosts, "../../outside" leads to the scratch folder
    // itself, where the checks below can look for it.
    fs::path cache = dir / "cache" / "ghosts";
    Folders::SetCache((dir / "cache").string());
    GhostManager::instance()->directory = cache.string();
    Log::Capture quiet;
    // Steps upward, both kinds of slash, the empty name, a space, 65 letters and a zero character.
    // The last is built with its length of 5, as a plain C string would end after "nul".
    for (const std::string& level : std::vector<std::string>{"../../outside", "..", ".", "a/b", "a\\b", "", "with space", std::string(65, 'a'),
                              std::string("nul\0x", 5)}) {
        SCOPED_TRACE(level);
        // personalBest is true so that the missing avatar colour is no fault and the level is the
        // only thing left to object to.
        Json answer = Json::parse(R"({"level": "level1", "scope": "global", "rows": [],
            "ghost": {"ride": "11111111-2222-4333-8444-555555555555", "url": "http://g/1.ghost",
                      "distance": 50, "time": 12.5, "personalBest": true}})");
        // Set on the parsed answer rather than in its text, so backslash and zero character need
        // no JSON escaping.
        answer["ghost"]["level"] = level;
        // The rest of the answer still counts.
        ASSERT_TRUE(s->ParseLeaderboard(answer));
        EXPECT_TRUE(s->leaderboards.count("level1-global"));
        // Emptied so that the next round's board has to be put there by its own answer.
        s->leaderboards.clear();
    }
    EXPECT_EQ(downloads, 0);
    EXPECT_FALSE(fs::exists(dir / "outside.ghost"));
    EXPECT_FALSE(fs::exists(dir / "outside.meta"));

    // The store refuses such a level on its own too, whoever asks.
    GhostMetadata m;
    // One step up from cache/ghosts is the cache folder, which is where the checks below look.
    m.level = "../escaped";
    m.url = "http://g/1.ghost";
    GhostManager::AddMetadata(m);
    GhostFile f;
    f.Add(4, 10, 0, 0);
    // Here the ride is handed over directly, so the refusal cannot depend on a download.
    GhostManager::AddGhost(m, f);
    EXPECT_EQ(downloads, 0);
    EXPECT_FALSE(fs::exists(cache.parent_path() / "escaped.ghost"));
    EXPECT_FALSE(fs::exists(cache.parent_path() / "escaped.meta"));
    // Nothing is kept in memory under that name either.
    EXPECT_FALSE(GhostManager::GetMetadata("../escaped"));

    // A plain name with dots is an identifier.
    Json ok = Json::parse(R"({"level": "level1", "scope": "global", "rows": [],
        "ghost": {"level": "forest.01-b_2", "ride": "11111111-2222-4333-8444-555555555555", "url": "http://g/1.ghost",
                  "distance": 50, "time": 12.5, "personalBest": true}})");
    ASSERT_TRUE(s->ParseLeaderboard(ok));
    // The counter was still 0, so this is the first download of the test and the callback does
    // work.
    EXPECT_EQ(downloads, 1);
    EXPECT_TRUE(fs::exists(cache / "forest.01-b_2.ghost"));
}

}  // namespace
