// The files .NET's own serializer wrote: we read each into exactly its JSON, and write the
// same bytes from that JSON wherever .NET would.
#include "tests/game_core_records/RecordTesting.h"

namespace skarvel::testing {
namespace {

// The name stands without its extension: the same stem leads to a .bin, the bytes .NET wrote, and
// a .json, the text expected for them.
struct Fixture {
    const char* name;
    bool sameBytes;  // false where the file carries container history that JSON does not
};

// Each name must begin with a kind's name, as KindFor picks the codec by that prefix:
// "config-rich" goes to "config". An unknown prefix falls back to the profile, so a misnamed
// fixture would fail inside the wrong codec.
const Fixture kFixtures[] = {
    {"profile-new", true},     {"profile-rich", false},      {"profile-nulls", false},  {"metadata-server", true},
    {"metadata-own-nulls", true}, {"config-defaults", true}, {"config-rich", true}, {"profile-null-members", true},
};

TEST(RecordFixtures, ReadIntoTheirCanonicalJson) {
    for (const auto& f : kFixtures) {
        const RecordKind& kind = KindFor(f.name);
        std::string error;
        auto json = kind.dump(FileBytes(FixturePath(std::string(f.name) + ".bin")), &error);
        // A fatal assertion here returns from the test, so the fixtures after a failing one are
        // not tried. It has to come before *json, which is empty on failure.
        ASSERT_TRUE(json) << f.name << ": " << error;
        // text-identical, which is what the tool's dump promises
        EXPECT_EQ(*json, FileText(FixturePath(std::string(f.name) + ".json"))) << f.name;
    }
}

TEST(RecordFixtures, WriteTheBytesNetWrites) {
    for (const auto& f : kFixtures) {
        const RecordKind& kind = KindFor(f.name);
        std::string json = FileText(FixturePath(std::string(f.name) + ".json"));
        std::string error;
        auto bytes = kind.write(json, &error);
        ASSERT_TRUE(bytes) << f.name << ": " << error;
        // Where the bytes may differ, the JSON comparison below still holds the written file to
        // the same content.
        if (f.sameBytes) {
            EXPECT_EQ(*bytes, FileBytes(FixturePath(std::string(f.name) + ".bin"))) << f.name;
        }
        // Reading back our own bytes covers the fixtures whose bytes are not compared: the file
        // may be laid out differently but must dump to the very text it came from.
        auto back = kind.dump(*bytes, &error);
        ASSERT_TRUE(back) << f.name << ": " << error;
        EXPECT_EQ(*back, json) << f.name;
    }
}

TEST(RecordFixtures, RichProfileValues) {
    std::string error;
    auto p = PlayerDataCodec::FromNrbf(FileBytes(FixturePath("profile-rich.bin")), &error);
    ASSERT_TRUE(p) << error;
    // This is 2^53 + 1, the first whole number a double cannot hold. Had the id passed through a
    // double it would come back as 9007199254740992.
    EXPECT_EQ(p->playerId, 9007199254740993LL);
    EXPECT_EQ(p->guid.ToString(), "f81d4fae-7dec-11d0-a765-00a0c91e6bf6");
    EXPECT_EQ(p->deviceUuid.ToString(), "9c8b7a6f-e5d4-c3b2-a190-8f7e6d5c4b3a");
    // The literal is split after \xb1 because a hex escape takes every hex digit that follows, and
    // the "a" of "and" is one.
    EXPECT_EQ(p->nick, "Zo\xc3\xab \xc3\xb1" "and\xc3\xba \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x8f\x81");
    // The unset invite and the empty country must stay apart: the first is no value at all, the
    // second a string of length 0.
    EXPECT_FALSE(p->invite);
    EXPECT_EQ(p->country, "");
    EXPECT_EQ(p->unlockedVehicles, (std::vector<std::string>{"jeep", "quad", "monster", "hover", "tank"}));
    EXPECT_EQ(p->totalDistances.at("jeep"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(p->lastFreeGiftTimestamp, -62135596800LL);
    ASSERT_EQ(p->bestScores.size(), 7u);
    // The map also holds "desert02", which would come first if keys were sorted, so this checks
    // that entries keep the order of the file.
    EXPECT_EQ(p->bestScores.begin()->first, "forest01");
    for (const char* open : {"forest03", "desert02", "ice01"}) EXPECT_TRUE(p->bestScores.at(open).SameAs(PlayerData::Score::NONE)) << open;
    const auto& edge = p->bestScores.at("ice02");
    // The smallest positive Single turns into 0 if denormals are flushed or too few digits are
    // kept. These three values compare exactly, with no tolerance.
    EXPECT_EQ(edge.Progress, std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(edge.Time, std::numeric_limits<float>::max());
    EXPECT_EQ(edge.Distance, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(p->equippedUpgradeLevels.at("quad"), (std::vector<int32_t>{4, 3, 2, 1}));
}

TEST(RecordFixtures, TheGameTakesItsDefaultsForNulls) {
    std::string error;
    // PlayerDataCodec gives the form the game plays with, where nulls have been replaced, while
    // PlayerDataRecordCodec further down keeps them and so can show whether any were written.
    auto p = PlayerDataCodec::FromNrbf(FileBytes(FixturePath("profile-null-members.bin")), &error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(p->unlockedVehicles, (std::vector<std::string>{"jeep", "quad"}));
    // The key stays and only its array becomes empty, so a lookup for "jeep" still finds an entry.
    EXPECT_EQ(p->equippedUpgradeLevels.at("jeep"), std::vector<int32_t>{});
    EXPECT_EQ(p->equippedUpgradeLevels.at("quad"), (std::vector<int32_t>{4, 3, 2, 1}));
    EXPECT_TRUE(p->availableUpgradeLevels.empty());
    EXPECT_TRUE(p->bestDistances.empty());
    EXPECT_TRUE(p->bestScores.at("forest01").SameAs(PlayerData::Score::NONE));
    EXPECT_EQ(p->bestScores.at("forest02").Distance, 300);
    // Saved by the game, the nulls are gone.
    auto bytes = PlayerDataCodec::ToNrbf(*p, &error);
    ASSERT_TRUE(bytes) << error;
    auto record = PlayerDataRecordCodec::FromNrbf(*bytes, &error);
    ASSERT_TRUE(record) << error;
    EXPECT_EQ(*record, PlayerDataRecord::Of(*p));
    // Both operands are optionals, so this asks only that the container and the score are present,
    // whatever they hold.
    EXPECT_TRUE(record->availableUpgradeLevels && record->bestScores->at("forest01"));
}

TEST(RecordFixtures, SaveAndLoadThroughFiles) {
    TempDir dir;
    std::string error;
    PlayerData p = SampleProfile(30, 6);
    ASSERT_TRUE(PlayerDataCodec::Save(dir.File("data"), p, &error)) << error;
    // saving again replaces the file and leaves no temporary file beside it
    p.coins = 7;
    ASSERT_TRUE(PlayerDataCodec::Save(dir.File("data"), p, &error)) << error;
    // Loading after the second save must give coins 7. A save that left the first file in place
    // would show up as a difference from p.
    auto back = PlayerDataCodec::Load(dir.File("data"), &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, p);
    size_t files = 0;
    // The count has to be taken before the config and metadata files below go into the same
    // folder. Each regular file adds 1, and subfolders add 0.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);

    EXPECT_FALSE(PlayerDataCodec::Load(dir.File("missing"), &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    // a profile file that holds another record is no profile
    ASSERT_TRUE(RemoteConfigurationCodec::Save(dir.File("config"), RemoteConfiguration(), &error)) << error;
    EXPECT_FALSE(PlayerDataCodec::Load(dir.File("config"), &error));
    EXPECT_NE(error.find("not an object of class PlayerData"), std::string::npos) << error;
    // Saving does not create missing parent folders: it returns false.
    EXPECT_FALSE(PlayerDataCodec::Save(dir.File("no/such/folder/data"), p, &error));

    GhostMetadata m;
    m.level = "forest01";
    m.avatarBackgroundColorStore = std::vector<float>{0.2f, 0.4f, 0.6f};
    ASSERT_TRUE(GhostMetadataCodec::Save(dir.File("forest01.meta"), m, &error)) << error;
    // An optional without a value equals no GhostMetadata, so a failed load fails this comparison
    // too and needs no check of its own.
    EXPECT_EQ(GhostMetadataCodec::Load(dir.File("forest01.meta"), &error), m);
}

}  // namespace
}  // namespace skarvel::testing
