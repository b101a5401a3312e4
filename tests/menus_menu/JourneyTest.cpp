// Scripted players on a fresh data folder, through skarvel-sim script as a player would start the
// game: the first ride, the garage from its end panel, upgrades bought (seen in the profile file
// the game writes), the converter when the coins run out, and the next ride; by touch and by
// keyboard alone.
#if defined(SKARVEL_SIM_EXE) && defined(SKARVEL_TOOL_EXE)
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/testkit/Scratch.h"

namespace skarvel::menutest {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

class Journey : public ::testing::Test {
protected:
    testkit::ScratchDir scratch{"menu-journey"};
    const fs::path dir = scratch.path();
    std::vector<Json> lines;
    std::string err;

    // Runs a script kept with the tests on a copy in the test's own folders; the exit status.
    int Play(const std::string& name) {
        fs::copy_file(fs::path(SKARVEL_MENU_SCRIPTS) / name, dir / name);
        const std::string d = dir.string();
        const std::string line = "cd '" + d + "' && HOME='" + d + "/home' timeout 240 " SKARVEL_SIM_EXE " script " +
                                 name + " --size 1280x720 --data-dir '" + d + "/data' --cache-dir '" + d +
                                 "/cache' --config-dir '" + d + "/config' >out.txt 2>err.txt";
        const int raw = std::system(line.c_str());
        std::ifstream out(dir / "out.txt"), e(dir / "err.txt");
        lines.clear();
        for (std::string l; std::getline(out, l);) lines.push_back(Json::parse(l, nullptr, false));
        std::stringstream se;
        se << e.rdbuf();
        err = se.str();
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    // The profile file as the tool reads it.
    Json Profile() {
        const std::string d = dir.string();
        const std::string line =
            "HOME='" + d + "/home' " SKARVEL_TOOL_EXE " profile dump '" + d + "/data/data' >'" + d + "/profile.json'";
        if (std::system(line.c_str()) != 0) return Json();
        std::ifstream in(dir / "profile.json");
        return Json::parse(in, nullptr, false);
    }
};

TEST_F(Journey, BuysAnUpgradeInTheGarageAndRidesWithIt) {
    for (const char* script : {"garage_upgrade.txt", "garage_upgrade_keys.txt"}) {
        SCOPED_TRACE(script);
        std::error_code ec;
        for (const char* sub : {"data", "cache", "config", "home", "out.txt", "err.txt"}) fs::remove_all(dir / sub, ec);
        fs::remove(dir / script, ec);
        ASSERT_EQ(Play(script), 0) << err;
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back()["failed"], 0);
        EXPECT_EQ(lines.back()["scene"], "forest01") << "the journey ends in the next ride";
        const Json profile = Profile();
        ASSERT_TRUE(profile.is_object()) << "no profile file";
        EXPECT_EQ(profile["coins"], 140) << "150 from the ride, 10 for the upgrade";
        EXPECT_EQ(profile["equippedUpgradeLevels"]["rusty"], Json::parse("[2, 1, 1, 1]"));
        EXPECT_EQ(profile["availableUpgradeLevels"]["rusty"], Json::parse("[2, 1, 1, 1]"));
    }
}

TEST_F(Journey, AnUpgradeBeyondTheCoinsOpensTheConverter) {
    ASSERT_EQ(Play("converter.txt"), 0) << err;
    EXPECT_EQ(lines.back()["failed"], 0);
    const Json profile = Profile();
    ASSERT_TRUE(profile.is_object());
    EXPECT_EQ(profile["coins"], 0);
    EXPECT_EQ(profile["equippedUpgradeLevels"]["rusty"], Json::parse("[5, 1, 1, 1]")) << "the refused one is not bought";
}

}  // namespace
}  // namespace skarvel::menutest
#endif
