// The API over real HTTP: identity, state, rides and boards, ghosts, friends, purchases.
#include <set>
#include <thread>

#include "ApiFixture.h"
#include "backend/store/Store.h"

namespace skarvel::backend::test {
namespace {

namespace st = store;

TEST_F(ApiTest, StartRegistersAndBindsTheDevice) {
    Player p = NewPlayer();
    json a = StartPlayer(p, {{"preferredLanguage", "de-AT"}});
    EXPECT_EQ(a["profile"]["uuid"], p.profile);
    EXPECT_GT(a["profile"]["playerId"].get<int64_t>(), 0);
    EXPECT_EQ(a["profile"]["country"], "AT");
    std::string invite = a["profile"]["invite"];
    EXPECT_FALSE(invite.empty());
    EXPECT_EQ(a["configuration"]["freeGift"], 4);
    EXPECT_EQ(a["gift"]["jams"], 10);
    EXPECT_EQ(a["levels"]["l3"]["price"]["jams"], 5);
    EXPECT_EQ(a["message"]["title"], "News");
    EXPECT_FALSE(a.contains("update"));  // release notes are not for new players

    json b = StartPlayer(p);
    EXPECT_EQ(b["profile"]["playerId"], a["profile"]["playerId"]);
    EXPECT_EQ(b["profile"]["invite"], invite);
    EXPECT_FALSE(b.contains("message"));  // handed out once
    EXPECT_EQ(b["gift"]["jams"], 10);     // offered until consumed
    EXPECT_EQ(Post(p, "/gift", {{"action", "delete"}})["success"], true);
    EXPECT_EQ(Post(p, "/gift", {{"action", "delete"}})["success"], false);
    {
        auto c = service->db().lease();
        EXPECT_EQ(st::LoadState(*c, a["profile"]["playerId"].get<int64_t>()).jams, 10);
    }
    EXPECT_FALSE(StartPlayer(p).contains("gift"));
}

TEST_F(ApiTest, ForeignDeviceIsRefusedAndChangesNothing) {
    Player p = NewPlayer();
    json start = StartPlayer(p, {{"state", {{"jams", 3}, {"coins", 50}, {"vehicles", json::object()}, {"scores", json::object()}}}});
    int64_t id = start["profile"]["playerId"];
    Player thief{p.profile, NewPlayer().device};
    StartPlayer(thief, {{"state", {{"jams", 999}, {"coins", 999}, {"vehicles", json::object()}, {"scores", json::object()}}}}, 403);
    Ride(thief, "l1", 500, 20, {}, 403);
    Post(thief, "/state", {{"context", "refuel"}, {"gems", 100}, {"coins", 0}}, 403);
    EXPECT_EQ(Call(thief, "DELETE", "/friend/ABC/reward").status, 403);
    // The device of p cannot be taken over by a new profile either.
    StartPlayer(Player{NewPlayer().profile, p.device}, {}, 403);
    auto c = service->db().lease();
    st::State s = st::LoadState(*c, id);
    EXPECT_EQ(s.jams, 3);
    EXPECT_EQ(s.coins, 50);
    EXPECT_EQ(st::RideCount(*c), 0);
}

TEST_F(ApiTest, RecoverRestoresOnlyForABoundDevice) {
    Player old = NewPlayer();
    json st0 = {{"jams", 7}, {"coins", 70}, {"vehicles", {{"car", {2, 1, 1, 1}}}}, {"scores", json::object()}};
    StartPlayer(old, {{"state", st0}});
    Ride(old, "l1", 480, 20.5);
    // A fresh install with the recovery keys of the old profile gets it back, rides included.
    Player fresh = NewPlayer();
    json a = StartPlayer(fresh, {{"recover", {{"profile", old.profile}, {"device", old.device}}}});
    EXPECT_EQ(a["profile"]["uuid"], old.profile);
    EXPECT_EQ(a["state"]["jams"], 7);
    EXPECT_EQ(a["state"]["coins"], 80);
    EXPECT_EQ(a["state"]["vehicles"]["car"][0], 2);
    EXPECT_EQ(a["state"]["scores"]["l1"]["distance"], 480);
    EXPECT_EQ(a["levels"]["l1"]["rank"], 1);
    Post(Player{old.profile, fresh.device}, "/refresh", json::object());
    // Keys naming a device that was never bound to that profile recover nothing.
    Player other = NewPlayer();
    json b = StartPlayer(other, {{"recover", {{"profile", old.profile}, {"device", NewPlayer().device}}}});
    EXPECT_EQ(b["profile"]["uuid"], other.profile);
    EXPECT_FALSE(b.contains("state"));
}

TEST_F(ApiTest, RideLeaderboardGhostRoundTrip) {
    Player a = NewPlayer(), b = NewPlayer();
    StartPlayer(a);
    StartPlayer(b);
    json r = Ride(a, "l1", 600, 30.5);
    EXPECT_TRUE(r["upload"].get<bool>());
    const json& board = r["leaderboard"];
    EXPECT_EQ(board["level"], "l1");
    EXPECT_EQ(board["scope"], "global");
    ASSERT_EQ(board["rows"].size(), 1u);
    EXPECT_EQ(board["rows"][0]["distance"], 600);
    EXPECT_EQ(board["rows"][0]["highlighted"], true);
    EXPECT_EQ(board["rows"][0]["avatarBackground"].size(), 3u);
    EXPECT_EQ(board["rank"]["rank"], 1);

    // A ghost file: header, vehicle "car", origin, two samples; bytes of every value.
    std::string ghost("GHO\x02\x03" "car", 8);
    ghost += std::string("\xd2\x04\x00\x00\xc8\xff\xff\xff\x67\x01\x00\x00", 12);
    ghost += std::string("\x05\x7f\x81\x00\x01\x00\x00\x00", 8);
    std::string rideUuid = service->db().lease()->exec("SELECT uuid FROM rides").text(0, 0);
    Reply up = Call(a, "POST", "/ride/" + rideUuid + "/ghost", ghost, {{"Content-Type", "application/binary"}});
    EXPECT_EQ(up.status, 200) << up.body;
    // Another player racing on l1 is offered a's ride, with a download address.
    json lb = Post(b, "/leaderboards/l1/global", json::object());
    ASSERT_TRUE(lb.contains("ghost")) << lb.dump();
    EXPECT_EQ(lb["ghost"]["ride"], rideUuid);
    EXPECT_EQ(lb["ghost"]["personalBest"], false);
    EXPECT_FALSE(lb.contains("rank"));
    std::string url = lb["ghost"]["url"];
    std::string prefix = "http://127.0.0.1:" + std::to_string(port);
    ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
    Reply down = Http(port, "GET", url.substr(prefix.size()));
    EXPECT_EQ(down.status, 200);
    EXPECT_EQ(down.body, ghost);
    // At the top, a player is offered their own best back.
    EXPECT_EQ(Post(a, "/leaderboards/l1/global", json::object())["ghost"]["personalBest"], true);

    // Not better: no upload wanted; sent twice: counted once.
    EXPECT_FALSE(Ride(a, "l1", 500, 10)["upload"].get<bool>());
    json again = {{"uuid", rideUuid}};
    EXPECT_FALSE(Ride(a, "l1", 600, 30.5, again)["upload"].get<bool>());
    auto c = service->db().lease();
    EXPECT_EQ(st::RideCount(*c), 2);
    EXPECT_EQ(st::LoadState(*c, st::ProfileByUuid(*c, a.profile)->id).coins, 20);
    // Ghost checks: a second, different file is refused; a stranger cannot upload.
    EXPECT_EQ(Call(a, "POST", "/ride/" + rideUuid + "/ghost", ghost + "x").status, 409);
    EXPECT_EQ(Call(b, "POST", "/ride/" + rideUuid + "/ghost", ghost).status, 404);
}

TEST_F(ApiTest, RankingOrderAndTies) {
    // distance, time -> expected rank
    struct Case {
        int distance;
        double time;
        int rank;
    } cases[] = {{600, 30, 4}, {600, 25, 2}, {700, 50, 1}, {600, 25, 2}, {100, 1, 5}};
    std::vector<Player> players;
    for (const Case& c : cases) {
        players.push_back(NewPlayer());
        StartPlayer(players.back());
        Ride(players.back(), "l2", c.distance, c.time);
    }
    json lb = Post(players[0], "/leaderboards/l2/global", json::object());
    const json& rows = lb["rows"];
    ASSERT_EQ(rows.size(), 5u);
    std::vector<int> ranks;
    for (const auto& r : rows) ranks.push_back(r["rank"]);
    EXPECT_EQ(ranks, (std::vector<int>{1, 2, 2, 4, 5}));
    EXPECT_EQ(rows[1]["nick"], StartPlayer(players[1])["profile"]["nick"]);  // the earlier of the tie first
    EXPECT_EQ(rows[3]["highlighted"], true);
    for (size_t i = 0; i < players.size(); ++i)
        EXPECT_EQ(Post(players[i], "/leaderboards/l2/global", json::object())["rank"]["rank"], cases[i].rank);
    // Only a better ride changes the best: one row per player.
    Ride(players[0], "l2", 650, 40);
    json after = Post(players[0], "/leaderboards/l2/global", json::object());
    EXPECT_EQ(after["rows"].size(), 5u);
    EXPECT_EQ(after["rank"]["rank"], 2);
    EXPECT_EQ(StartPlayer(players[0])["levels"]["l2"]["rank"], 2);
}

TEST_F(ApiTest, ScopesFriendsCountryGlobal) {
    Player a = NewPlayer(), b = NewPlayer(), c = NewPlayer();
    std::string inviteA = StartPlayer(a, {{"preferredLanguage", "fr-FR"}})["profile"]["invite"];
    StartPlayer(b, {{"preferredLanguage", "fr-FR"}, {"url", "https://skarvel.example/i/" + inviteA}});
    StartPlayer(c, {{"preferredLanguage", "de-DE"}});
    Ride(a, "l1", 300, 10);
    Ride(b, "l1", 200, 10);
    Ride(c, "l1", 400, 10);
    auto count = [&](const Player& p, const std::string& scope) {
        return Post(p, "/leaderboards/l1/" + scope, json::object())["rows"].size();
    };
    EXPECT_EQ(count(a, "friends"), 2u);
    EXPECT_EQ(count(c, "friends"), 1u);
    EXPECT_EQ(count(a, "country"), 2u);
    EXPECT_EQ(count(c, "country"), 1u);
    EXPECT_EQ(count(a, "global"), 3u);
    json fr = Post(b, "/leaderboards/l1/country", json::object());
    EXPECT_EQ(fr["country"], "FR");
    EXPECT_EQ(fr["rank"]["rank"], 2);
    EXPECT_FALSE(fr.contains("ghost"));  // nobody uploaded one
    json ride = Ride(c, "l1", 100, 10, {{"leaderboardScope", "friends"}});
    EXPECT_EQ(ride["leaderboard"]["scope"], "friends");
}

TEST_F(ApiTest, FriendRewardIsClaimedOnceUnderConcurrency) {
    Player a = NewPlayer(), b = NewPlayer();
    json sa = StartPlayer(a);
    std::string inviteB = StartPlayer(b)["profile"]["invite"];
    Post(a, "/refresh", {{"url", "skarvel://open/i/" + inviteB}});
    Ride(b, "l1", 100, 10);
    json friends = Post(a, "/refresh", json::object())["friends"];
    ASSERT_EQ(friends.size(), 1u);
    EXPECT_EQ(friends[0]["invite"], inviteB);
    EXPECT_EQ(friends[0]["scores"], 1);
    EXPECT_EQ(friends[0]["reward"], 6);  // on joining 5, per level 1

    std::atomic<int> wins{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            Reply r = Call(a, "DELETE", "/friend/" + inviteB + "/reward");
            if (r.status == 200 && json::parse(r.body)["success"] == true) ++wins;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wins.load(), 1);
    json after = json::parse(Call(a, "DELETE", "/friend/" + inviteB + "/reward").body);
    EXPECT_EQ(after["success"], false);
    EXPECT_EQ(after["friends"][0]["reward"], 0);
    auto c = service->db().lease();
    EXPECT_EQ(st::LoadState(*c, sa["profile"]["playerId"].get<int64_t>()).jams, 6);
    EXPECT_EQ(Call(a, "DELETE", "/friend/NOSUCH/reward").status, 404);
}

TEST_F(ApiTest, PricesAndPurchases) {
    Player p = NewPlayer();
    StartPlayer(p, {{"state", {{"jams", 4}, {"coins", 1000}, {"vehicles", {{"car", {1, 1, 1, 1}}}}, {"scores", json::object()}}}});
    json level = {{"type", "level"}, {"level", "l3"}, {"price", {{"jams", 5}, {"coins", 0}}}};
    EXPECT_EQ(Post(p, "/buy", level, 409)["success"], false);  // 4 gems are not enough
    Post(p, "/state", {{"context", "free-gift"}, {"gems", 3}, {"coins", 0}});
    json bought = Post(p, "/buy", level);
    EXPECT_EQ(bought["success"], true);
    EXPECT_FALSE(bought["levels"].contains("l3"));
    Post(p, "/buy", {{"type", "level"}, {"level", "l1"}, {"price", {{"jams", 1}, {"coins", 0}}}}, 409);

    Post(p, "/buy", {{"type", "vehicle"}, {"vehicle", "truck"}, {"gems", 0}, {"coins", 800}});
    Post(p, "/buy", {{"type", "upgrade"}, {"vehicle", "truck"}, {"upgrade", 2}, {"level", 2}, {"gems", 0}, {"coins", 8}});
    Post(p, "/buy", {{"type", "upgrade"}, {"vehicle", "truck"}, {"upgrade", 2}, {"level", 4}, {"gems", 0}, {"coins", 8}}, 409);
    Post(p, "/buy", {{"type", "upgrade"}, {"vehicle", "bike"}, {"upgrade", 0}, {"level", 2}, {"gems", 0}, {"coins", 8}}, 409);
    // A purchase paid with converted gems reports negative coins: the surplus is credited.
    Post(p, "/buy", {{"type", "vehicle"}, {"vehicle", "quad"}, {"gems", 1}, {"coins", -50}});
    Post(p, "/state", {{"context", "refuel"}, {"gems", -100}, {"coins", 0}}, 409);
    auto c = service->db().lease();
    st::State s = st::LoadState(*c, st::ProfileByUuid(*c, p.profile)->id);
    EXPECT_EQ(s.jams, 1);  // 4 + 3 - 5 - 1
    EXPECT_EQ(s.coins, 1000 - 800 - 8 + 50);
    ASSERT_EQ(s.vehicles.size(), 3u);
    EXPECT_EQ(s.vehicles[1].id, "truck");
    EXPECT_EQ(s.vehicles[1].upgrades[2], 2);
}

TEST_F(ApiTest, ResetIssuesANewDeviceAndClearsTheServerCopy) {
    Player p = NewPlayer();
    StartPlayer(p, {{"state", {{"jams", 9}, {"coins", 90}, {"vehicles", json::object()}, {"scores", json::object()}}}});
    Ride(p, "l1", 300, 10);
    json r = Post(p, "/reset", {{"state", EmptyState()}});
    std::string device = r["device"];
    EXPECT_EQ(device.size(), 36u);
    EXPECT_NE(device, p.device);
    Post(p, "/refresh", json::object());  // a client that missed the answer is not locked out
    Player now{p.profile, device};
    Post(now, "/refresh", json::object());
    json lb = Post(now, "/leaderboards/l1/global", json::object());
    EXPECT_TRUE(lb["rows"].empty());
    auto c = service->db().lease();
    st::State s = st::LoadState(*c, st::ProfileByUuid(*c, p.profile)->id);
    EXPECT_EQ(s.jams, 0);
    EXPECT_EQ(s.coins, 0);
}

TEST_F(ApiTest, ResetKeepsOnlyTheNewestUnusedDevicesBound) {
    Player p = NewPlayer();
    int64_t id = StartPlayer(p)["profile"]["playerId"];
    // A client that keeps missing the answer resets again and again from its old device.
    std::vector<std::string> issued;
    for (int i = 0; i < 6; ++i) issued.push_back(Post(p, "/reset", {{"state", EmptyState()}})["device"]);
    auto devices = [&] { return st::DevicesOf(*service->db().lease(), id).size(); };
    EXPECT_EQ(devices(), 3u);  // the old device and the two newest handed out
    Post(p, "/refresh", json::object());
    Post(Player{p.profile, issued[1]}, "/refresh", json::object(), 403);
    // The first use of a handed-out device ends the old one and the other handed-out ones.
    Player now{p.profile, issued[5]};
    Post(now, "/start", {{"state", EmptyState()}});
    Post(p, "/refresh", json::object(), 403);
    Post(Player{p.profile, issued[4]}, "/refresh", json::object(), 403);
    Post(now, "/refresh", json::object());
    EXPECT_EQ(devices(), 1u);
    // A reset from the device in use starts the cycle again.
    Player next{p.profile, Post(now, "/reset", {{"state", EmptyState()}})["device"]};
    Post(now, "/refresh", json::object());
    Post(next, "/state", {{"context", "free-gift"}, {"gems", 1}, {"coins", 0}});
    Post(now, "/refresh", json::object(), 403);
}

TEST_F(ApiTest, RepeatedRequestIdsAreAnsweredWithoutApplyingTwice) {
    json cfg = BaseConfig();
    cfg["requestIds"] = {{"keep", 4}};
    Start(cfg);
    Player p = NewPlayer();
    int64_t id = StartPlayer(p, {{"state", {{"jams", 0}, {"coins", 100}, {"vehicles", json::object()},
                                            {"scores", json::object()}}}})["profile"]["playerId"];
    auto coins = [&] { return st::LoadState(*service->db().lease(), id).coins; };
    auto withId = [](int n) { return std::map<std::string, std::string>{{"KX-Request-UUID", Uuid(n, 9)}}; };
    json gain = {{"context", "double-earnings"}, {"gems", 0}, {"coins", 50}};
    json spend = {{"type", "vehicle"}, {"vehicle", "truck"}, {"gems", 0}, {"coins", 120}};
    json refuel = {{"context", "refuel"}, {"gems", -5}, {"coins", 0}};
    struct Step {
        const char* path;
        json body;
        int request, status;
        int64_t coinsAfter;
    } steps[] = {
        {"/state", gain, 1, 200, 150},
        {"/state", gain, 1, 200, 150},   // re-sent: same answer, not applied
        {"/buy", spend, 2, 200, 30},
        {"/buy", spend, 2, 200, 30},
        {"/state", refuel, 3, 409, 30},  // refused: the repeat is refused the same way
        {"/state", gain, 4, 200, 80},
        {"/state", refuel, 3, 409, 80},
        {"/state", gain, 2, 409, 80},    // an id of a purchase cannot apply a state change
    };
    for (const Step& step : steps) {
        Reply r = Call(p, "POST", step.path, step.body.dump(), withId(step.request));
        EXPECT_EQ(r.status, step.status) << step.path << " " << step.request << ": " << r.body;
        EXPECT_EQ(coins(), step.coinsAfter) << step.path << " " << step.request;
    }
    EXPECT_EQ(Call(p, "POST", "/state", gain.dump(), withId(1)).body, R"({"success":true})");
    // Without the header every report counts, as before; a malformed id is refused.
    Post(p, "/state", gain);
    Post(p, "/state", gain);
    EXPECT_EQ(coins(), 180);
    Post(p, "/state", gain, 400, {{"KX-Request-UUID", "not-a-uuid"}});
    // Only the newest few ids are kept per player.
    for (int n = 10; n < 16; ++n) Post(p, "/state", gain, 200, withId(n));
    auto c = service->db().lease();
    EXPECT_EQ(c->exec("SELECT COUNT(*) FROM request_ids WHERE player_id = ?", {id}).i64(0, 0), 4);
}

TEST_F(ApiTest, FriendRewardsNeedARankedRideAndAreCappedPerDay) {
    json cfg = BaseConfig();
    cfg["friendReward"] = {{"onJoin", 5}, {"perScore", 1}, {"perVehicle", 1}, {"max", 50}, {"perDay", 12}};
    Start(cfg);
    Player a = NewPlayer();
    json sa = StartPlayer(a);
    std::string link = "https://x.example/i/" + sa["profile"]["invite"].get<std::string>();
    std::vector<std::string> invites;
    std::vector<Player> friends;
    for (int i = 0; i < 3; ++i) {
        friends.push_back(NewPlayer());
        invites.push_back(StartPlayer(friends.back(), {{"url", link}})["profile"]["invite"]);
        // Vehicles bought for nothing do not make a throwaway friend worth anything.
        for (const char* v : {"v1", "v2"})
            Post(friends.back(), "/buy", {{"type", "vehicle"}, {"vehicle", v}, {"gems", 0}, {"coins", 0}});
    }
    auto claim = [&](int i) {
        return json::parse(Call(a, "DELETE", "/friend/" + invites[i] + "/reward").body)["success"].get<bool>();
    };
    EXPECT_FALSE(claim(0));
    EXPECT_EQ(Post(a, "/refresh", json::object())["friends"][0]["reward"], 0);
    for (const Player& f : friends) Ride(f, "l1", 100, 10);
    EXPECT_EQ(Post(a, "/refresh", json::object())["friends"][0]["reward"], 8);  // 5 + 1 level + 2 vehicles
    auto gems = [&] { return st::LoadState(*service->db().lease(), sa["profile"]["playerId"].get<int64_t>()).jams; };
    EXPECT_TRUE(claim(0));
    EXPECT_TRUE(claim(1));   // 4 of its 8: the day's cap of 12 is reached
    EXPECT_FALSE(claim(2));
    EXPECT_EQ(gems(), 12);
    EXPECT_EQ(Post(a, "/refresh", json::object())["friends"][1]["reward"], 4);
    now += 86400;
    EXPECT_TRUE(claim(1));
    EXPECT_TRUE(claim(2));
    EXPECT_FALSE(claim(0));
    EXPECT_EQ(gems(), 24);
}

class FirstStartTest : public ApiTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override { Start(BaseConfig(), GetParam(), 16); }
};

TEST_P(FirstStartTest, ConcurrentFirstStartsMakeOneProfilePerDevice) {
    if (IsSkipped()) return;
    constexpr int kClients = 40;
    auto race = [&](auto&& who) {
        std::vector<Reply> replies(kClients);
        std::vector<std::thread> threads;
        for (int i = 0; i < kClients; ++i)
            threads.emplace_back([&, i] {
                json body = {{"state", EmptyState()}};
                replies[i] = Call(who(i), "POST", "/start", body.dump());
            });
        for (auto& t : threads) t.join();
        return replies;
    };
    auto count = [&](const char* sql) { return service->db().lease()->exec(sql).i64(0, 0); };
    // One new identity started many times at once: every start answers as the same player.
    Player one = NewPlayer();
    std::set<int64_t> ids;
    for (const Reply& r : race([&](int) { return one; })) {
        ASSERT_EQ(r.status, 200) << r.body;
        ids.insert(json::parse(r.body)["profile"]["playerId"].get<int64_t>());
    }
    EXPECT_EQ(ids.size(), 1u);
    // One new device with many new profiles: exactly one profile, nothing left without a device.
    std::string device = NewPlayer().device;
    std::vector<Player> many;
    for (int i = 0; i < kClients; ++i) many.push_back({NewPlayer().profile, device});
    int ok = 0;
    for (const Reply& r : race([&](int i) { return many[i]; })) {
        EXPECT_TRUE(r.status == 200 || r.status == 403) << r.status << " " << r.body;
        ok += r.status == 200;
    }
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM profiles"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM profiles p WHERE NOT EXISTS"
                    " (SELECT 1 FROM devices d WHERE d.player_id = p.id)"),
              0);
}

