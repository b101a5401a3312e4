// The profile's direct reader and writer against the graph's: the direct reader takes files
// laid out as .NET writes the profile and leaves everything else to the graph reader; the
// direct writer writes the graph writer's bytes. They must never disagree.
#include "tests/game_core_records/RecordTesting.h"

#include <random>

namespace skarvel::testing {
namespace {

const char* const kProfiles[] = {"profile-new", "profile-rich", "profile-nulls", "profile-null-members"};

std::vector<std::pair<std::string, std::vector<uint8_t>>> ProfileFiles() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const char* name : kProfiles) files.emplace_back(name, FileBytes(FixturePath(std::string(name) + ".bin")));
    files.emplace_back("sample 100x20", *PlayerDataCodec::ToNrbf(SampleProfile(100, 20)));
    files.emplace_back("sample 3000x300", *PlayerDataCodec::ToNrbf(SampleProfile(3000, 300)));
    // A list of 600 with 424 empty slots after it: the long run of nulls.
    files.emplace_back("sample 10x600", *PlayerDataCodec::ToNrbf(SampleProfile(10, 600)));

    // One text in many places (written once, referenced after, also right after itself),
    // nulls wherever the file may hold them, a table emptied and one never made.
    PlayerDataRecord odd = PlayerDataRecord::Of(SampleProfile(12, 3));
    odd.invite = odd.nick = odd.country = "vehicle1";
    odd.unlockedVehicles = {{std::nullopt, "vehicle1", "vehicle1", std::nullopt, std::nullopt, "world0-level1"}};
    (*odd.equippedUpgradeLevels)["vehicle2"] = std::nullopt;
    (*odd.bestScores)["world0-level2"] = std::nullopt;
    odd.availableUpgradeLevels.reset();
    odd.bestDistances->clear();
    odd.totalDistances.reset();
    std::string error;
    auto oddBytes = PlayerDataRecordCodec::ToNrbfGraph(odd, &error);
    EXPECT_TRUE(oddBytes) << error;
    if (oddBytes) files.emplace_back("nulls and shared text", *oddBytes);
    return files;
}

TEST(DirectCodec, ReadsAndWritesEveryProfileAsTheGraphDoes) {
    for (const auto& [name, bytes] : ProfileFiles()) {
        auto direct = PlayerDataRecordCodec::FromNrbfDirect(bytes);
        std::string error;
        auto graph = PlayerDataRecordCodec::FromNrbfGraph(bytes, &error);
        ASSERT_TRUE(graph) << name << ": " << error;
        ASSERT_TRUE(direct) << name << ": the direct reader gave up on a file .NET's layout";
        EXPECT_EQ(*direct, *graph) << name;
        EXPECT_EQ(PlayerDataRecordCodec::ToJson(*direct), PlayerDataRecordCodec::ToJson(*graph)) << name;
        auto bytesDirect = PlayerDataRecordCodec::ToNrbfDirect(*direct);
        auto bytesGraph = PlayerDataRecordCodec::ToNrbfGraph(*graph);
        ASSERT_TRUE(bytesDirect && bytesGraph) << name;
        EXPECT_EQ(*bytesDirect, *bytesGraph) << name;
    }
}

// The rich profile with one change made to its graph, written again.
std::vector<uint8_t> Altered(const std::function<void(nrbf::Graph&)>& change) {
    auto graph = nrbf::Read(FileBytes(FixturePath("profile-rich.bin")));
    change(*graph);
    return *nrbf::Write(*graph);
}

// A copy of the class of node with its members changed.
void ChangeClass(nrbf::Node* node, const std::function<void(nrbf::ClassInfo&, std::vector<nrbf::Value>&)>& change) {
    auto cls = std::make_shared<nrbf::ClassInfo>(*node->cls);
    change(*cls, node->values);
    node->cls = cls;
}

