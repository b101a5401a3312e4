// Against .NET itself: the oracle (tests/fixtures/nrbf/oracle) reads our files with
// BinaryFormatter and checks that every member is exactly a field of the C# class, and
// writes files for us to read. Built with Mono once per run.
#include "tests/game_core_records/RecordTesting.h"

#include <sys/wait.h>

namespace skarvel::testing {
namespace {

// The shell's "command -v" exits with 0 only when it finds the program. Both output streams are
// discarded, so a missing one leaves no noise in the test log.
bool Have(const char* program) {
    std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Holds one scratch folder and one oracle build for the whole suite, in static members. Three
// states follow from them: dir_ null means the tools are missing and the test is skipped, dir_ set
// with built_ false means the build failed and the test fails with its log, and both set lets the
// test run.
class OracleInterop : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Returning here leaves dir_ null, which SetUp takes as the sign to skip.
        if (!Have("mono") || !Have("mcs")) return;
        dir_ = new TempDir();
        std::string build = "sh '" + std::string(SKARVEL_SOURCE_DIR) + "/tests/fixtures/nrbf/oracle/build.sh' '" +
                            dir_->File("oracle") + "' >'" + dir_->File("build.log") + "' 2>&1";
        // The result is only stored here. SetUp asserts it, where the build log can be put into
        // the failure message.
        built_ = std::system(build.c_str()) == 0;
    }
    // When the suite was skipped dir_ is null, and deleting a null pointer does nothing.
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, so the line after it can use dir_ without a check.
        // Neither a skip nor a fatal failure here lets the test body run.
        if (!dir_) GTEST_SKIP() << "mono and mcs are not installed";
        ASSERT_TRUE(built_) << "the oracle did not build: " << FileText(dir_->File("build.log"));
    }

    // Runs the oracle; its standard output, or a failure with its message.
    static ::testing::AssertionResult Oracle(const std::string& arguments, std::string& out) {
        // The arguments go into the shell command as they are, so callers put single quotes round
        // paths themselves. Each call overwrites out.txt and err.txt, so calls must follow one
        // another, and the output has to be read before the next.
        std::string command = "mono '" + dir_->File("oracle/nrbf-oracle.exe") + "' " + arguments + " >'" + dir_->File("out.txt") +
                              "' 2>'" + dir_->File("err.txt") + "'";
        int raw = std::system(command.c_str());
        // The output is read before the status is looked at, so the caller gets whatever was
        // printed even when the oracle fails.
        out = FileText(dir_->File("out.txt"));
        // std::system returns a wait status, not an exit code. A process ended by a signal has no
        // exit code and counts as a failure.
        if (WIFEXITED(raw) && WEXITSTATUS(raw) == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "oracle " << arguments << ": " << FileText(dir_->File("err.txt"));
    }

    static std::string File(const std::string& name) { return dir_->File(name); }

    static TempDir* dir_;
    static bool built_;
};

// Where two byte strings part, for a readable failure.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // After the loop, i is the first index that differs or, if one string is the start of the
    // other, the length of the shorter.
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    if (i == a.size() && i == b.size()) return "identical";
    // Shows at most 12 bytes from the difference on, and nothing for a string that ends there.
    auto hex = [i](const std::vector<uint8_t>& v) {
        std::string s;
        // Two hex digits, a space and the closing nul fill the four characters exactly.
        char buf[4];
        for (size_t k = i; k < v.size() && k < i + 12; ++k) {
            std::snprintf(buf, sizeof buf, "%02x ", v[k]);
            s += buf;
        }
        return s;
    };
    // For {1, 2, 3} and {1, 2} the strings part at index 2, and the text is "byte 2 of 3/2: 03 vs
    // " with nothing after it, as the second has ended.
    return "byte " + std::to_string(i) + " of " + std::to_string(a.size()) + "/" + std::to_string(b.size()) + ": " + hex(a) +
           "vs " + hex(b);
}

TempDir* OracleInterop::dir_ = nullptr;
bool OracleInterop::built_ = false;

