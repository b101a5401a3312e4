// skarvel-tool: support commands for the game's files. A command is two words and its
// arguments; to add one, declare its function in Commands.h and give it a row below.
#include "apps/skarvel-tool/Commands.h"
#include "game/server/Registration.h"

#include <cstdio>
#include <string_view>

namespace skarvel::tool {

namespace {

// One row of the command table. Main compares group and name exactly, and arguments serves both as
// usage text and as the source of the expected count.
struct Command {
    const char* group;
    const char* name;
    const char* arguments;  // their names, space-separated; the count is checked
    const char* help;
    // Called only once the count has matched, which is why commands index their arguments
    // unchecked.
    int (*run)(const Args&);
};

constexpr Command kCommands[] = {
    {"profile", "dump", "FILE", "print a profile file (\"data\") as canonical JSON", ProfileDump},
    {"profile", "write", "JSON_FILE OUT_FILE", "write a profile file from canonical JSON", ProfileWrite},
    {"metadata", "dump", "FILE", "print a ghost metadata file (\"<level>.meta\") as canonical JSON", MetadataDump},
    {"metadata", "write", "JSON_FILE OUT_FILE", "write a ghost metadata file from canonical JSON", MetadataWrite},
    {"config", "dump", "FILE", "print a remote configuration cache (\"remote_configuration\") as canonical JSON", ConfigDump},
    {"config", "write", "JSON_FILE OUT_FILE", "write a remote configuration cache from canonical JSON", ConfigWrite},
    {"ghost", "dump", "FILE", "print a ghost file (\"<level>.ghost\") as JSON: vehicle, origin and samples", GhostDump},
};

// Counts the steps from a space into a word, so "JSON_FILE OUT_FILE" gives 2, repeated spaces add
// nothing and an empty text gives 0.
size_t WordCount(std::string_view s) {
    size_t n = 0;
    bool inWord = false;
    for (char c : s) {
        if (c == ' ') inWord = false;
        else if (!inWord) inWord = true, ++n;
    }
    return n;
}

void Usage(std::FILE* out) {
    std::fputs("usage: skarvel-tool COMMAND ARGUMENTS\n", out);
    for (const Command& c : kCommands) std::fprintf(out, "  %s %s %s\n      %s\n", c.group, c.name, c.arguments, c.help);
}

}  // namespace

// Line breaks inside the message become spaces, which keeps the promise of one line. The constant
// result lets a command end with return Fail(...).
int Fail(const std::string& message) {
    std::string line = message;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(stderr, "skarvel-tool: %s\n", line.c_str());
    return 1;
}

// Handles help, no words and a single word first, so the table search below can read args[0] and
// args[1] freely.
int Main(int argc, char** argv) {
    Args args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "help" || args[0] == "--help" || args[0] == "-h")) {
        Usage(stdout);
        return 0;
    }
    if (args.empty()) {
        Usage(stderr);
        return 1;
    }
    if (args.size() < 2) {
        for (const Command& c : kCommands)
            if (args[0] == c.group) {
                Usage(stderr);  // a group alone: its commands are in the list
                return 1;
            }
        return Fail("unknown command \"" + args[0] + "\" (skarvel-tool help lists them)");
    }
    for (const Command& c : kCommands) {
        if (args[0] != c.group || args[1] != c.name) continue;
        Args rest(args.begin() + 2, args.end());
        // Checked before the call: "profile write" with one file name stops here with its own
        // usage line.
        if (rest.size() != WordCount(c.arguments))
            return Fail(std::string("usage: skarvel-tool ") + c.group + " " + c.name + " " + c.arguments);
        return c.run(rest);
    }
    return Fail("unknown command \"" + args[0] + " " + args[1] + "\" (skarvel-tool help lists them)");
}

}  // namespace skarvel::tool

int main(int argc, char** argv) {
    // Comes before dispatch, so the types are registered by the time a command touches a file.
    skarvel::RegisterGameServerTypes();
    return skarvel::tool::Main(argc, argv);
}