INSTANTIATE_TEST_SUITE_P(Stores, FirstStartTest, ::testing::Values("sqlite", "postgresql"));

TEST_F(ApiTest, LoginsNeedAVerifier) {
    Player a = NewPlayer();
    StartPlayer(a);
    json login = {{"auth", {{"provider", "facebook"}, {"token", "test:fb1"}}}};
    Post(a, "/auth", login, 401);  // no development logins unless the setting says so

    json cfg = BaseConfig();
    cfg["devAuth"] = true;
    Start(cfg);
    Player b = NewPlayer(), other = NewPlayer();
    StartPlayer(b, {{"state", {{"jams", 8}, {"coins", 0}, {"vehicles", json::object()}, {"scores", json::object()}}}});
    json linked = Post(b, "/auth", login);
    EXPECT_EQ(linked["accounts"][0]["provider"], "facebook");
    EXPECT_EQ(linked["accounts"][0]["id"], "fb1");
    Post(b, "/auth", {{"auth", {{"provider", "facebook"}, {"token", "forged"}}}}, 401);
    // The same account on another install switches that install to b's profile.
    json switched = StartPlayer(other, {{"auth", login["auth"]}});
    EXPECT_EQ(switched["profile"]["uuid"], b.profile);
    EXPECT_EQ(switched["state"]["jams"], 8);
    Post(Player{b.profile, other.device}, "/refresh", json::object());
}

