// The store suite: the same cases on SQLite and on PostgreSQL.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Support.h"
#include "backend/store/Store.h"

namespace skarvel::backend {
namespace {

namespace st = store;

class StoreTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        std::string why;
        db = test::FreshDatabase(GetParam(), &why);
        if (!db) GTEST_SKIP() << why;
    }
    st::Profile make(const std::string& uuid, const std::string& invite, const std::string& country = "DE") {
        return db->transact([&](Connection& c) {
            auto p = st::CreateProfile(c, uuid, invite, "Driver ", country, 5, 100, 1000);
            if (!p) throw std::runtime_error("profile not created");
            st::BindDevice(c, "dev-" + uuid, p->id, 1000);
            return *p;
        });
    }
    std::unique_ptr<Database> db;
};

TEST_P(StoreTest, MigrationsAreVersionedAndAppliedOnce) {
    EXPECT_EQ(st::Migrate(*db), 3);
    EXPECT_EQ(st::Migrate(*db), 3);
    auto c = db->lease();
    EXPECT_EQ(st::SchemaVersion(*c), 3);
    EXPECT_EQ(c->exec("SELECT COUNT(*) FROM schema_migrations").i64(0, 0), 3);
}

TEST_P(StoreTest, ProfilesAreUniqueAndDevicesBindOnce) {
    st::Profile a = make("p-a", "INVA");
    EXPECT_EQ(a.nick, "Driver " + std::to_string(a.id));
    EXPECT_EQ(a.jams, 5);
    db->transact([&](Connection& c) {
        EXPECT_FALSE(st::CreateProfile(c, "p-a", "OTHER", "D", "DE", 0, 0, 0));  // same uuid
        EXPECT_FALSE(st::CreateProfile(c, "p-b", "INVA", "D", "DE", 0, 0, 0));   // same invite code
        auto b = st::CreateProfile(c, "p-b", "INVB", "D", "DE", 0, 0, 0);
        ASSERT_TRUE(b);
        EXPECT_NE(b->id, a.id);
        // A device bound to a stays with a.
        EXPECT_EQ(st::BindDevice(c, "dev-p-a", b->id, 0), a.id);
        EXPECT_EQ(st::InviteOwner(c, "INVB"), b->id);
    });
}

TEST_P(StoreTest, StateRoundTripsAndBalancesNeverGoNegative) {
    st::Profile p = make("p", "INV");
    st::State s;
    s.jams = 7;
    s.coins = 300;
    s.vehicles = {{"truck", {1, 2, 3, 4}}, {"buggy", {1, 1, 1, 1}}};
    s.scores = {{"l1", {0.5, false, 600, 30.25}}, {"l2", {1.0, true, 900, 41.5}}};
    db->transact([&](Connection& c) { st::ReplaceState(c, p.id, s); });
    auto c = db->lease();
    st::State back = st::LoadState(*c, p.id);
    EXPECT_EQ(back.jams, 7);
    ASSERT_EQ(back.vehicles.size(), 2u);
    EXPECT_EQ(back.vehicles[0].id, "truck");  // order of adding is kept
    EXPECT_EQ(back.vehicles[0].upgrades[3], 4);
    ASSERT_EQ(back.scores.size(), 2u);
    EXPECT_DOUBLE_EQ(back.scores[0].second.time, 30.25);
    EXPECT_TRUE(back.scores[1].second.completed);
    EXPECT_FALSE(st::AddBalance(*c, p.id, -8, 0));
    EXPECT_TRUE(st::AddBalance(*c, p.id, -7, -300));
    EXPECT_EQ(st::LoadState(*c, p.id).jams, 0);
}

TEST_P(StoreTest, RidesAreIdempotentAndBestChangesComeInOrder) {
    st::Profile a = make("a", "IA"), b = make("b", "IB", "FR");
    st::Ride r;
    r.uuid = "r1";
    r.player = a.id;
    r.level = "l1";
    r.distance = 100;
    r.time = 10;
    db->transact([&](Connection& c) {
        EXPECT_TRUE(st::InsertRide(c, r));
        EXPECT_FALSE(st::InsertRide(c, r));
        EXPECT_EQ(st::RideCount(c), 1);
        std::vector<st::Best> bests = {{a.id, "l1", "r1", "car", "DE", 100, 10.0, 0.1, false, 0},
                                       {b.id, "l1", "r2", "car", "FR", 200, 20.0, 0.2, false, 0},
                                       {a.id, "l1", "r3", "car", "DE", 300, 30.0, 0.3, true, 0},
                                       {a.id, "l2", "r4", "car", "DE", 50, 5.0, 0.1, false, 0},
                                       {a.id, "l1", "r5", "car", "DE", 250, 1.0, 0.2, false, 0}};
        for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(st::SetBest(c, bests[i]));
        EXPECT_EQ(bests[2].seq, 3);
        EXPECT_FALSE(st::SetBest(c, bests[4]));  // not better
    });
    auto c = db->lease();
    auto all = st::ChangesSince(*c, "l1", 0);
    ASSERT_EQ(all.size(), 2u);  // one row per player: a's second best replaced the first
    EXPECT_EQ(all[0].player, b.id);
    EXPECT_EQ(all[0].seq, 2);
    EXPECT_EQ(all[1].seq, 3);
    EXPECT_EQ(all[1].distance, 300);
    EXPECT_TRUE(st::ChangesSince(*c, "l1", 3).empty());
    EXPECT_EQ(st::BestOf(*c, a.id, "l1")->ride, "r3");

    db->transact([&](Connection& cc) { st::RemoveBests(cc, a.id); });
    auto after = st::ChangesSince(*c, "l1", 3);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_LT(after[0].distance, 0);  // removal travels as a change too
    EXPECT_FALSE(st::BestOf(*c, a.id, "l1"));
    EXPECT_EQ(st::ChangesSince(*c, "l2", 1).size(), 1u);
}

