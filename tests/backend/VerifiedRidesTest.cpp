// Best rides rank on the country and global boards once their ghost proves them.
#include "tests/backend/ApiFixture.h"

#include <sys/wait.h>

#include "backend/store/Store.h"

namespace skarvel::backend::test {

namespace {

class VerifiedRides : public ApiTest {
protected:
    void SetUp() override {}
    void StartWith(json verification) {
        json cfg = BaseConfig();
        cfg["verification"] = std::move(verification);
        Start(cfg);
    }
    // A steady drive lasting `seconds`, written the way the recorder writes it.
    static std::string Ghost(const std::string& vehicle, double seconds) {
        std::string g = "GHO\x02";
        g.push_back(static_cast<char>(vehicle.size()));
        g += vehicle;
        g += std::string(12, '\0');
        for (int i = 1; i * 4 * 0.02 <= seconds; ++i) g += std::string("\x04\x28\x00\x00", 4);
        return g;
    }
    std::string BestRide(const Player& p, int distance, double time) {
        std::string uuid = Uuid(++counter, 3);
        json r = Ride(p, "l1", distance, time, {{"uuid", uuid}});
        EXPECT_TRUE(r["upload"].get<bool>());
        return uuid;
    }
    json Upload(const Player& p, const std::string& ride, const std::string& ghost) {
        Reply up = Call(p, "POST", "/ride/" + ride + "/ghost", ghost, {{"Content-Type", "application/binary"}});
        EXPECT_EQ(up.status, 200) << up.body;
        return json::parse(up.body, nullptr, false);
    }
    std::vector<int64_t> Distances(const Player& viewer, const std::string& scope) {
        std::vector<int64_t> out;
        json board = Post(viewer, "/leaderboards/l1/" + scope, json::object());
        for (const json& row : board["rows"]) out.push_back(row["distance"]);
        return out;
    }
};

}  // namespace

TEST_F(VerifiedRides, TheUploadedGhostDecidesWhetherTheRideRanks) {
    StartWith({{"graceSeconds", 600}});
    Player a = NewPlayer(), b = NewPlayer(), viewer = NewPlayer();
    StartPlayer(a);
    StartPlayer(b);
    StartPlayer(viewer);

    // Waiting for its ghost the ride is its owner's alone, marked and with the rank it would take.
    std::string good = BestRide(a, 600, 30);
    EXPECT_TRUE(Distances(viewer, "global").empty());
    json own = Post(a, "/leaderboards/l1/global", json::object());
    ASSERT_EQ(own["rows"].size(), 1u);
    EXPECT_EQ(own["rows"][0]["verified"], false);
    EXPECT_EQ(own["rank"]["rank"], 1);

    // A ghost that matches ranks the ride as soon as the upload answers.
    EXPECT_EQ(Upload(a, good, Ghost("car", 30))["verified"], true);
    EXPECT_EQ(Distances(viewer, "global"), std::vector<int64_t>{600});
    EXPECT_EQ(Distances(viewer, "country"), std::vector<int64_t>{600});
    EXPECT_FALSE(Post(a, "/leaderboards/l1/global", json::object())["rows"][0].contains("verified"));

    // A forged one (a 10 s drive for a 20 s report; another vehicle) keeps the ride off the
    // boards for good, visible to its owner only, and stores why.
    std::string forged = BestRide(b, 900, 20);
    EXPECT_EQ(Upload(b, forged, Ghost("car", 10))["verified"], false);
    EXPECT_EQ(Distances(viewer, "global"), std::vector<int64_t>{600});
    now += 100000;
    EXPECT_EQ(Distances(viewer, "global"), std::vector<int64_t>{600});
    EXPECT_EQ(Distances(b, "friends"), std::vector<int64_t>{900});
    json mine = Post(b, "/leaderboards/l1/global", json::object());
    ASSERT_EQ(mine["rows"].size(), 2u);
    EXPECT_EQ(mine["rows"][0]["verified"], false);
    EXPECT_FALSE(mine.contains("rank"));
    // The same file again answers the same verdict.
    EXPECT_EQ(Upload(b, forged, Ghost("car", 10))["verified"], false);

    std::string other = BestRide(a, 700, 35);
    EXPECT_EQ(Upload(a, other, Ghost("buggy", 35))["verified"], false);

    auto c = service->db().lease();
    auto failed = store::Verifications(*c, "failed", "", now.load(), 10);
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0].ride, forged);
    EXPECT_EQ(failed[0].reason, "time mismatch");
    EXPECT_EQ(failed[1].ride, other);
    EXPECT_EQ(failed[1].reason, "wrong vehicle");
    EXPECT_EQ(store::VerificationOf(*c, good)->state, "passed");
}