TEST_F(ApiTest, EventsPushAndAppLinksAreStored) {
    Player p = NewPlayer();
    StartPlayer(p, {{"msgService", "fcm"}, {"msgToken", "tok1"}});
    json ev = {{"level", "l1"}, {"uuid", Uuid(77, 5)}, {"event", "ride.start"}, {"value", 0}, {"player", p.profile}};
    Post(p, "/event", ev);
    Post(p, "/event", ev);  // the same event twice is stored once
    Post(p, "/register_device", {{"msgService", "fcm"}, {"msgToken", "tok2"}});
    Post(p, "/deferred_app_link", {{"appLink", "https://x.example/promo"}});
    auto c = service->db().lease();
    EXPECT_EQ(c->exec("SELECT COUNT(*) FROM events WHERE event = 'ride.start'").i64(0, 0), 1);
    EXPECT_NE(c->exec("SELECT data FROM events").text(0, 0).find("\"level\":\"l1\""), std::string::npos);
    EXPECT_EQ(st::Push(*c, p.device)->second, "tok2");
    EXPECT_EQ(c->exec("SELECT url FROM app_links").text(0, 0), "https://x.example/promo");
}

TEST_F(ApiTest, HostileAndMalformedInputGetsAClear4xx) {
    Player p = NewPlayer();
    StartPlayer(p);
    auto post = [&](const std::string& path, const std::string& body) { return Call(p, "POST", path, body).status; };
    std::string deep(100, '[');
    struct Case {
        const char* what;
        int got, want;
    } cases[] = {
        {"malformed JSON", post("/ride", "{\"uuid\": "), 400},
        {"not an object", post("/state", "[1,2]"), 400},
        {"wrong kind", post("/state", R"({"context":"refuel","gems":"lots","coins":0})"), 400},
        {"deep nesting", post("/event", "{\"a\":" + deep + "}"), 400},
        {"unknown path", post("/nothing", "{}"), 404},
        {"unknown path outside the API", Http(port, "GET", "/etc/passwd").status, 404},
        {"wrong method", Call(p, "GET", "/start").status, 405},
        {"wrong method on reward", Call(p, "POST", "/friend/ABC/reward").status, 405},
        {"injection in a level segment", post("/leaderboards/l1'%20OR%201=1--/global", "{}"), 404},
        {"injection in an invite segment", Call(p, "DELETE", "/friend/x';DROP%20TABLE%20friends;--/reward").status, 404},
        {"injection in a JSON identifier",
         post("/buy", R"({"type":"vehicle","vehicle":"car'; DROP TABLE vehicles;--","gems":0,"coins":0})"), 400},
        {"bad ride UUID", post("/ride/not-a-uuid/ghost", "GHO"), 400},
        {"bad ghost header", post("/ride/" + Uuid(1, 9) + "/ghost", "GHX\x02"), 422},
        {"ghost over 128 KiB", post("/ride/" + Uuid(1, 9) + "/ghost", std::string(129 * 1024, 'G')), 413},
        {"body over the limit", post("/event", "{\"a\":\"" + std::string(300 * 1024, 'x') + "\"}"), 413},
        {"unknown scope", post("/leaderboards/l1/galaxy", "{}"), 404},
        {"unknown level board", post("/leaderboards/l9/global", "{}"), 404},
        {"bad context", post("/state", R"({"context":"cheat","gems":1,"coins":0})"), 400},
        {"bad gift action", post("/gift", R"({"action":"take"})"), 400},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

    std::map<std::string, std::string> badHeaders = {{"KX-Profile-UUID", "' OR 1=1 --"}, {"KX-Device-UUID", p.device}};
    EXPECT_EQ(Http(port, "POST", "/api/simple/refresh", "{}", badHeaders).status, 400);
    EXPECT_EQ(Http(port, "POST", "/api/simple/refresh", "{}").status, 400);  // no identity at all
    // A request the HTTP parser cannot read.
    EXPECT_EQ(RawHttp(port, "BLAH\r\n\r\n").rfind("HTTP/1.1 400", 0), 0u);
    EXPECT_EQ(Http(port, "GET", "/healthz").status, 200);
}

TEST_F(ApiTest, ImplausibleRidesAreRefused) {
    Player p = NewPlayer();
    StartPlayer(p);
    struct Case {
        const char* what;
        json change;
        int status;
    } cases[] = {
        {"unknown level", {{"level", "nowhere"}}, 422},
        {"level of another world", {{"world", "w2"}}, 422},
        {"past the level's end", {{"distance", 1001}}, 422},
        {"negative time", {{"time", -1.0}}, 422},
        {"faster than any vehicle", {{"distance", 900}, {"time", 1.0}}, 422},
        {"upgrade beyond the last level", {{"upgrades", {1, 12, 1, 1}}}, 422},
        {"too many upgrade kinds", {{"upgrades", {1, 1, 1, 1, 1}}}, 400},
        {"timestamp from the future", {{"timestamp", now.load() + 3 * 86400}}, 422},
        {"unknown reason", {{"reason", "teleport"}}, 400},
        {"bad uuid", {{"uuid", "1234"}}, 400},
        {"coins as text", {{"coins", "10"}}, 400},
    };
    for (const Case& c : cases) Ride(p, "l1", 500, 20, c.change, c.status);
    EXPECT_EQ(st::RideCount(*service->db().lease()), 0);
    Ride(p, "l1", 1000, 20, {{"completed", true}, {"reason", "finish"}});
}

TEST_F(ApiTest, RateLimitPerDevice) {
    json cfg = BaseConfig();
    cfg["limits"] = {{"ratePerSecond", 1}, {"rateBurst", 5}};
    Start(cfg);
    Player p = NewPlayer(), q = NewPlayer();
    int limited = 0;
    for (int i = 0; i < 8; ++i)
        if (Call(p, "POST", "/start", json{{"state", EmptyState()}}.dump()).status == 429) ++limited;
    EXPECT_GE(limited, 2);
    EXPECT_EQ(Call(q, "POST", "/start", json{{"state", EmptyState()}}.dump()).status, 200);  // others unaffected
}

}  // namespace
}  // namespace skarvel::backend::test

namespace skarvel::backend::test {
namespace {

// The same server over PostgreSQL: rides, boards, ghosts and a contended claim.
TEST_F(ApiTest, PostgresBackedServerRanksAndClaimsOnce) {
    Start(BaseConfig(), "postgresql");
    if (IsSkipped()) return;
    // Acknowledged rides must be on disk: the cluster runs as production should.
    EXPECT_EQ(service->db().lease()->exec("SHOW synchronous_commit").text(0, 0), "on");
    Player a = NewPlayer(), b = NewPlayer();
    StartPlayer(a);
    std::string inviteB = StartPlayer(b, {{"url", "https://x.example/i/" + std::string("NONE")}})["profile"]["invite"];
    Post(a, "/refresh", {{"url", "https://x.example/i/" + inviteB}});
    EXPECT_TRUE(Ride(a, "l1", 300, 12.5)["upload"].get<bool>());
    json r = Ride(b, "l1", 300, 11.0);
    EXPECT_EQ(r["leaderboard"]["rank"]["rank"], 1);
    EXPECT_EQ(Post(a, "/leaderboards/l1/friends", json::object())["rows"].size(), 2u);
    std::string ghost("GHO\x02\x01" "c" "\0\0\0\0\0\0\0\0\0\0\0\0\x01\x02\x03\x04", 22);
    std::string rideUuid = service->db().lease()->exec("SELECT ride_uuid FROM best WHERE distance = 300 ORDER BY time")
                               .text(0, 0);
    EXPECT_EQ(Call(b, "POST", "/ride/" + rideUuid + "/ghost", ghost).status, 200);
    json lb = Post(a, "/leaderboards/l1/global", json::object());
    ASSERT_TRUE(lb.contains("ghost"));
    std::string prefix = "http://127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(Http(port, "GET", lb["ghost"]["url"].get<std::string>().substr(prefix.size())).body, ghost);

    std::atomic<int> wins{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&] {
            Reply rr = Call(a, "DELETE", "/friend/" + inviteB + "/reward");
            if (rr.status == 200 && json::parse(rr.body)["success"] == true) ++wins;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wins.load(), 1);
}

}  // namespace
}  // namespace skarvel::backend::test

namespace skarvel::backend::test {
namespace {

// Two server processes' worth of service over one PostgreSQL database: each sees the other's rides.
TEST(SharedDatabase, TwoServersAgreeOnTheBoards) {
    std::string why;
    PgCluster* pg = PgCluster::Get(&why);
    if (!pg) GTEST_SKIP() << why;
    std::string url = pg->newDatabase();
    json cfg = json::parse(R"({"limits": {"ratePerSecond": 0}, "verification": {"enabled": false},
                               "levels": [{"id": "l1", "world": "w1", "length": 1000}]})");
    struct Node {
        std::unique_ptr<api::Service> service;
        std::unique_ptr<http::HttpServer> server;
    };
    std::vector<Node> nodes;
    for (int i = 0; i < 2; ++i) {
        auto db = OpenPostgres(url, 4);
        store::Migrate(*db);
        Node n;
        n.service = std::make_unique<api::Service>(api::ParseConfig(cfg), std::move(db), testkit::ScratchPath());
        http::HttpOptions opt;
        opt.port = 0;
        opt.threads = 2;
        api::Service* svc = n.service.get();
        n.server = std::make_unique<http::HttpServer>(opt, [svc](const api::Request& r) { return svc->handle(r); });
        n.server->start();
        nodes.push_back(std::move(n));
    }
    auto post = [&](int node, const Player& p, const std::string& path, const json& body) {
        std::map<std::string, std::string> h = {{"KX-Profile-UUID", p.profile}, {"KX-Device-UUID", p.device}};
        Reply r = Http(nodes[node].server->port(), "POST", "/api/simple" + path, body.dump(), h);
        EXPECT_EQ(r.status, 200) << r.body;
        return json::parse(r.body, nullptr, false);
    };
    auto ride = [&](int node, const Player& p, int n, int distance) {
        return post(node, p, "/ride",
                    {{"uuid", Uuid(n, 7)}, {"world", "w1"}, {"level", "l1"}, {"vehicle", "car"}, {"upgrades", {1, 1, 1, 1}},
                     {"reason", "crash"}, {"distance", distance}, {"time", 20.0}, {"coins", 1},
                     {"timestamp", static_cast<int64_t>(time(nullptr))}, {"leaderboardScope", "global"}});
    };
    Player a{Uuid(1, 1), Uuid(1, 2)}, b{Uuid(2, 1), Uuid(2, 2)};
    post(0, a, "/start", json::object());
    post(1, b, "/start", json::object());
    post(1, a, "/refresh", json::object());  // a's profile is known on the other node too
    ride(0, a, 1, 300);
    json seen = post(1, b, "/leaderboards/l1/global", json::object());
    ASSERT_EQ(seen["rows"].size(), 1u);
    EXPECT_EQ(seen["rows"][0]["distance"], 300);
    json answer = ride(1, b, 2, 400);
    EXPECT_EQ(answer["leaderboard"]["rows"].size(), 2u);
    EXPECT_EQ(post(0, a, "/leaderboards/l1/global", json::object())["rank"]["rank"], 2);
    ride(0, a, 3, 500);
    EXPECT_EQ(post(1, b, "/leaderboards/l1/global", json::object())["rank"]["rank"], 2);
    for (auto& n : nodes) n.server->stop(std::chrono::milliseconds(200));
}

TEST_F(ApiTest, ConcurrentFirstStartsGetDistinctInviteCodes) {
    std::vector<Player> players;
    for (int i = 0; i < 48; ++i) players.push_back(NewPlayer());
    std::vector<std::string> invites(players.size());
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (size_t i = static_cast<size_t>(t); i < players.size(); i += 6) {
                Reply r = Call(players[i], "POST", "/start", json{{"state", EmptyState()}}.dump());
                if (r.status == 200) invites[i] = json::parse(r.body)["profile"]["invite"];
            }
        });
    for (auto& t : threads) t.join();
    std::set<std::string> distinct;
    for (const auto& code : invites) {
        EXPECT_EQ(code.size(), 8u) << code;
        EXPECT_EQ(code.find_first_not_of("ABCDEFGHJKLMNPQRSTUVWXYZ23456789"), std::string::npos) << code;
        distinct.insert(code);
    }
    EXPECT_EQ(distinct.size(), players.size());
}

