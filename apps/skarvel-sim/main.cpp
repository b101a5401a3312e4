// skarvel-sim: the game engine without window or sound, for tests, benchmarks and bots.
#include <cstdio>
#include <map>

#include "apps/skarvel-sim/SimCommand.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "engine/platform/Folders.h"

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

int Usage() {
    std::fprintf(stderr, "usage: skarvel-sim COMMAND [options] [--data-dir D] [--cache-dir D] [--config-dir D] [--set key=value]\n");
    for (auto& [name, c] : Commands()) std::fprintf(stderr, "  %s\n", c.usage.c_str());
    return 2;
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
    std::string error;
    std::vector<std::string> args = ParseCommonOptions(argc, argv, &error);
    if (!error.empty()) {
        std::fprintf(stderr, "skarvel-sim: %s\n", error.c_str());
        return 2;
    }
    if (args.empty()) return Usage();
    auto it = Commands().find(args[0]);
    if (it == Commands().end()) {
        std::fprintf(stderr, "skarvel-sim: unknown command '%s'\n", args[0].c_str());
        return Usage();
    }
    Log::SetFile(Files::Join(Folders::data(), "skarvel-sim.log"));
    args.erase(args.begin());
    return it->second.run(args);
}