TEST(DirectCodec, LeavesOtherLayoutsToTheGraphReader) {
    std::string error;
    const auto rich = PlayerDataRecordCodec::FromNrbfGraph(FileBytes(FixturePath("profile-rich.bin")), &error);
    ASSERT_TRUE(rich) << error;
    struct Case {
        const char* what;
        std::function<void(nrbf::Graph&)> change;
    };
    const Case cases[] = {
        {"an extra member", [](nrbf::Graph& g) {
             ChangeClass(g.root, [](nrbf::ClassInfo& c, std::vector<nrbf::Value>& v) {
                 c.members.push_back({"addedLater", nrbf::MemberType::Primitive(nrbf::PrimitiveType::Int32)});
                 v.push_back(nrbf::Value::Int32(7));
             });
         }},
        {"members in another order", [](nrbf::Graph& g) {
             ChangeClass(g.root, [](nrbf::ClassInfo& c, std::vector<nrbf::Value>& v) {
                 std::swap(c.members[8], c.members[9]);  // coins, jams
                 std::swap(v[8], v[9]);
             });
         }},
        {"scores under plain member names", [](nrbf::Graph& g) {
             nrbf::Node* dict = g.root->Find("bestScores")->object();
             nrbf::Node* pairs = dict->Find("KeyValuePairs")->object();
             nrbf::Node* score = pairs->values[0].object()->Find("value")->object();
             ChangeClass(score, [](nrbf::ClassInfo& c, std::vector<nrbf::Value>&) {
                 for (nrbf::Member& m : c.members) m.name = m.name.substr(1, m.name.find('>') - 1);
             });
         }},
    };
    for (const Case& c : cases) {
        auto bytes = Altered(c.change);
        EXPECT_FALSE(PlayerDataRecordCodec::FromNrbfDirect(bytes)) << c.what;
        auto read = PlayerDataRecordCodec::FromNrbf(bytes, &error);
        ASSERT_TRUE(read) << c.what << ": " << error;
        EXPECT_EQ(*read, *rich) << c.what;
    }
}

// Wherever the direct reader takes a damaged file, the graph reader reads the same record.
TEST(DirectCodec, AgreesWithTheGraphReaderOnDamagedFiles) {
    std::mt19937 random(20261224);
    const auto files = ProfileFiles();
    size_t taken = 0;
    for (int round = 0; round < 6000; ++round) {
        std::vector<uint8_t> bytes = files[random() % 4].second;
        size_t at = random() % bytes.size();
        if (random() % 2) bytes[at] = static_cast<uint8_t>(random());
        else bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
        auto direct = PlayerDataRecordCodec::FromNrbfDirect(bytes);
        if (!direct) continue;
        ++taken;
        std::string error;
        auto graph = PlayerDataRecordCodec::FromNrbfGraph(bytes, &error);
        ASSERT_TRUE(graph) << "round " << round << ": the direct reader took a file the graph reader refuses: " << error;
        ASSERT_EQ(*direct, *graph) << "round " << round;
        // Damaged files make records no fixture has (nulls, odd lengths): both writers agree.
        ASSERT_EQ(PlayerDataRecordCodec::ToNrbfDirect(*direct), PlayerDataRecordCodec::ToNrbfGraph(*graph)) << "round " << round;
    }
    // Most bytes are class descriptions, where a change makes it give up; values still change.
    EXPECT_GT(taken, 50u);
}

TEST(DirectCodec, HostileFilesAreStillRefusedWithinBudget) {
    // profile-new's empty vehicle list claims an item array of two billion slots, filled by a
    // single run of nulls: a few bytes that must not become gigabytes.
    std::vector<uint8_t> bytes = FileBytes(FixturePath("profile-new.bin"));
    const size_t items = 0xe8f;  // ArraySingleString, id 11, length 0
    ASSERT_EQ(bytes[items], 0x11);
    const uint8_t length[] = {0xf0, 0xff, 0xff, 0x7f};
    std::copy(std::begin(length), std::end(length), bytes.begin() + items + 5);
    const uint8_t run[] = {0x0e, 0xf0, 0xff, 0xff, 0x7f};
    bytes.insert(bytes.begin() + items + 9, std::begin(run), std::end(run));
    EXPECT_FALSE(PlayerDataRecordCodec::FromNrbfDirect(bytes));
    std::string error;
    EXPECT_FALSE(PlayerDataRecordCodec::FromNrbf(bytes, &error));
    EXPECT_NE(error.find("memory"), std::string::npos) << error;

    // The object cap and the memory budget hold on the direct path too.
    const auto rich = FileBytes(FixturePath("profile-rich.bin"));
    ASSERT_TRUE(PlayerDataRecordCodec::FromNrbfDirect(rich));
    nrbf::ReadLimits few;
    few.maxNodes = 20;
    EXPECT_FALSE(PlayerDataRecordCodec::FromNrbfDirect(rich, few));
    nrbf::ReadLimits tight;
    tight.memoryBase = 0;
    tight.memoryPerInputByte = 1;
    EXPECT_FALSE(PlayerDataRecordCodec::FromNrbfDirect(rich, tight));
}

}  // namespace
}  // namespace skarvel::testing
