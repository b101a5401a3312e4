// The game programs' registry: what RegisterAllGameTypes() leaves is what scenes can name.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <typeindex>

#include "apps/common/GameTypes.h"
#include "engine/content/Record.h"
#include "engine/content/Registry.h"
#include "engine/content/Resources.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"

namespace skarvel {
namespace {

namespace fs = std::filesystem;

TEST(GameTypes, EveryRegisteredComponentBuildsFromASceneByItsName) {
    RegisterAllGameTypes();
    int components = 0;
    for (const std::string& name : TypeRegistry::Names()) {
        SCOPED_TRACE(name);
        const TypeEntry* entry = TypeRegistry::Find(name);
        ASSERT_NE(entry, nullptr);
        if (!entry->isComponent) {
            ASSERT_TRUE(entry->createRecord);
            EXPECT_NE(entry->createRecord(), nullptr);
            continue;
        }
        ++components;
        Engine::Reset();
        Json scene = {{"objects", Json::array({{{"name", "Probe"}, {"components", Json::array({{{"type", name}}})}}})}};
        ASSERT_TRUE(BuildSceneFromJson(scene, "probe"));
        Object* probe = Object::Find("Probe");
        ASSERT_NE(probe, nullptr);
        bool found = false;
        for (auto& c : probe->components()) found = found || std::type_index(typeid(*c)) == std::type_index(*entry->type);
        EXPECT_TRUE(found);
    }
    Engine::Reset();
    // The ride, its vehicles, the decoration and the demo are all there.
    EXPECT_GT(components, 50);
}

// A type a shipped scene names but no Register function lists would load as an unknown type.
TEST(GameTypes, EveryComponentTheContentNamesIsRegistered) {
    RegisterAllGameTypes();
    const std::regex type("\"type\"\\s*:\\s*\"([A-Za-z0-9_]+)\"");
    std::set<std::string> named;
    for (const char* root : {SKARVEL_SOURCE_DIR "/content", SKARVEL_BINARY_DIR "/content"}) {
        if (!fs::exists(root)) continue;
        for (auto& f : fs::recursive_directory_iterator(root)) {
            if (f.path().extension() != ".json") continue;
            // Sound recipes name oscillator and filter kinds, not components.
            if (f.path().parent_path().filename() == "recipes") continue;
            std::ifstream in(f.path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string s = text.str();
            // Animation controllers type their parameters ("bool", "trigger", ...), not components.
            if (std::regex_search(s, std::regex("\"record\"\\s*:\\s*\"AnimatorController\""))) continue;
            for (std::sregex_iterator it(s.begin(), s.end(), type), end; it != end; ++it) named.insert((*it)[1]);
        }
    }
    ASSERT_TRUE(named.count("LevelManager")) << "the level scenes were not found";
    for (const std::string& name : named) {
        const TypeEntry* entry = TypeRegistry::Find(name);
        // Animation clips' curves may also target an object itself or its transform.
        if (name == "Object" || name == "Transform") continue;
        EXPECT_TRUE(entry && entry->isComponent) << name;
    }
}

TEST(GameTypes, RegisteringAgainKeepsTheEntries) {
    RegisterAllGameTypes();
    const auto names = TypeRegistry::Names();
    const TypeEntry* before = TypeRegistry::Find("LevelManager");
    ASSERT_NE(before, nullptr);
    RegisterAllGameTypes();
    EXPECT_EQ(TypeRegistry::Names(), names);
    EXPECT_EQ(TypeRegistry::Find("LevelManager"), before);
    EXPECT_EQ(TypeRegistry::Find(*before->type), before);
}

// The simulator registers what its libraries define: its list is the game's.
TEST(GameTypes, TheSimulatorKnowsEveryGameType) {
    RegisterAllGameTypes();
    const std::string scratch = SKARVEL_BINARY_DIR "/test-data/sim-types";
    const std::string command = std::string(SKARVEL_SIM_EXE) + " types --data-dir " + scratch + "/data --cache-dir " +
                                scratch + "/cache --config-dir " + scratch + "/config";
    std::string output;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) output.append(buffer, n);
        ASSERT_EQ(pclose(p), 0) << output;
    }
    const Json listed = Json::parse(output, nullptr, false);
    ASSERT_TRUE(listed.is_object()) << output;
    std::set<std::string> simulator, game;
    for (const char* kind : {"components", "records"})
        for (auto& n : listed[kind]) simulator.insert(n.get<std::string>());
    for (const std::string& name : TypeRegistry::Names()) game.insert(name);
    game.erase("TestCar");  // this suite's own car (tests/game_server/ServerTesting.cpp)
    EXPECT_EQ(simulator, game);
    EXPECT_TRUE(simulator.count("LevelManager") && simulator.count("DemoSpinner") && simulator.count("RotatorScript"));
}

}  // namespace
}  // namespace skarvel
