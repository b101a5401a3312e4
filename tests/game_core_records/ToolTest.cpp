// skarvel-tool as a user runs it.
#include "tests/game_core_records/RecordTesting.h"

#include <sys/wait.h>

namespace skarvel::testing {
namespace {

// Status stays -1 when the tool did not exit normally, for example when a signal ended it, so it
// cannot be mistaken for a real exit code.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the tool through the shell and waits for it, with both output streams sent to files in dir.
// The next run in the same dir overwrites those files, so their text is copied into the result
// here. The arguments go into the command line as they are, so callers must quote paths with Q.
ToolRun Tool(const TempDir& dir, const std::string& arguments) {
    const std::string tool = std::string(SKARVEL_BINARY_DIR) + "/apps/skarvel-tool/skarvel-tool";
    std::string command = tool + " " + arguments + " >" + dir.File("out.txt") + " 2>" + dir.File("err.txt");
    int raw = std::system(command.c_str());
    ToolRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = FileText(dir.File("out.txt"));
    r.err = FileText(dir.File("err.txt"));
    return r;
}

// Single quotes keep the shell from splitting or expanding a path; s must not contain a single
// quote itself.
std::string Q(const std::string& s) { return "'" + s + "'"; }

TEST(Tool, DumpPrintsTheCanonicalJson) {
    TempDir dir;
    for (const char* name : {"profile-rich", "profile-null-members", "metadata-server", "config-rich"}) {
        std::string kind = KindFor(name).name;
        ToolRun r = Tool(dir, kind + " dump " + Q(FixturePath(std::string(name) + ".bin")));
        EXPECT_EQ(r.status, 0) << r.err;
        // The whole output is compared, so a change in key order, spacing or the final newline
        // fails too.
        EXPECT_EQ(r.out, FileText(FixturePath(std::string(name) + ".json"))) << name;
        EXPECT_EQ(r.err, "");
    }
}

TEST(Tool, WriteMakesTheFileAndReplacesAnOldOne) {
    TempDir dir;
    const std::string out = dir.File("data");
    // The target exists beforehand with other contents, so the byte comparison below also shows
    // that nothing of the old file is left.
    WriteText(out, "old contents");
    ToolRun r = Tool(dir, "profile write " + Q(FixturePath("profile-new.json")) + " " + Q(out));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FileBytes(out), FileBytes(FixturePath("profile-new.bin")));
    // Nulls are written as nulls: .NET's bytes again.
    r = Tool(dir, "profile write " + Q(FixturePath("profile-null-members.json")) + " " + Q(out));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FileBytes(out), FileBytes(FixturePath("profile-null-members.bin")));
    r = Tool(dir, "config write " + Q(FixturePath("config-rich.json")) + " " + Q(dir.File("remote_configuration")));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FileBytes(dir.File("remote_configuration")), FileBytes(FixturePath("config-rich.bin")));
    // No temporary file may stay behind next to the written records once the writes have
    // succeeded.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(Tool, BadInputExitsOneWithOneLine) {
    TempDir dir;
    WriteText(dir.File("bad.json"), R"({"type": "PlayerData"})");
    WriteText(dir.File("broken.json"), "{\"type\": ");
    WriteText(dir.File("garbage.bin"), "garbage");
    // Serves as the target of the failing writes below; its text is checked again after the last
    // case.
    WriteText(dir.File("data"), "keep me");
    // A ghost whose last sample was cut to two bytes.
    WriteText(dir.File("cut.ghost"), std::string("GHO\x02\x01x", 6) + std::string(12, '\0') + "\x04\x01\x01\x01\x04\x01");
    struct Case {
        std::string arguments;
        std::string message;
    };
    // An empty message stands for the usage text, which has several commands and so skips the
    // one-line checks. The cut.ghost file has 18 header bytes, one whole four-byte sample and two
    // bytes of a second, hence "2 bytes into a sample". The bad.json file names the right type but
    // has no members, so the error is about the first one missed, "guid".
    const Case cases[] = {
        {"", ""},  // the bare usage, listing every command
        {"profile", ""},
        {"profile dump", "usage: skarvel-tool profile dump FILE"},
        {"ghost mangle x", "unknown command \"ghost mangle\""},
        {"profile dump " + Q(dir.File("missing.bin")), "cannot open " + dir.File("missing.bin")},
        {"profile dump " + Q(dir.File("garbage.bin")), "garbage.bin: at byte 0: not an MS-NRBF stream"},
        {"metadata dump " + Q(FixturePath("profile-new.bin")), "not an object of class GhostMetadata"},
        {"profile write " + Q(dir.File("bad.json")) + " " + Q(dir.File("data")), "bad.json: PlayerData: missing member \"guid\""},
        {"profile write " + Q(dir.File("broken.json")) + " " + Q(dir.File("data")), "broken.json: JSON: "},
        {"config write " + Q(FixturePath("profile-new.json")) + " " + Q(dir.File("data")), "\"type\" must be \"RemoteConfiguration\""},
        {"profile write " + Q(FixturePath("profile-new.json")) + " " + Q(dir.File("no/folder/data")), "cannot create"},
        {"ghost dump " + Q(dir.File("cut.ghost")), "cut.ghost: ghost file is cut short: it ends 2 bytes into a sample"},
    };
    for (const auto& c : cases) {
        ToolRun r = Tool(dir, c.arguments);
        EXPECT_EQ(r.status, 1) << c.arguments;
        // A failed command must not have printed part of a record before it noticed the error.
        EXPECT_EQ(r.out.find("\"type\""), std::string::npos) << c.arguments;
        if (c.message.empty()) {
            EXPECT_NE(r.err.find("profile dump FILE"), std::string::npos) << r.err;
            continue;
        }
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.arguments << ": " << r.err;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // "starts with" check.
        EXPECT_EQ(r.err.rfind("skarvel-tool: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << ": " << r.err;
    }
    // a failed write leaves the old file
    EXPECT_EQ(FileText(dir.File("data")), "keep me");
    // Asking for help is a success, while the bare command in the first case above exits with 1.
    EXPECT_EQ(Tool(dir, "help").status, 0);
}

}  // namespace
}  // namespace skarvel::testing
