// The board's scopes and rows, its failure and empty looks, and a friend's reward collected once,
// against a recording peer that answers as the server would.
#include "BoardsFixture.h"
#include "Shot.h"
#include "engine/core/Log.h"
#include "engine/render/Texture.h"
#include "engine/ui/Button.h"
#include "game/core/PrefsHelper.h"
#include "tests/testkit/FakeServer.h"

namespace skarvel::boardstest {
namespace {

Json Row(int rank, const std::string& nick, int distance, float time, bool finished, bool own) {
    return {{"rank", rank}, {"nick", nick}, {"vehicle", "rusty"}, {"distance", distance}, {"time", time},
            {"finished", finished}, {"highlighted", own}, {"avatarBackground", {0.2, 0.4, 0.8}}};
}

Json BoardAnswer(const std::string& scope, Json rows, std::optional<std::string> country = std::nullopt) {
    Json j = {{"level", "forest01"}, {"scope", scope}};
    if (country) j["country"] = *country;
    j["rows"] = std::move(rows);
    return j;
}

class Boards : public BoardsTest {
protected:
    testkit::RecordingServer peer;
    ServerManager* server = nullptr;

    void Open(const std::string& level = "forest01") {
        server = Client(peer.base());
        ASSERT_TRUE(LoadScene());
        GameManager::SelectLevel(Resources::Load<Level>("Worlds/forest/" + level));
        Part("leaderboardPanel")->SetActive(true);
        Frames(1);
        ASSERT_NE(Board(), nullptr);
        EXPECT_EQ(Board()->level(), level);
    }
    static const Leaderboard::Row& RowOf(Object* o) { return o->GetComponent<LeaderboardRowScript>()->row(); }
    static Animator* Status() { return Board()->networkStatusAnimator.get(); }
};

TEST_F(Boards, DrawsEachScopeWithTheOwnRowAndIgnoresAnswersForAnotherScope) {
    peer.handler = [](const testkit::Seen& r) {
        if (r.target.ends_with("/leaderboards/forest01/friends"))
            return testkit::Answer{200, BoardAnswer("friends", {Row(1, "Ana", 900, 65.3f, true, false),
                                                                Row(0, "Me", 420, 30.5f, false, true)}).dump()};
        if (r.target.ends_with("/leaderboards/forest01/country"))
            return testkit::Answer{200, BoardAnswer("country", {Row(3, "Me", 420, 30.5f, false, true)}, "DE").dump()};
        if (r.target.ends_with("/leaderboards/forest01/global"))
            return testkit::Answer{200, BoardAnswer("global", {Row(1, "Ana", 900, 65.3f, true, false),
                                                               Row(2, "Bo", 700, 50, false, false),
                                                               Row(7, "Me", 420, 30.5f, false, true)}).dump()};
        return testkit::Answer{};
    };
    GameManager::SetInvite(std::string("ME42"));
    Open();
    LeaderboardScript* b = Board();
    EXPECT_EQ(b->scope(), "friends");  // nothing chosen yet
    ASSERT_TRUE(RunUntil([&] { return b->shown() && b->shown()->status == Leaderboard::Status::Ready; }));
    Frames(1);

    // Two rows and the invite row last; the own row glows, a rank of 0 shows no rank, and a
    // finished ride shows its time where the distance goes.
    std::vector<Object*> rows = Rows(b);
    ASSERT_EQ(rows.size(), 3u);
    auto* ana = rows[0]->GetComponent<LeaderboardRowScript>();
    auto* me = rows[1]->GetComponent<LeaderboardRowScript>();
    ASSERT_TRUE(ana && me);
    EXPECT_EQ(rows[2]->GetComponent<LeaderboardRowScript>(), nullptr);
    EXPECT_NE(rows[2]->GetComponent<Button>(), nullptr) << "the invite row";
    EXPECT_EQ(ana->nickText->text(), "Ana");
    EXPECT_EQ(ana->rankText->text(), "1");
    EXPECT_EQ(ana->distanceText->text(), "1:05.30");
    EXPECT_FALSE(Shown(ana->timeText->object()));
    EXPECT_FALSE(Shown(me->rankPanel.get()));
    EXPECT_EQ(me->distanceText->text(), "420m");
    EXPECT_EQ(me->timeText->text(), "30.50");
    EXPECT_EQ(me->background->color(), me->highlightedColor);
    EXPECT_EQ(ana->background->color(), ana->normalColor);
    EXPECT_TRUE(Shown(ana->vehicleImage->object()));
    EXPECT_EQ(ana->avatarBackground->color(), Color(0.2f, 0.4f, 0.8f, 1));
    EXPECT_FALSE(Status()->GetBool("Visible"));

    // Global, chosen while its board loads: the friends rows go at once and the loading look shows;
    // a late friends answer changes nothing.
    b->SetScope("global");
    EXPECT_EQ(Preferences::GetString("leaderboardScope"), "global");
    EXPECT_EQ(LeaderboardScript::preferredScope(), "global");
    EXPECT_EQ(b->shown()->status, Leaderboard::Status::Loading);
    Frames(1);
    // On a busy machine the global answer may already be in after that frame.
    const bool stillLoading = b->shown()->status == Leaderboard::Status::Loading;
    if (stillLoading) {
        EXPECT_TRUE(Rows(b).empty());
        EXPECT_TRUE(Status()->GetBool("Visible"));
        EXPECT_FALSE(Status()->GetBool("Failed"));
        EXPECT_TRUE(Shown(Part("leaderboardPanel")->transform().Find("leaderboardFrame/leaderboard/status/loading")->object()));
    }
    server->leaderboardStatusChanged.Invoke(server->leaderboards.at("forest01-friends"));
    Frames(1);
    if (stillLoading && b->shown()->status == Leaderboard::Status::Loading) {
        EXPECT_TRUE(Rows(b).empty());
    }
    ASSERT_TRUE(RunUntil([&] { return b->shown()->status == Leaderboard::Status::Ready; }));
    Frames(1);
    rows = Rows(b);
    ASSERT_EQ(rows.size(), 3u) << "no invite row outside the friends scope";
    EXPECT_EQ(RowOf(rows[2]).nick, "Me");
    EXPECT_TRUE(RowOf(rows[2]).highlighted);
    // The tabs: the chosen one in colour, the others grey.
    EXPECT_EQ(b->tabGlobal->color(), Color::white());
    EXPECT_EQ(b->tabFriends->color(), b->greyscaleMaterial);
    EXPECT_NE(b->tabFriends->sprite.get(), Resources::Load<Sprite>("Sprites/UI/ui_boards_tab_friends"));

    // The country board names its country: a flag when there is a picture, else the code.
    b->SetScope("country");
    ASSERT_TRUE(RunUntil([&] { return b->shown()->status == Leaderboard::Status::Ready; }));
    Frames(1);
    EXPECT_EQ(b->tabCountry->sprite.get(), Resources::Load<Sprite>("Flags/DE"));
    EXPECT_FALSE(Shown(b->countryCode->object()));
    EXPECT_TRUE(Shown(b->tabCountryTextSelectedOutline.get()));
    EXPECT_FALSE(Shown(b->tabCountryTextGreyscaleOutline.get()));
    b->SetCountry("ZZ");
    EXPECT_TRUE(Shown(b->countryCode->object()));
    EXPECT_EQ(b->countryCode->text(), "ZZ");
    EXPECT_EQ(b->tabCountry->sprite.get(), b->defaultFlag.get());
    b->SetCountry("../x");  // not a code: no file is looked for
    EXPECT_EQ(b->tabCountry->sprite.get(), b->defaultFlag.get());

    // On a TV there is nobody to invite from the board.
    Settings::Override("platform.tv", "true");
    AndroidHelper::Reset();
    b->SetScope("friends");
    Frames(1);
    EXPECT_EQ(Rows(b).size(), 2u);
}

TEST_F(Boards, AFailedFetchShowsTheFailureLookAndAnEmptyBoardSaysSo) {
    std::atomic<bool> fail{true};
    peer.handler = [&](const testkit::Seen& r) {
        if (fail) return testkit::Answer{500, "{}"};
        return testkit::Answer{200, BoardAnswer(r.target.ends_with("/global") ? "global" : "friends", Json::array()).dump()};
    };
    Preferences::SetString("leaderboardScope", "global");
    Open();
    LeaderboardScript* b = Board();
    EXPECT_EQ(b->scope(), "global");
    ASSERT_TRUE(RunUntil([&] { return b->shown()->status == Leaderboard::Status::Failed; }));
    Frames(2);
    EXPECT_TRUE(Status()->GetBool("Visible"));
    EXPECT_TRUE(Status()->GetBool("Failed"));
    EXPECT_TRUE(Rows(b).empty());
    EXPECT_FALSE(Shown(b->emptyPanel.get()));

    // Opening the board again asks again; a board without rides says it is empty.
    fail = false;
    Part("leaderboardPanel")->SetActive(false);
    Part("leaderboardPanel")->SetActive(true);
    ASSERT_TRUE(RunUntil([&] { return b->shown()->status == Leaderboard::Status::Ready; }));
    Frames(2);
    EXPECT_FALSE(Status()->GetBool("Visible"));
    EXPECT_TRUE(Rows(b).empty());
    EXPECT_TRUE(Shown(b->emptyPanel.get()));
    EXPECT_EQ(peer.seen("/leaderboards/forest01/global").size(), 2u);
}

TEST_F(Boards, AvatarPicturesComeUpTheRightWayRound) {
    peer.handler = [](const testkit::Seen& r) {
        if (r.target.ends_with("/avatars/ana.png"))
            return testkit::Answer{200, shot::PngRows(4, {0xff0000ff, 0xff0000ff, 0x0000ffff, 0x0000ffff}), "image/png"};
        return testkit::Answer{200, BoardAnswer("friends", Json::array()).dump()};
    };
    Open();
    LeaderboardScript* b = Board();
    ASSERT_TRUE(RunUntil([&] { return b->shown()->status == Leaderboard::Status::Ready; }));
    // A board answer with an avatar: the row asks for the picture and shows it.
    Json answer = BoardAnswer("friends", {Row(1, "Ana", 900, 60, false, false)});
    answer["rows"][0]["avatarUrl"] = peer.base() + "/avatars/ana.png";
    ASSERT_TRUE(server->ParseLeaderboard(answer));
    Frames(1);
    ASSERT_EQ(Rows(b).size(), 1u);
    auto* row = Rows(b)[0]->GetComponent<LeaderboardRowScript>();
    Sprite* before = row->avatarImage->sprite.get();
    ASSERT_TRUE(RunUntil([&] { return row->avatarImage->sprite.get() != before; }));
    Texture2D* t = row->avatarImage->sprite->texture();
    ASSERT_TRUE(t && t->EnsurePixels());
    // Textures keep their bottom row first: blue at the bottom, red on top, as in the file.
    EXPECT_EQ(t->GetPixel(0, 0), Color(0, 0, 1, 1));
    EXPECT_EQ(t->GetPixel(0, 3), Color(1, 0, 0, 1));
}

TEST_F(Boards, WithoutAServerClientTheBoardSaysItCouldNotLoad) {
    ASSERT_TRUE(LoadScene());
    GameManager::SelectLevel(Resources::Load<Level>("Worlds/forest/forest01"));
    Part("leaderboardPanel")->SetActive(true);
    Frames(2);
    EXPECT_TRUE(Status()->GetBool("Failed"));
}

class FriendsPanel : public BoardsTest {
protected:
    testkit::RecordingServer peer;
};

TEST_F(FriendsPanel, ARewardIsCollectedOnceAndTheOtherRowsStay) {
    std::atomic<int> claims{0};
    peer.handler = [&](const testkit::Seen& r) {
        if (r.method == "DELETE" && r.target.ends_with("/friend/ANA/reward")) {
            // Exactly one claim succeeds, as on the server.
            bool first = claims++ == 0;
            Json j = {{"friends", {{{"invite", "ANA"}, {"nick", "Ana"}, {"vehicles", 2}, {"scores", 5}, {"reward", 0}},
                                   {{"invite", "BO"}, {"nick", "Bo"}, {"vehicles", 1}, {"scores", 1}, {"reward", 0}}}},
                      {"success", first}};
            return testkit::Answer{200, j.dump()};
        }
        return testkit::Answer{};
    };
    ServerManager* server = Client(peer.base());
    server->friends = std::vector<Friend>{{"ANA", "Ana", 2, 5, 15}, {"BO", "Bo", 1, 1, 0}};
    ASSERT_TRUE(LoadScene());
    GameManager::SetGems(3);
    Object* panel = Part("friends");
    panel->SetActive(true);
    Frames(2);
    FriendsList* list = Friends();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(Shown(list->list.get()));
    EXPECT_FALSE(Shown(list->empty.get()));
    auto rows = list->scrollPanel->GetComponentsInChildren<FriendsListRow>();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->nick->text(), "Ana");
    EXPECT_EQ(rows[0]->vehicles->text(), "2");
    EXPECT_EQ(rows[0]->scores->text(), "5");
    EXPECT_EQ(rows[0]->rewardText->text(), "15");
    EXPECT_TRUE(Shown(rows[0]->rewardButton->object()));
    EXPECT_FALSE(Shown(rows[1]->rewardButton->object()));