// Cases beyond the fixtures, as canonical JSON.
std::vector<std::pair<std::string, std::string>> ExtraCases() {
    // The first of each pair must be a name from AllKinds: the test looks the codec up by it and
    // also passes it to the oracle's write command.
    std::vector<std::pair<std::string, std::string>> cases;
    cases.emplace_back("profile", PlayerDataCodec::ToJson(SampleProfile(100, 20)));

    // Strings at the length-prefix boundaries and with every kind of character; Singles at
    // their edges.
    PlayerData odd = SampleProfile(3, 2);
    // The nul is added as a separate char, since a literal converted to std::string stops at its
    // first nul and would lose the rest.
    odd.nick = std::string("tab\t quote\" backslash\\ nul") + '\0' + " \x01\x1f\x7f end";
    // The length before a string is stored in groups of 7 bits: 127 is the last to fit one byte
    // and 128 the first to need two. In the same way 16383 and 16384 below lie on either side of
    // the step from two bytes to three.
    odd.invite = std::string(127, 'i');
    odd.country = std::string(128, 'c');
    odd.unlockedVehicles = {std::string(16383, 'a'), std::string(16384, 'b'), "\xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x8f\x81", ""};
    // Negative zero is equal to zero in an ordinary comparison. SameJson compares bits, so a lost
    // sign is noticed.
    PlayerData::Score special(-0.0f, true, -1, std::numeric_limits<float>::infinity());
    special.Rank = std::numeric_limits<int32_t>::min();
    odd.bestScores["special"] = special;
    odd.bestScores["nan"] = PlayerData::Score(std::numeric_limits<float>::quiet_NaN(), false, 1, -std::numeric_limits<float>::infinity());
    odd.totalDistances["min"] = std::numeric_limits<int64_t>::min();
    cases.emplace_back("profile", PlayerDataCodec::ToJson(odd));

    // Every container null, and null items, arrays and scores inside containers.
    std::string nulls = PlayerDataCodec::ToJson(SampleProfile(2, 2));
    // Works on the JSON text, replacing one member's value with null in each round and carrying
    // the result into the next. It relies on the canonical layout and on containers that are not
    // empty, which two levels and two vehicles ensure.
    for (const char* member : {"unlockedVehicles", "equippedUpgradeLevels", "availableUpgradeLevels", "bestDistances",
                               "totalDistances", "bestScores"}) {
        std::string all = nulls;
        auto at = all.find(std::string("\"") + member + "\": ");
        // Skips the two quotes, the colon and the space around the name, 4 characters in all: for
        // "bestScores" found at 100, the value starts at 114.
        auto value = at + std::string(member).size() + 4;
        char open = all[value];
        // A list ends at the first "]", as it holds only plain names. An object ends at the first
        // brace indented by exactly two spaces: braces of nested scores are indented further and
        // do not match.
        auto close = all.find(open == '[' ? "]" : "\n  }", value);
        // The replaced length includes the closing text, 1 character for "]" and 4 for the line
        // break, two spaces and brace.
        all.replace(value, close + (open == '[' ? 1 : 4) - value, "null");
        nulls = all;
    }
    cases.emplace_back("profile", nulls);
    // The nulls are set in a PlayerDataRecord because its items, arrays and scores are optional.
    // The three vehicles end up as a name, null, a name and null.
    PlayerDataRecord inside = PlayerDataRecord::Of(SampleProfile(5, 3));
    (*inside.unlockedVehicles)[1].reset();
    inside.unlockedVehicles->push_back(std::nullopt);
    inside.equippedUpgradeLevels->begin()->second.reset();
    inside.bestScores->begin()->second.reset();
    cases.emplace_back("profile", PlayerDataRecordCodec::ToJson(inside));

    GhostMetadata own;
    own.level = "desert02";
    own.ride = *Guid::Parse("ffffffff-ffff-ffff-ffff-ffffffffffff");
    own.personalBest = true;
    own.distance = 3;
    own.time = 1e-7f;
    // These are the digits of the Single nearest to one third. Fewer digits could read back as a
    // neighbouring value.
    own.progress = 0.33333334f;
    // An empty list is not the same as an unset one, and the JSON and the file must keep them
    // apart. The empty version and the empty levelCoins below test the same distinction.
    own.avatarBackgroundColorStore = std::vector<float>{};
    cases.emplace_back("metadata", GhostMetadataCodec::ToJson(own));

    RemoteConfiguration empty;
    empty.version = "";
    empty.levelCoins = StringMap<int32_t>{};
    cases.emplace_back("config", RemoteConfigurationCodec::ToJson(empty));
    return cases;
}

}  // namespace