// Boards answered from the store (while the in-memory order still loads) rank only checked
// rides: a best waiting for its ghost or whose ghost failed stays off them.
TEST_P(StoreTest, BoardsFromTheStoreLeaveOutUncheckedBests) {
    st::Profile a = make("a", "IA"), b = make("b", "IB"), f = make("f", "IF");
    db->transact([&](Connection& c) {
        std::vector<st::Best> bests = {{a.id, "l1", "ra", "car", "DE", 100, 10.0, 0.1, false, 0},
                                       {b.id, "l1", "rb", "car", "DE", 200, 20.0, 0.2, false, 0},
                                       {f.id, "l1", "rf", "car", "DE", 900, 5.0, 1.0, true, 0}};
        for (auto& best : bests) EXPECT_TRUE(st::SetBest(c, best));
        st::SetVerification(c, {"rb", b.id, "l1", "passed", "", 1});
        st::SetVerification(c, {"rf", f.id, "l1", "failed", "teleport", 1});
        return true;
    });
    auto c = db->lease();
    for (const char* state : {"failed", "pending"}) {
        SCOPED_TRACE(state);
        db->transact([&](Connection& cc) {
            st::SetVerification(cc, {"rf", f.id, "l1", state, "", 2});
            return true;
        });
        st::RankedBoard board = st::RankedFromStore(*c, "l1", "", a.id, 10, 5);
        ASSERT_EQ(board.top.size(), 2u);
        EXPECT_EQ(board.top[0].row.player, b.id);
        EXPECT_EQ(board.top[0].rank, 1);
        ASSERT_TRUE(board.own);
        EXPECT_EQ(board.own->rank, 2);
        EXPECT_EQ(st::RankFromStore(*c, "l1", "", a.id), 2);
        EXPECT_FALSE(st::RankFromStore(*c, "l1", "", f.id));
    }
}

// Ranks from the store come from per-distance counts the store keeps itself; every change of
// a best or of its check must move them exactly as a count over the rides would.
TEST_P(StoreTest, StoreRanksFollowEveryChangeOfBestsAndChecks) {
    struct Entry {
        int64_t player;
        std::string country, ride;
        int64_t distance;
        double time;
        std::string state;  // of its check; empty: none
    };
    std::vector<Entry> entries;
    const char* countries[] = {"DE", "FR"};
    // Distances on both sides of where the counts group distances, ties of distance and time,
    // and equal distances with different times.
    const int64_t distances[] = {63, 64, 64, 64, 127, 128, 500, 0, 64, 191};
    const double times[] = {5.0, 7.0, 7.0, 6.5, 1.0, 9.0, 2.0, 3.0, 7.0, 4.0};
    for (int i = 0; i < 10; ++i) {
        st::Profile p = make("p" + std::to_string(i), "I" + std::to_string(i), countries[i % 2]);
        entries.push_back({p.id, p.country, "r" + std::to_string(i), distances[i], times[i], ""});
    }
    db->transact([&](Connection& c) {
        for (const Entry& e : entries) {
            st::Best b{e.player, "l1", e.ride, "car", e.country, e.distance, e.time, 0.5, false, 0};
            EXPECT_TRUE(st::SetBest(c, b));
        }
    });
    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        auto c = db->lease();
        auto ranked = [](const Entry& e) { return e.distance >= 0 && e.state != "pending" && e.state != "failed"; };
        for (const Entry& e : entries)
            for (const std::string& scope : {std::string(), e.country}) {
                std::optional<int64_t> want;
                if (ranked(e)) {
                    want = 1;
                    for (const Entry& o : entries)
                        if (ranked(o) && (scope.empty() || o.country == scope) &&
                            (o.distance > e.distance || (o.distance == e.distance && o.time < e.time)))
                            ++*want;
                }
                EXPECT_EQ(st::RankFromStore(*c, "l1", scope, e.player), want) << e.ride << " on '" << scope << "'";
            }
    };
    check("stored");
    auto setState = [&](size_t i, const std::string& state) {
        db->transact([&](Connection& c) {
            st::SetVerification(c, {entries[i].ride, entries[i].player, "l1", state, "", 1});
        });
        entries[i].state = state;
    };
    setState(1, "pending");
    setState(6, "failed");
    check("a pending and a failed check");
    setState(1, "passed");
    setState(6, "pending");
    // A best stamped anew (its ghost arrived) stays counted, or uncounted, as it was.
    db->transact([&](Connection& c) {
        st::TouchBest(c, entries[1].player, "l1");
        st::TouchBest(c, entries[6].player, "l1");
    });
    check("one check passed, the other pending again");
    // A best improving over a grouping boundary; another replacing its own pending best.
    auto improve = [&](size_t i, int64_t distance, double time) {
        entries[i].ride += "x";
        entries[i].distance = distance;
        entries[i].time = time;
        entries[i].state.clear();
        db->transact([&](Connection& c) {
            st::Best b{entries[i].player, "l1", entries[i].ride, "car", entries[i].country, distance, time, 0.6, false, 0};
            EXPECT_TRUE(st::SetBest(c, b));
            st::SupersedeVerification(c, entries[i].ride.substr(0, entries[i].ride.size() - 1));
        });
    };
    improve(0, 130, 1.0);
    improve(6, 640, 2.0);
    // A check of a ride that is not a best changes nothing.
    db->transact([&](Connection& c) { st::SetVerification(c, {"r0", entries[0].player, "l1", "failed", "", 2}); });
    check("improved");
    db->transact([&](Connection& c) { st::RemoveBests(c, entries[4].player); });
    entries[4].distance = -1;
    check("removed");
    // Counts missing (a store from before they were kept) are rebuilt from the rides.
    db->lease()->exec("DROP TABLE best_counts");
    st::Migrate(*db);
    check("rebuilt");
}