TEST_F(ApiTest, BoardsAnsweredWhileLoadingMatchTheLoadedOnes) {
    json cfg = BaseConfig();
    cfg["boardRows"] = 3;  // most players sit below the top rows, with rows above them
    Start(cfg);
    service->boards().expect({"l1", "l2"});  // as at start-up, before the background load
    struct Entry {
        const char* lang;
        int distance;
        double time;
    };
    // Ties inside and across the top rows and the rows above, two countries, a player without a best.
    const Entry entries[] = {{"de-DE", 500, 20}, {"fr-FR", 500, 20}, {"de-DE", 700, 30}, {"fr-FR", 500, 20},
                             {"de-DE", 300, 10}, {"fr-FR", 500, 18}, {"de-DE", 500, 20}, {"fr-FR", 100, 5},
                             {"de-DE", 300, 10}, {"fr-FR", 300, 10}, {"de-DE", 0, 0}};
    std::vector<Player> players;
    for (size_t i = 0; i < std::size(entries); ++i) {
        players.push_back(NewPlayer());
        StartPlayer(players.back(), {{"preferredLanguage", entries[i].lang}});
        if (entries[i].distance > 0) Ride(players.back(), "l1", entries[i].distance, entries[i].time);
        if (i % 3 == 0) Ride(players.back(), "l2", 1000 - static_cast<int>(i) * 50, 40);
    }
    Ride(players[0], "l1", 600, 25);  // an improved best replaces the old row
    {
        // Ghosts on a few bests: which one a player is offered follows the rows above them.
        auto c = service->db().lease();
        for (size_t i : {1, 4, 9})
            st::PutGhost(*c,
                         c->exec("SELECT b.ride_uuid FROM best b JOIN profiles p ON p.id = b.player_id"
                                 " WHERE b.level = 'l1' AND p.uuid = ?",
                                 {players[i].profile})
                             .text(0, 0),
                         "ghost", now);
    }
    struct Ask {
        std::string level, scope;
    };
    const Ask asks[] = {{"l1", "global"}, {"l1", "country"}, {"l2", "global"}, {"l2", "country"}, {"l3", "global"}};
    auto answers = [&] {
        std::vector<json> out;
        for (const Ask& a : asks)
            for (const Player& p : players) out.push_back(Post(p, "/leaderboards/" + a.level + "/" + a.scope, json::object()));
        for (const Player& p : players) out.push_back(Post(p, "/refresh", json::object())["levels"]);
        return out;
    };
    ASSERT_FALSE(service->boards().ready("l1"));
    std::vector<json> fromStore = answers();
    service->buildBoards();
    for (int i = 0; i < 500 && !(service->boards().ready("l1") && service->boards().ready("l2")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(service->boards().ready("l1") && service->boards().ready("l2"));
    std::vector<json> loaded = answers();
    ASSERT_EQ(fromStore.size(), loaded.size());
    for (size_t i = 0; i < loaded.size(); ++i) EXPECT_EQ(fromStore[i], loaded[i]) << "answer " << i;
    // After the load, a new best goes in as before.
    Ride(players[7], "l1", 800, 50);
    EXPECT_EQ(Post(players[7], "/leaderboards/l1/global", json::object())["rank"]["rank"], 1);
}

}  // namespace
}  // namespace skarvel::backend::test
