/*
 * Checks the ghost file format and the pose arithmetic used with it. A GhostFile is filled by Add
 * and serialized by bytes or Save, or else loaded from bytes or a path and replayed by Get, one
 * four-byte sample at a time. The tests cover both directions, damaged input and the size limit,
 * then GhostPosition's angles and its conversion from a transform.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "game/ghosts/GhostFile.h"
#include "game/ghosts/GhostPosition.h"
#include "tests/testkit/Scratch.h"

using namespace skarvel;
namespace fs = std::filesystem;

namespace {

fs::path TempFile(const std::string& name) {
    return fs::path(testkit::ScratchPath("ghost")) / name;
}

TEST(GhostFileTest, HeaderSerializesToTheDocumentedTwentyBytes) {
    GhostFile f;
    f.Vehicle = "abc";
    f.OriginX = 1234;
    f.OriginY = -56;
    f.OriginR = 359;
    // The bytes are "GHO", version 2, the name's length 3, "abc", then three little-endian 32-bit
    // integers: 1234 is 0x4D2, so D2 04 00 00; -56 is C8 FF FF FF; 359 is 0x167, so 67 01 00 00.
    std::vector<uint8_t> expected = {0x47, 0x48, 0x4F, 0x02, 0x03, 0x61, 0x62, 0x63, 0xD2, 0x04,
                                     0x00, 0x00, 0xC8, 0xFF, 0xFF, 0xFF, 0x67, 0x01, 0x00, 0x00};
    EXPECT_EQ(f.bytes(), expected);
}

TEST(GhostFileTest, SamplesRoundTripThroughAFile) {
    GhostFile f;
    f.Vehicle = "rusty";
    f.OriginX = -5;
    f.Add(4, 127, -127, 3);
    f.Add(127, 0, 0, 0);
    f.Add(1, -1, 300, -2);  // values keep only their low 8 bits
    auto path = TempFile("roundtrip.ghost");
    ASSERT_TRUE(f.Save(path.string()));
    GhostFile g(path.string());
    ASSERT_TRUE(g.Valid());
    EXPECT_EQ(*g.Vehicle, "rusty");
    EXPECT_EQ(g.OriginX, -5);
    // Three samples of four bytes each; the header is not part of data.
    EXPECT_EQ(g.data.size(), 12u);
    auto s1 = g.Get();
    ASSERT_TRUE(s1);
    EXPECT_EQ((*s1)[0], 4);
    EXPECT_EQ((*s1)[2], -127);
    // Skips the second sample, since each Get moves on by one.
    g.Get();
    auto s3 = g.Get();
    // 300 is 0x12C, and its low byte 0x2C reads back as 44.
    EXPECT_EQ((*s3)[2], int8_t(300 & 0xff));
    EXPECT_FALSE(g.Get());
    fs::remove(path);
}

TEST(GhostFileTest, InvalidFilesReadAsNotValidAndCutHeadersAsErrors) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool readOk;
    };
    // The read result and Valid answer different questions. A wrong magic, another version or a
    // file too short for the header start reads without error but is not valid; a file that starts
    // correctly and then breaks off is an error as well. The last three rows have 18 header bytes
    // followed by 5, 3 and 1 sample bytes, none a multiple of four.
    std::vector<Case> cases = {
        {{'G', 'H', 'O', 1, 3, 'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},  // version 1
        {{'G', 'H', 'X', 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},                    // magic
        {{'G', 'H', 'O'}, true},                                                               // short
        {{'G', 'H', 'O', 2, 5, 'a'}, false},                                                   // cut in the name
        {{'G', 'H', 'O', 2, 1, 'a', 0, 0, 0}, false},                                          // cut in the origin
        {{'G', 'H', 'O', 2, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}, false},                       // absurd length
        {{'G', 'H', 'O', 2, 1, 'x', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 1, 2, 3, 9}, false},  // cut in a sample
        {{'G', 'H', 'O', 2, 1, 'x', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 1, 2}, false},
        {{'G', 'H', 'O', 2, 1, 'x', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4}, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        GhostFile g;
        std::string error;
        EXPECT_EQ(g.ReadBytes(cases[i].bytes, &error), cases[i].readOk) << i;
        EXPECT_FALSE(g.Valid()) << i;
        if (!cases[i].readOk) {
            EXPECT_FALSE(error.empty());
        }
    }
    GhostFile missing(TempFile("missing.ghost").string());
    EXPECT_FALSE(missing.Valid());
}

TEST(GhostFileTest, TrailingPartialSampleIsNoSampleAndReadFilesSerializeWithoutSamples) {
    GhostFile g;
    std::vector<uint8_t> b = {'G', 'H', 'O', 2, 1, 'x', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 1, 2, 3, 5, 0, 0, 0};
    ASSERT_TRUE(g.ReadBytes(b));
    // Only the header comes out: 4 fixed bytes, 1 for the length, 1 for the name and 12 for the
    // origin.
    EXPECT_EQ(g.bytes().size(), 18u);  // count is 0: a read file is replayed, not re-serialized
    EXPECT_TRUE(g.Get());
    EXPECT_TRUE(g.Get());
    EXPECT_FALSE(g.Get());
    // Samples in memory that end in a part of one: the part is no sample.
    g.data.resize(10);
    // Puts replay back at the first sample. The 10 bytes hold two whole samples and two spare
    // bytes, so the third Get must return nothing.
    g.count = 0;
    EXPECT_TRUE(g.Get());
    EXPECT_TRUE(g.Get());
    EXPECT_FALSE(g.Get());
}

TEST(GhostFileTest, CapacityStopsGrowthButClearsTheCache) {
    GhostFile f;
    f.Vehicle = "v";
    // Each Add moves count on by four, so capacity / 4 calls fill the file exactly and the next
    // one must be dropped.
    for (int i = 0; i < GhostFile::capacity / 4; ++i) f.Add(1, 1, 1, 1);
    EXPECT_EQ(f.count, GhostFile::capacity);
    size_t full = f.bytes().size();
    f.Add(1, 2, 2, 2);
    EXPECT_EQ(f.count, GhostFile::capacity);
    EXPECT_EQ(f.bytes().size(), full);
}

TEST(GhostPositionTest, AngleArithmetic) {
    // Only the angle matters here, so x and y stay 0. A sum wraps past a full turn, 350 + 20
    // giving 10, but may stay negative. A difference takes the short way round: 10 - 350 is -340,
    // which becomes 20.
    auto add = [](int a, int b) { return (GhostPosition{0, 0, a} + GhostPosition{0, 0, b}).r; };
    auto sub = [](int a, int b) { return (GhostPosition{0, 0, a} - GhostPosition{0, 0, b}).r; };
    EXPECT_EQ(add(350, 20), 10);
    EXPECT_EQ(add(10, -20), -10);
    EXPECT_EQ(sub(10, 350), 20);
    EXPECT_EQ(sub(350, 10), -20);
    // A half turn comes out as -180 from both sides, so differences reach -180 but not +180.
    EXPECT_EQ(sub(0, 180), -180);
    EXPECT_EQ(sub(180, 0), -180);
}

TEST(GhostPositionTest, PoseOfATransformIsTruncated) {
    Engine::Reset();
    auto* o = Object::Create("chassis");
    // Positions are stored in hundredths and cut towards zero: 1.239 gives 123, and -0.561 gives
    // -56 where rounding down would give -57. The angle stays in whole degrees, 359.7 becoming
    // 359.
    o->transform().SetPosition({1.239f, -0.561f, 0});
    o->transform().SetEulerAngles({0, 0, 359.7f});
    GhostPosition p = GhostHelper::GetGhostPosition(o->transform());
    EXPECT_EQ(p.x, 123);
    EXPECT_EQ(p.y, -56);
    EXPECT_EQ(p.r, 359);
}

}  // namespace
