// The headless game with its shipped HUD and ad panel, driven by the scripted player.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/render/Image.h"
#include "tests/testkit/Scratch.h"

#ifdef SKARVEL_SIM_EXE
namespace skarvel {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// What one run left behind. The status stays -1 unless the process exited by itself, so a run
// killed by a signal cannot look like success.
struct SimRun {
    int status = -1;
    std::vector<Json> lines;
    std::string err;
};

// Runs the game in `dir` and waits for it. Home, data, cache and configuration all point below
// `dir`, so a run neither reads nor changes the user's own files. `args` goes into the shell line
// unquoted so that it splits into separate options; `dir` is in single quotes and must not contain
// one. A run over 120 seconds is stopped, and timeout's own exit code, 124, becomes the status.
SimRun Script(const fs::path& dir, const std::string& args) {
    const std::string d = dir.string();
    std::string line = "cd '" + d + "' && HOME='" + d + "/home' timeout 120 " SKARVEL_SIM_EXE " script " + args +
                       " --data-dir '" + d + "/data' --cache-dir '" + d + "/cache' --config-dir '" + d +
                       "/config' >out.txt 2>err.txt";
    SimRun r;
    int raw = std::system(line.c_str());
    // std::system returns a wait status, not an exit code, so it has to be unpacked first.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream out(dir / "out.txt"), e(dir / "err.txt");
    // Each output line is parsed as its own JSON value. With exceptions turned off, a malformed
    // line becomes a discarded value and does not end the test here.
    for (std::string l; std::getline(out, l);) r.lines.push_back(Json::parse(l, nullptr, false));
    std::stringstream se;
    se << e.rdbuf();
    r.err = se.str();
    return r;
}

// A quarter-size copy: the layout, the art and the labels show; a pixel's shift does not.
Image Quarter(const Image& shot) {
    Image small;
    // Integer division drops up to three pixels at the right and bottom edges; 1280x720 gives
    // exactly 320x180.
    small.width = shot.width / 4;
    small.height = shot.height / 4;
    small.rgba.assign(size_t(small.width) * size_t(small.height) * 4, 0);
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int dy = 0; dy < 4; ++dy)
                    for (int dx = 0; dx < 4; ++dx) sum += shot.At(x * 4 + dx, y * 4 + dy)[c];
                // Adding 8 rounds the average of 16 samples to the nearest value: a sum of 24
                // gives 2. The largest sum, 16 * 255 = 4080, gives 255, so the cast cannot
                // overflow.
                small.rgba[(size_t(y) * size_t(small.width) + size_t(x)) * 4 + size_t(c)] = uint8_t((sum + 8) / 16);
            }
    return small;
}

// The run is judged twice: by the script's own result, then by comparing its screenshot with a
// stored picture.
TEST(AdJourney, APlayerWatchesTheHouseAdToDoubleTheEarnings) {
    testkit::ScratchDir scratch("ads-journey");
    const fs::path dir = scratch.path();
    fs::copy_file(fs::path(SKARVEL_SOURCE_DIR) / "tests/game_ads/scripts/ad_double_earnings.txt",
                  dir / "ad_double_earnings.txt");
    SimRun r = Script(dir, "ad_double_earnings.txt --level forest01 --size 1280x720");
    ASSERT_FALSE(r.lines.empty()) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.lines.back()["failed"], 0) << r.err;

    // The ad over the end-of-ride panel.
    Image shot, golden;
    std::string error;
    ASSERT_TRUE(Image::LoadPng((dir / "ad_panel.png").string(), shot, &error)) << error;
    ASSERT_EQ(shot.width, 1280);
    Image small = Quarter(shot);
    const std::string path = std::string(SKARVEL_RENDER_FIXTURES) + "/ad-panel.png";
    const std::string out = (fs::temp_directory_path() / "skarvel-ad-panel.png").string();
    // Saved before the comparison, so the failure messages can point to a picture that exists.
    small.SavePng(out);
    // Setting the variable to any value rewrites the stored picture and skips the comparison.
    if (std::getenv("SKARVEL_UPDATE_GOLDEN")) {
        ASSERT_TRUE(small.SavePng(path));
        return;
    }
    ASSERT_TRUE(Image::LoadPng(path, golden, &error)) << error << " (SKARVEL_UPDATE_GOLDEN=1 makes it)";
    ImageDifference d = CompareImages(small, golden, 12);
    ASSERT_TRUE(d.sameSize);
    // At 320x180 the limit is 57600 / 100 = 576, so at most 575 pixels may differ.
    EXPECT_LT(d.differingPixels, small.width * small.height / 100) << "see " << out;
    EXPECT_LT(d.meanDifference, 2.0) << "see " << out;
}

// No picture is compared here: the exit status and the failed count in the last output line
// decide.
TEST(AdJourney, APlayerRunsDryAndRefuelsByWatchingTheHouseAd) {
    testkit::ScratchDir scratch("ads-journey-refuel");
    const fs::path dir = scratch.path();
    fs::copy_file(fs::path(SKARVEL_SOURCE_DIR) / "tests/game_ads/scripts/ad_refuel.txt", dir / "ad_refuel.txt");
    SimRun r = Script(dir, "ad_refuel.txt --level forest01 --size 640x360");
    ASSERT_FALSE(r.lines.empty()) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.lines.back()["failed"], 0) << r.err;
}

TEST(AdJourney, WithoutAdsTheEndOfRideOffersNoVideo) {
    testkit::ScratchDir scratch("ads-journey-never");
    const fs::path dir = scratch.path();
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the game opens it.
    std::ofstream(dir / "never.txt") << "until hudPanel visible 5\n"
                                        "key down Right\n"
                                        "until gameOverPanel visible 120\n"
                                        "expect watchAdButton hidden\n";
    SimRun r = Script(dir, "never.txt --level forest01 --size 320x200 --set ads.mode=never");
    ASSERT_FALSE(r.lines.empty()) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
}  // namespace skarvel
#endif
