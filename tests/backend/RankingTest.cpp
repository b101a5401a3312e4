// The in-memory board order against a plain sorted list.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "backend/ranking/Boards.h"

namespace skarvel::backend::ranking {
namespace {

TEST(RankIndex, MatchesASortedListThroughInsertsAndErases) {
    std::mt19937 rng(7);
    RankIndex idx;
    std::vector<Key> ref;
    int64_t seq = 0;
    // Few distinct results, so ties are common; enough entries to split blocks many times.
    for (int step = 0; step < 12000; ++step) {
        if (!ref.empty() && rng() % 4 == 0) {
            size_t i = rng() % ref.size();
            ASSERT_TRUE(idx.erase(ref[i]));
            ref.erase(ref.begin() + static_cast<long>(i));
        } else {
            Key k{static_cast<int64_t>(rng() % 50), static_cast<double>(rng() % 5), ++seq, static_cast<int64_t>(step)};
            idx.insert(k);
            ref.insert(std::upper_bound(ref.begin(), ref.end(), k, Before), k);
        }
    }
    ASSERT_EQ(idx.size(), ref.size());
    for (size_t i = 0; i < ref.size(); i += 97) {
        EXPECT_EQ(idx.at(i).player, ref[i].player);
        EXPECT_EQ(idx.position(ref[i]), i);
        size_t better = static_cast<size_t>(std::count_if(ref.begin(), ref.end(), [&](const Key& k) {
            return k.distance > ref[i].distance || (k.distance == ref[i].distance && k.time < ref[i].time);
        }));
        EXPECT_EQ(idx.countBetter(ref[i].distance, ref[i].time), better);
    }
    EXPECT_FALSE(idx.erase(Key{999, 0, 0, 0}));
}

TEST(Boards, ChangesReplaceAndRemoveBestsPerCountry) {
    std::vector<Change> pending;
    int64_t fetchedSince = -1;
    Boards boards;
    auto fetch = [&](const std::string&, int64_t since) {
        fetchedSince = since;
        std::vector<Change> out;
        for (const auto& c : pending)
            if (c.seq > since) out.push_back(c);
        return out;
    };
    pending = {{1, 100, 1, 10, "DE", {}}, {2, 200, 2, 10, "FR", {}}, {3, 100, 3, 10, "DE", {}}, {1, 300, 4, 10, "DE", {}}};
    boards.sync("l", fetch);
    BoardView g = boards.view("l", "", 3, 10, 5);
    ASSERT_EQ(g.top.size(), 3u);
    EXPECT_EQ(g.top[0].key.player, 1);  // replaced by the better ride
    EXPECT_EQ(g.own->rank, 3);
    ASSERT_EQ(g.above.size(), 2u);
    EXPECT_EQ(g.above[0].key.player, 2);  // nearest first
    BoardView de = boards.view("l", "DE", 3, 10, 5);
    EXPECT_EQ(de.total, 2u);
    EXPECT_EQ(de.own->rank, 2);
    EXPECT_FALSE(boards.view("l", "FR", 3, 10, 5).own);
    pending.push_back({2, -1, 5, 0, "FR", {}});  // removed
    boards.sync("l", fetch);
    EXPECT_EQ(fetchedSince, 4);
    EXPECT_EQ(boards.rank("l", "", 3), 2);
    EXPECT_FALSE(boards.rank("l", "", 2));
    EXPECT_EQ(boards.view("l", "FR", 3, 10, 5).total, 0u);
}

}  // namespace
}  // namespace skarvel::backend::ranking
