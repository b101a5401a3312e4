// Damaged files never crash the readers: every cut-off length of every fixture, and seeded
// random byte changes, give an error or a record that writes and reads back the same.
#include "tests/game_core_records/RecordTesting.h"

#include <random>

namespace skarvel::testing {
namespace {

const char* const kFixtures[] = {"profile-new", "profile-rich", "profile-nulls", "metadata-server",
                                 "metadata-own-nulls", "config-defaults", "config-rich", "profile-null-members"};

// Runs bytes through every record reader; a record that comes out must survive a round trip.
void CheckAllReaders(std::span<const uint8_t> bytes, const std::string& what, size_t& accepted) {
    for (const RecordKind& kind : AllKinds()) {
        std::string error;
        auto json = kind.dump(bytes, &error);
        if (!json) {
            ASSERT_FALSE(error.empty()) << what;
            continue;
        }
        ++accepted;
        auto rewritten = kind.write(*json, &error);
        ASSERT_TRUE(rewritten) << what << ": " << error;
        auto again = kind.dump(*rewritten, &error);
        ASSERT_TRUE(again) << what << ": " << error;
        ASSERT_EQ(*again, *json) << what;
    }
}

TEST(Robustness, EveryTruncation) {
    size_t accepted = 0;
    for (const char* name : kFixtures) {
        auto bytes = FileBytes(FixturePath(std::string(name) + ".bin"));
        for (size_t n = 0; n < bytes.size(); ++n) {
            std::span<const uint8_t> cut(bytes.data(), n);
            CheckAllReaders(cut, std::string(name) + " cut to " + std::to_string(n), accepted);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
    // Without its MessageEnd no stream is complete.
    EXPECT_EQ(accepted, 0u);
}

TEST(Robustness, SeededRandomMutations) {
    std::mt19937 random(20261223);
    std::vector<std::vector<uint8_t>> files;
    for (const char* name : kFixtures) files.push_back(FileBytes(FixturePath(std::string(name) + ".bin")));
    size_t accepted = 0;
    for (int round = 0; round < 4000; ++round) {
        std::vector<uint8_t> bytes = files[random() % files.size()];
        int changes = 1 + static_cast<int>(random() % 4);
        for (int c = 0; c < changes; ++c) {
            size_t at = random() % bytes.size();
            switch (random() % 4) {
            case 0: bytes[at] = static_cast<uint8_t>(random()); break;                    // any byte
            case 1: bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;       // one bit
            case 2: bytes[at] = static_cast<uint8_t>(random() % 2 ? 0xff : 0x7f); break;  // lengths and counts to the extreme
            default: bytes.erase(bytes.begin() + static_cast<long>(at)); break;           // a byte dropped
            }
            if (bytes.empty()) break;
        }
        CheckAllReaders(bytes, "round " + std::to_string(round), accepted);
        if (::testing::Test::HasFatalFailure()) return;
    }
    // Many changes hit values only, so plenty of files still read.
    EXPECT_GT(accepted, 100u);
}

TEST(Robustness, FilesLargerThanAnyRecordAreRefusedUnread) {
    // Valid streams padded past the cap: bytes after MessageEnd are ignored when read, so only
    // the size check refuses them.
    TempDir dir;
    struct Case {
        const char* fixture;
        std::function<bool(const std::string&, std::string*)> load;
    };
    const Case cases[] = {
        {"profile-rich", [](const std::string& p, std::string* e) { return PlayerDataCodec::Load(p, e).has_value(); }},
        {"metadata-server", [](const std::string& p, std::string* e) { return GhostMetadataCodec::Load(p, e).has_value(); }},
        {"config-rich", [](const std::string& p, std::string* e) { return RemoteConfigurationCodec::Load(p, e).has_value(); }},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File(c.fixture);
        std::filesystem::copy_file(FixturePath(std::string(c.fixture) + ".bin"), path);
        std::string error;
        EXPECT_TRUE(c.load(path, &error)) << c.fixture << ": " << error;
        std::filesystem::resize_file(path, records::kMaxRecordFileBytes + 1);
        EXPECT_FALSE(c.load(path, &error)) << c.fixture;
        EXPECT_NE(error.find("is larger than"), std::string::npos) << error;
    }

    // A profile far beyond any real one is well inside the cap and the reader's budget.
    PlayerData big = SampleProfile(3000, 300);
    std::string error;
    auto bytes = PlayerDataCodec::ToNrbf(big, &error);
    ASSERT_TRUE(bytes) << error;
    EXPECT_LT(bytes->size(), records::kMaxRecordFileBytes);
    auto back = PlayerDataCodec::FromNrbf(*bytes, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, big);
}

}  // namespace
}  // namespace skarvel::testing
