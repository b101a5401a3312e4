// skarvel-sim levels: the ids that ride and shot take for --level and --vehicle.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "apps/skarvel-sim/SimCommand.h"
#include "engine/content/Resources.h"
#include "engine/core/Engine.h"
#include "game/core/GameSettings.h"
#include "game/core/Level.h"

namespace skarvel {

namespace {

namespace fs = std::filesystem;

// The stems of the .json files in `folder` of every content folder whose text has `marker`.
std::set<std::string> Find(const std::string& folder, const std::string& marker) {
    std::set<std::string> out;
    for (const std::string& dir : Resources::contentDirs()) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(fs::path(dir) / folder, ec)) {
            if (e.path().extension() != ".json") continue;
            std::ifstream in(e.path());
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (text.find(marker) != std::string::npos) out.insert(e.path().stem().string());
        }
    }
    return out;
}

int Levels(const std::vector<std::string>& args) {
    if (!args.empty()) {
        std::fprintf(stderr, "skarvel-sim levels: unexpected argument '%s'\n", args[0].c_str());
        return 1;
    }
    Engine::Reset();
    nlohmann::ordered_json out;
    out["levels"] = nlohmann::ordered_json::array();
    std::set<std::string> game;
    if (auto* settings = Resources::Exists("GameSettings") ? Resources::Load<GameSettings>("GameSettings") : nullptr)
        for (Level* l : settings->LevelList()) {
            out["levels"].push_back(l->identifier);
            game.insert(l->identifier);
        }
    // Level scenes outside the play order (test tracks) ride too.
    out["testLevels"] = nlohmann::ordered_json::array();
    for (const std::string& scene : Find("scenes", "\"LevelManager\""))
        if (!game.count(scene)) out["testLevels"].push_back(scene);
    out["vehicles"] = nlohmann::ordered_json::array();
    for (const std::string& v : Find("Vehicles", "\"VehicleDescriptor\"")) out["vehicles"].push_back(v);
    std::printf("%s\n", out.dump().c_str());
    Engine::Reset();
    return 0;
}

[[maybe_unused]] const bool registered =
    RegisterSimCommand({"levels", "levels (the level and vehicle ids ride and shot take)", Levels});

}  // namespace
}  // namespace skarvel
