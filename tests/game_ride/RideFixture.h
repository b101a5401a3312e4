#pragma once
// A fresh engine and empty data, cache and config folders for each test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/core/Engine.h"
#include "engine/platform/Folders.h"
#include "engine/platform/Preferences.h"
#include "game/core/AndroidHelper.h"
#include "tests/testkit/Scratch.h"

namespace skarvel::ridetest {

class RideFixture : public ::testing::Test {
protected:
    std::filesystem::path dir;

    void SetUp() override {
        dir = testkit::ScratchPath("ride");
        std::filesystem::create_directories(dir);
        UseFolders(dir);
        Engine::Reset();
    }
    void TearDown() override {
        Engine::Reset();
        Folders::ResetToDefaults();
        Preferences::Reload();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    static void UseFolders(const std::filesystem::path& root) {
        Folders::SetData((root / "data").string());
        Folders::SetCache((root / "cache").string());
        Folders::SetConfig((root / "config").string());
        Preferences::Reload();
        AndroidHelper::Reset();
    }
};

}  // namespace skarvel::ridetest