    // Two taps before the answer ask once; the gems come once.
    rows[0]->rewardButton->Press();
    rows[0]->rewardButton->Press();
    ASSERT_TRUE(RunUntil([&] { return claims.load() >= 1 && HttpClient::pendingCount() == 0; }));
    Frames(3);
    EXPECT_EQ(claims.load(), 1);
    EXPECT_EQ(GameManager::gems(), 18);
    rows = list->scrollPanel->GetComponentsInChildren<FriendsListRow>();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(Shown(rows[0]->rewardButton->object()));
    EXPECT_EQ(rows[1]->nick->text(), "Bo");
    EXPECT_EQ((*server->friends)[0].reward, 0);

    // A claim the server refuses leaves the gems alone.
    list->CollectReward(Friend{"ANA", "Ana", 2, 5, 15});
    ASSERT_TRUE(RunUntil([&] { return claims.load() >= 2 && HttpClient::pendingCount() == 0; }));
    Frames(3);
    EXPECT_EQ(GameManager::gems(), 18);
}

TEST_F(FriendsPanel, AClaimCutShortByTheDailyLimitAddsOnlyWhatTheServerPaid) {
    peer.handler = [](const testkit::Seen&) {
        Json j = {{"friends", {{{"invite", "CY"}, {"nick", "Cy"}, {"vehicles", 3}, {"scores", 9}, {"reward", 8}}}},
                  {"success", true}};
        return testkit::Answer{200, j.dump()};
    };
    ServerManager* server = Client(peer.base());
    server->friends = std::vector<Friend>{{"CY", "Cy", 3, 9, 20}};
    ASSERT_TRUE(LoadScene());
    GameManager::SetGems(0);
    Part("friends")->SetActive(true);
    Frames(2);
    Friends()->CollectReward((*server->friends)[0]);
    ASSERT_TRUE(RunUntil([&] { return !peer.seen("/friend/CY/reward").empty() && HttpClient::pendingCount() == 0; }));
    Frames(3);
    EXPECT_EQ(GameManager::gems(), 12);
    auto rows = Friends()->scrollPanel->GetComponentsInChildren<FriendsListRow>();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->rewardText->text(), "8") << "the rest waits for another day";
}

TEST_F(FriendsPanel, HighlightsTheInvitingFriendAndShowsTheEmptyLookWithoutFriends) {
    ServerManager* server = Client(peer.base());
    ASSERT_TRUE(LoadScene());
    Object* panel = Part("friends");
    panel->SetActive(true);
    Frames(2);
    FriendsList* list = Friends();
    EXPECT_FALSE(Shown(list->list.get()));
    EXPECT_TRUE(Shown(list->empty.get()));
    EXPECT_TRUE(PrefsHelper::IsMessageShown("FriendsBadge", false)) << "opening the panel marks it seen";

    server->friends = std::vector<Friend>{{"ANA", "Ana", 2, 5, 0}, {"BO", "Bo", 1, 1, 0}};
    panel->SetActive(false);
    AndroidHelper::SetLastUrl(std::string("https://game.example.com/i/BO"));
    GameManager::HandleUrl();
    panel->SetActive(true);
    Frames(2);
    auto rows = list->scrollPanel->GetComponentsInChildren<FriendsListRow>();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->background->color(), rows[0]->normalColor);
    EXPECT_EQ(rows[1]->background->color(), rows[1]->highlightedColor);
}

}  // namespace
}  // namespace skarvel::boardstest