TEST_P(StoreTest, GhostsAndHostileTextAreStoredByteExact) {
    std::string bytes;
    for (int i = 0; i < 4096; ++i) bytes += static_cast<char>(i % 256);  // includes NUL and high bytes
    const std::string evil = "l'); DROP TABLE rides; --";
    st::Profile p = make("p", "INV");
    db->transact([&](Connection& c) {
        EXPECT_TRUE(st::PutGhost(c, "ride-1", bytes, 0));
        EXPECT_FALSE(st::PutGhost(c, "ride-1", "other", 0));
        st::SetScore(c, p.id, evil, {0.5, false, 1, 2});
        st::InsertEvent(c, "e1", p.id, evil, 3, "{\"k\":\"" + evil + "\"}", 0);
    });
    auto c = db->lease();
    EXPECT_EQ(st::Ghost(*c, "ride-1"), bytes);
    EXPECT_FALSE(st::Ghost(*c, "ride-2"));
    EXPECT_TRUE(st::ScoreOf(*c, p.id, evil));
    EXPECT_EQ(st::RideCount(*c), 0);  // the table is still there
}

TEST_P(StoreTest, ConcurrentRewardClaimsHaveOneWinner) {
    st::Profile a = make("a", "IA"), b = make("b", "IB");
    db->transact([&](Connection& c) { EXPECT_TRUE(st::LinkFriends(c, a.id, b.id, 0)); });
    db->transact([&](Connection& c) { EXPECT_FALSE(st::LinkFriends(c, a.id, b.id, 0)); });
    std::atomic<int> wins{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            bool won = db->transact([&](Connection& c) {
                auto f = st::Friend(c, a.id, "IB");
                if (!f || f->claimed != 0) return false;
                if (!st::ClaimReward(c, a.id, b.id, 0, 10)) return false;
                st::AddBalance(c, a.id, 10, 0);
                return true;
            });
            if (won) ++wins;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wins.load(), 1);
    auto c = db->lease();
    EXPECT_EQ(st::LoadState(*c, a.id).jams, 15);
    auto friends = st::Friends(*c, b.id);
    ASSERT_EQ(friends.size(), 1u);
    EXPECT_EQ(friends[0].invite, "IA");
}

TEST_P(StoreTest, RacingBestsKeepTheBetterOne) {
    st::Profile a = make("a", "IA");
    std::vector<std::thread> threads;
    for (int i = 1; i <= 8; ++i)
        threads.emplace_back([&, i] {
            db->transact([&](Connection& c) {
                st::Best b{a.id, "l1", "r" + std::to_string(i), "car", "DE", 100 * i, 10.0, 0.1, false, 0};
                st::SetBest(c, b);
            });
        });
    for (auto& t : threads) t.join();
    auto c = db->lease();
    EXPECT_EQ(st::BestOf(*c, a.id, "l1")->distance, 800);
    EXPECT_EQ(st::BestOf(*c, a.id, "l1")->ride, "r8");
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace skarvel::backend
