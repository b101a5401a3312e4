#include <gtest/gtest.h>

#include <vector>

#include "game/ghosts/GhostSampler.h"

using namespace skarvel;

namespace {

using Sample = std::vector<int>;

std::vector<Sample> Samples(GhostFile f) {
    std::vector<Sample> out;
    GhostFile copy;
    copy.data.assign(f.data.begin(), f.data.begin() + f.count);
    while (auto s = copy.Get()) out.push_back({(*s)[0], (*s)[1], (*s)[2], (*s)[3]});
    return out;
}

// Drives the sampler with a chassis moving `perStep` hundredths along x for `steps` steps.
std::vector<Sample> Drive(int perStep, int steps) {
    GhostFile f;
    f.Vehicle = "v";
    GhostSampler s;
    s.Begin(f, {0, 0, 0});
    for (int i = 1; i <= steps; ++i) s.Step(f, {int64_t(perStep) * i, 0, 0}, i);
    return Samples(f);
}

TEST(GhostSamplerTest, AChassisAtRestWritesOneSampleEvery127Steps) {
    EXPECT_EQ(Drive(0, 254), (std::vector<Sample>{{127, 0, 0, 0}, {127, 0, 0, 0}}));
}

TEST(GhostSamplerTest, FastMovementWritesEarlyAndCatchesUp) {
    // 0.6 units per step: at the 3rd step 180 hundredths no longer fit; 127 is written.
    auto s = Drive(60, 4);
    ASSERT_GE(s.size(), 1u);
    EXPECT_EQ(s[0], (Sample{3, 127, 0, 0}));
    // 0.4 units per step: the 4th step writes 127 of 160; the 33 left go into the next sample.
    auto t = Drive(40, 8);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0], (Sample{4, 127, 0, 0}));
    EXPECT_EQ(t[1], (Sample{3, 127, 0, 0}));  // 33 left + 120 no longer fit after 3 steps
    // At 1.6 units per 4 steps the recording falls behind by 33 each sample and never gets ahead.
    int total = 0;
    for (auto& x : Drive(40, 12)) total += x[1];
    EXPECT_EQ(total, 3 * 127);
}

TEST(GhostSamplerTest, TurningByAWholeDegreeIsWrittenAfterFourSteps) {
    GhostFile f;
    GhostSampler s;
    s.Begin(f, {0, 0, 359});
    for (int i = 1; i <= 4; ++i) s.Step(f, {0, 0, i == 4 ? 0 : 359}, i);
    EXPECT_EQ(Samples(f), (std::vector<Sample>{{4, 0, 0, 1}}));  // 359 -> 0 is +1
}

TEST(GhostSamplerTest, FreezeWritesPausesOfTheGivenLength) {
    GhostFile f;
    GhostSampler::Freeze(f, 2.0f, 0.02f);
    EXPECT_EQ(Samples(f), (std::vector<Sample>{{100, 0, 0, 0}}));
    GhostFile g;
    GhostSampler::Freeze(g, 3.0f, 0.02f);
    EXPECT_EQ(Samples(g), (std::vector<Sample>{{127, 0, 0, 0}, {23, 0, 0, 0}}));
}

}  // namespace
