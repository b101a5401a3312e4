#pragma once
// Picture tests: one headless GL device for a whole suite, and the screen compared with a golden
// picture in tests/fixtures/render (written instead with SKARVEL_UPDATE_GOLDEN=1). Header only:
// the suites that draw already link the renderer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/Engine.h"
#include "engine/render/GLDevice.h"
#include "engine/render/Image.h"

namespace skarvel::testkit {

struct HeadlessDevice {
    inline static GLDevice* device = nullptr;
    inline static std::string reason;  // why there is none
    // From a suite's SetUpTestSuite and TearDownTestSuite.
    static void Open() {
        std::string error;
        device = GLDevice::CreateHeadless(&error).release();
        if (!device) reason = error;
    }
    static void Close() {
        delete device;
        device = nullptr;
    }
};

// Draws one frame and compares the screen with tests/fixtures/render/<name>.png (a "-gles" picture
// on GLES). Every run also leaves the picture in <build>/test-output/render to look at. A newer
// Mesa may shift edges by a pixel; a real regression moves far more than 1 % of the pixels.
inline void ExpectScreenLooksLike(GLDevice& device, const std::string& name) {
    Engine::Frame(0.02);
    Image shot;
    ASSERT_TRUE(device.ReadScreen(shot));
    const std::string flavour = device.gles() ? "-gles" : "";
    const std::string path = std::string(SKARVEL_SOURCE_DIR) + "/tests/fixtures/render/" + name + flavour + ".png";
    const std::string out = std::string(SKARVEL_BINARY_DIR) + "/test-output/render/" + name + flavour + ".png";
    std::filesystem::create_directories(std::filesystem::path(out).parent_path());
    shot.SavePng(out);
    if (std::getenv("SKARVEL_UPDATE_GOLDEN")) {
        ASSERT_TRUE(shot.SavePng(path));
        return;
    }
    Image golden;
    std::string error;
    ASSERT_TRUE(Image::LoadPng(path, golden, &error)) << error << " (run with SKARVEL_UPDATE_GOLDEN=1 to make it)";
    ImageDifference d = CompareImages(shot, golden, 8);
    ASSERT_TRUE(d.sameSize);
    EXPECT_LT(d.differingPixels, shot.width * shot.height / 100) << "see " << out;
    EXPECT_LT(d.meanDifference, 2.0) << "see " << out;
}

}  // namespace skarvel::testkit
