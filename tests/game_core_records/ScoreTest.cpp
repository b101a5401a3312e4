/*
 * Checks how a Score is ordered, judged against an earlier one, read from JSON and turned back
 * into JSON. The tests build their values in place and share no state, so they can run in any
 * order. Rank and Flag travel one way: they are read from JSON but left out of the dictionary.
 */
#include "game/core/PlayerData.h"

#include <gtest/gtest.h>

namespace skarvel {
namespace {

using Score = PlayerData::Score;
using Improvement = Score::Improvement;
using Json = nlohmann::ordered_json;

TEST(Score, OrderAndImprovement) {
    struct Case {
        Score a;
        std::optional<Score> previous;
        int compare;
        Improvement improvement;
    };
    // Distance decides first and a shorter time breaks a tie: 100 in 20 beats 100 in 25, yet loses
    // to 101 in 90. Progress and completion do not count, so the fourth row compares as 0. With no
    // previous score even a zero distance is a Distance improvement.
    const Case cases[] = {
        {Score(0, false, 100, 20), Score(0, false, 100, 25), 1, Improvement::Time},
        {Score(0, false, 100, 20), Score(0, false, 101, 90), -1, Improvement::None},
        {Score(0, false, 100, 20), Score(0, false, 90, 10), 1, Improvement::Distance},
        {Score(0, false, 100, 20), Score(1, true, 100, 20), 0, Improvement::None},
        {Score(0, false, 100, 20), std::nullopt, 0, Improvement::Distance},
        {Score(0, false, 0, 0), std::nullopt, 0, Improvement::Distance},
    };
    for (const auto& c : cases) {
        if (c.previous) {
            EXPECT_EQ(c.a.CompareTo(*c.previous), c.compare) << c.a.ToString() << " vs " << c.previous->ToString();
        }
        EXPECT_EQ(c.a.GetImprovement(c.previous ? &*c.previous : nullptr), c.improvement) << c.a.ToString();
    }
    EXPECT_EQ(static_cast<int>(Improvement::None), 0);
    EXPECT_EQ(static_cast<int>(Improvement::Time), 1);
    EXPECT_EQ(static_cast<int>(Improvement::Distance), 2);
}

TEST(Score, FromServerJson) {
    struct Case {
        const char* json;
        Score expected;
    };
    // The constructor takes neither Rank nor Flag, so they are set afterwards.
    auto s = [](float p, bool c, int32_t d, float t, int32_t r, bool f) {
        Score x(p, c, d, t);
        x.Rank = r;
        x.Flag = f;
        return x;
    };
    // 4294967396 is 2^32 + 100, so a wrapping read would give a believable distance of 100 instead
    // of 0.
    const Case cases[] = {
        {R"({"progress": 1, "completed": true, "distance": 1250, "time": 74.37, "rank": 3, "flag": true})", s(1, true, 1250, 74.37f, 3, true)},
        {R"({"progress": 0.5, "distance": 10, "time": 2.5})", s(0.5f, false, 10, 2.5f, 0, false)},
        // only a fractional number counts as a time; other kinds read as nothing
        {R"({"time": 12, "completed": 1, "flag": "yes", "rank": 2.0})", s(0, false, 0, 0, 0, false)},
        // an integer that no Int32 holds reads as nothing rather than wrapping
        {R"({"distance": 4294967396, "rank": -9999999999})", s(0, false, 0, 0, 0, false)},
        {R"({"progress": 1e300})", s(std::numeric_limits<float>::infinity(), false, 0, 0, 0, false)},
        {R"([1, 2])", Score()},
    };
    for (const auto& c : cases) EXPECT_EQ(Score(Json::parse(c.json)), c.expected) << c.json;

    Score r(0.5f, true, 10, 2.5f);
    r.UpdateRank(Json::parse(R"({"rank": 7, "flag": true})"));
    EXPECT_EQ(r.Rank, 7);
    EXPECT_TRUE(r.Flag);
    // Missing keys reset both fields; the 7 and true from the call before must not linger.
    r.UpdateRank(Json::object());
    EXPECT_EQ(r.Rank, 0);
    EXPECT_FALSE(r.Flag);
}

TEST(Score, ToDictionaryLeavesRankAndFlagOut) {
    Score s(0.5f, true, 10, 2.5f);
    s.Rank = 4;
    EXPECT_EQ(s.ToDictionary().dump(), R"({"progress":0.5,"completed":true,"distance":10,"time":2.5})");
    EXPECT_EQ(Score(s.ToDictionary()).Distance, 10);
    EXPECT_EQ(s.ToString(), "Distance: 10, Time: 2.5, Completed: True");
    EXPECT_TRUE(Score::NONE.SameAs(Score()));
    // SameAs tells -0.0 from 0.0, which a plain float comparison would call equal.
    EXPECT_FALSE(Score(-0.0f, false, 0, 0).SameAs(Score::NONE));
}

}  // namespace
}  // namespace skarvel