// One test, so that ctest, which runs each test in a process of its own, builds the oracle
// once per run.
TEST_F(OracleInterop, FilesGoBothWays) {
    {
        // The trace text is added to failures until its block ends, which is why each part of the
        // test has braces of its own.
        SCOPED_TRACE(".NET reads every file we write");
        std::vector<std::pair<std::string, std::string>> cases;
        for (const char* name : {"profile-new", "profile-rich", "profile-nulls", "metadata-server", "metadata-own-nulls",
                                 "config-defaults", "config-rich"})
            cases.emplace_back(KindFor(name).name, FileText(FixturePath(std::string(name) + ".json")));
        // Moving out of c is possible because the loop keeps the returned vector alive and nothing
        // else uses it. The last part of the test calls ExtraCases again for its own copy.
        for (auto& c : ExtraCases()) cases.push_back(std::move(c));

        for (size_t i = 0; i < cases.size(); ++i) {
            const auto& [kind, json] = cases[i];
            // Found by exact name, unlike KindFor's prefix match. The kinds in cases come from
            // AllKinds or ExtraCases, so one of them matches and the pointer is set before its
            // use.
            const RecordKind* codec = nullptr;
            for (const auto& k : AllKinds())
                if (k.name == kind) codec = &k;
            std::string error;
            auto bytes = codec->write(json, &error);
            ASSERT_TRUE(bytes) << i << ": " << error;
            std::string path = File("ours-" + std::to_string(i) + ".bin");
            ASSERT_TRUE(records::WriteFile(path, *bytes, &error)) << error;
            std::string dumped;
            ASSERT_TRUE(Oracle("dump '" + path + "'", dumped)) << "case " << i;
            // Compared by value, not as text, since two writers may print the same Single with
            // different digits.
            EXPECT_TRUE(SameJsonText(dumped, json)) << "case " << i;
        }
    }
    {
        SCOPED_TRACE("our profile shares the NONE score");
        std::string error;
        auto bytes = KindFor("profile").write(FileText(FixturePath("profile-rich.json")), &error);
        ASSERT_TRUE(bytes) << error;
        ASSERT_TRUE(records::WriteFile(File("shared.bin"), *bytes, &error)) << error;
        std::string shared;
        ASSERT_TRUE(Oracle("shared '" + File("shared.bin") + "'", shared));
        // The expected text is the oracle's whole output, line end included. The three levels are
        // the ones RichProfileValues finds equal to NONE, in the same order.
        EXPECT_EQ(shared, "[\"forest03\", \"desert02\", \"ice01\"]\n");
    }
    {
        SCOPED_TRACE("we read every file .NET writes, and write the same bytes");
        auto cases = ExtraCases();
        for (size_t i = 0; i < cases.size(); ++i) {
            const auto& [kind, json] = cases[i];
            // One input file serves every case and is overwritten each time, while the .NET output
            // gets a numbered name.
            WriteText(File("in.json"), json);
            std::string path = File("net-" + std::to_string(i) + ".bin"), out;
            ASSERT_TRUE(Oracle("write " + kind + " '" + File("in.json") + "' '" + path + "'", out));
            std::string error;
            for (const auto& k : AllKinds()) {
                if (k.name != kind) continue;
                // First the file from .NET must dump to the JSON it was made from. Only then are
                // our bytes for that JSON set against it, so a reading fault and a writing fault
                // show up separately.
                auto dumped = k.dump(FileBytes(path), &error);
                ASSERT_TRUE(dumped) << i << ": " << error;
                EXPECT_TRUE(SameJsonText(*dumped, json)) << "case " << i;
                // and .NET's bytes are ours
                auto ours = k.write(json, &error);
                ASSERT_TRUE(ours) << error;
                // EXPECT_TRUE on the comparison keeps a failure short: EXPECT_EQ would print both
                // byte vectors, where FirstDifference shows only the place they part.
                EXPECT_TRUE(*ours == FileBytes(path)) << "case " << i << ": " << FirstDifference(*ours, FileBytes(path));
            }
        }
    }
}

}  // namespace skarvel::testing