TEST_F(VerifiedRides, ARideWithoutItsGhostFollowsTheGraceSetting) {
    struct Case {
        json grace;
        std::vector<int64_t> before, after;
    };
    const std::vector<Case> cases = {
        {60, {}, {500}},         // ranks once the grace time is over
        {nullptr, {}, {}},       // never
        {0, {500}, {500}},       // at once, checked when the ghost comes
    };
    for (const Case& k : cases) {
        StartWith({{"graceSeconds", k.grace}});
        Player a = NewPlayer(), viewer = NewPlayer();
        StartPlayer(a);
        StartPlayer(viewer);
        BestRide(a, 500, 25);
        EXPECT_EQ(Distances(viewer, "global"), k.before) << k.grace;
        now += 59;
        EXPECT_EQ(Distances(viewer, "global"), k.before) << k.grace;
        now += 2;
        EXPECT_EQ(Distances(viewer, "global"), k.after) << k.grace;
        now += 100000;
        EXPECT_EQ(Distances(viewer, "global"), k.after) << k.grace;
    }
    // Ranked at once, a ride still drops off when its ghost fails.
    StartWith({{"graceSeconds", 0}});
    Player a = NewPlayer(), viewer = NewPlayer();
    StartPlayer(a);
    StartPlayer(viewer);
    std::string ride = BestRide(a, 500, 25);
    EXPECT_EQ(Distances(viewer, "global"), std::vector<int64_t>{500});
    EXPECT_EQ(Upload(a, ride, Ghost("car", 5))["verified"], false);
    EXPECT_TRUE(Distances(viewer, "global").empty());

    // A better ride before the ghost came: only the new best waits, and only it ranks later.
    StartWith({{"graceSeconds", 60}});
    Player b = NewPlayer(), other = NewPlayer();
    StartPlayer(b);
    StartPlayer(other);
    std::string first = BestRide(b, 300, 15), second = BestRide(b, 400, 20);
    now += 61;
    EXPECT_EQ(Distances(other, "global"), std::vector<int64_t>{400});
    auto c = service->db().lease();
    EXPECT_EQ(store::VerificationOf(*c, first)->state, "replaced");
    EXPECT_EQ(store::VerificationOf(*c, second)->state, "unchecked");
}

}  // namespace skarvel::backend::test

namespace skarvel::backend::test {

// The operator lists failed rides with their reasons from the database alone.
TEST(VerifyCommand, ListsFailedRidesWithTheirReason) {
    std::string dir = testkit::ScratchPath();
    std::string db = "sqlite:" + dir + "/skarvel.db";
    {
        auto d = OpenDatabase(db, 1);
        store::Migrate(*d);
        auto c = d->lease();
        store::SetVerification(*c, {"ride-b", 7, "l1", "failed", "too fast", 1'700'000'100});
        store::SetVerification(*c, {"ride-a", 3, "l2", "failed", "teleport", 1'700'000'000});
        store::SetVerification(*c, {"ride-c", 3, "l1", "passed", "", 1'700'000'000});
    }
    auto run = [&](const std::string& args) {
        std::string out;
        FILE* p = popen((std::string(SKARVEL_SERVER_EXE) + " verify " + args + " 2>/dev/null").c_str(), "r");
        char buf[512];
        while (p && fgets(buf, sizeof buf, p)) out += buf;
        int rc = p ? pclose(p) : -1;
        return std::make_pair(WEXITSTATUS(rc), out);
    };
    auto [rc, out] = run("--db " + db + " --list");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out,
              "2023-11-14T22:13:20Z\tride-a\t3\tl2\t?\t0\t0.00\tteleport\n"
              "2023-11-14T22:15:00Z\tride-b\t7\tl1\t?\t0\t0.00\ttoo fast\n");
    EXPECT_EQ(run("--db " + db + " --list --level l1").second.find("ride-a"), std::string::npos);
    EXPECT_NE(run("--db " + db + " --list --state passed").second.find("ride-c"), std::string::npos);
    EXPECT_EQ(run("--db " + db).first, 2);  // --list is the only thing it does
    EXPECT_EQ(run("--db sqlite:" + dir + "/missing.db --list").first, 1);
}

}  // namespace skarvel::backend::test
