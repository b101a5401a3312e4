// skarvel-sim: the game engine without window or sound, for tests, benchmarks and bots.
#include <cstdio>
#include <cstdlib>
#include <map>

#include "apps/common/CommandLine.h"
#include "apps/common/GameTypes.h"
#include "apps/skarvel-sim/SimCommand.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "engine/platform/Folders.h"
#include "engine/systems/StandardSystems.h"

namespace skarvel {

namespace {
std::map<std::string, SimCommand>& Commands() {
    static std::map<std::string, SimCommand> c;
    return c;
}

int CountTree(const Object* o) {
    int n = 1;
    for (Transform* ch : o->transform().children()) n += CountTree(ch->object());
    return n;
}

// The simulator keeps its own profile, ghosts and settings, apart from the player's, so that
// bots and tests never change a real save: $XDG_STATE_HOME/skarvel-sim (~/.local/state/skarvel-sim).
std::string DefaultRoot() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && *state) return std::string(state) + "/skarvel-sim";
    const char* home = std::getenv("HOME");
    std::string h = home && *home ? home : "/tmp";
    return h + "/.local/state/skarvel-sim";
}

int Usage(std::FILE* out, int status) {
    std::fprintf(out,
                 "usage: skarvel-sim COMMAND [options] [--data-dir D] [--cache-dir D] [--config-dir D] [--set key=value]\n"
                 "commands:\n");
    for (auto& [name, c] : Commands()) std::fprintf(out, "  %s\n", c.usage.c_str());
    std::fprintf(out,
                 "  help\n"
                 "The simulator's own profile, ghosts and settings live in data/, cache/ and config/ under\n"
                 "%s (not the game's); --data-dir, --cache-dir and --config-dir point elsewhere.\n",
                 DefaultRoot().c_str());
    return status;
}
}  // namespace

bool RegisterSimCommand(SimCommand command) {
    std::string name = command.name;
    Commands()[name] = std::move(command);
    return true;
}

bool TakeOption(std::vector<std::string>& args, const std::string& name, std::string& value, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == name) {
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                args.erase(args.begin() + long(i));
                return false;
            }
            value = args[i + 1];
            args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
            return true;
        }
        if (args[i].rfind(name + "=", 0) == 0) {
            value = args[i].substr(name.size() + 1);
            args.erase(args.begin() + long(i));
            return true;
        }
    }
    return false;
}

bool TakeFlag(std::vector<std::string>& args, const std::string& name) {
    for (size_t i = 0; i < args.size(); ++i)
        if (args[i] == name) {
            args.erase(args.begin() + long(i));
            return true;
        }
    return false;
}

int CountSceneObjects() {
    int n = 0;
    for (int i = 0; i < SceneManager::sceneCount(); ++i)
        for (Object* r : SceneManager::GetSceneAt(i)->GetRootGameObjects()) n += CountTree(r);
    for (Object* r : SceneManager::dontDestroyOnLoadScene()->GetRootGameObjects()) n += CountTree(r);
    return n;
}

}  // namespace skarvel

int main(int argc, char** argv) {
    using namespace skarvel;
    RegisterAllGameTypes();
    AddStandardSystems();
    const std::string root = DefaultRoot();
    Folders::SetData(root + "/data");
    Folders::SetCache(root + "/cache");
    Folders::SetConfig(root + "/config");
    std::string error;
    std::vector<std::string> args = ParseCommonOptions(argc, argv, &error);
    if (!error.empty()) {
        std::fprintf(stderr, "skarvel-sim: %s\n", error.c_str());
        return 2;
    }
    if (args.empty()) return Usage(stderr, 2);
    if (IsHelp(args[0])) return Usage(stdout, 0);
    auto it = Commands().find(args[0]);
    if (it == Commands().end()) {
        std::fprintf(stderr, "skarvel-sim: unknown command '%s'\n", args[0].c_str());
        return Usage(stderr, 2);
    }
    args.erase(args.begin());
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") {
            std::printf("usage: skarvel-sim %s\n", it->second.usage.c_str());
            return 0;
        }
    Log::SetFile(Files::Join(Folders::data(), "skarvel-sim.log"));
    return it->second.run(args);
}
