#pragma once
// Scratch data, cache, config and home folders, and a pictures-folder lookup program of the
// test's own (a script that names a folder in the scratch tree), so no share reaches the player's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/platform/Application.h"
#include "engine/platform/Folders.h"
#include "engine/platform/Preferences.h"
#include "engine/services/ShareSheet.h"
#include "game/core/AndroidHelper.h"
#include "tests/testkit/Scratch.h"

namespace skarvel::sharetest {

// Records what it was asked to share and answers as told.
struct RecordingSheet : ShareSheet {
    std::vector<ShareRequest>* requests;
    explicit RecordingSheet(std::vector<ShareRequest>* r) : requests(r) {}
    ShareResult Share(const ShareRequest& request) override {
        requests->push_back(request);
        ShareResult r;
        r.shared = true;
        return r;
    }
};

class ShareFixture : public ::testing::Test {
protected:
    testkit::ScratchDir scratch{"share"};
    std::filesystem::path home, pictures;
    std::optional<std::string> oldHome;

    void SetUp() override {
        if (const char* h = std::getenv("HOME")) oldHome = h;
        home = scratch.path() / "home";
        pictures = home / "My Pictures";
        std::filesystem::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
        Folders::SetData(scratch.File("data"));
        Folders::SetCache(scratch.File("cache"));
        Folders::SetConfig(scratch.File("config"));
        Preferences::Reload();
        AndroidHelper::Reset();
        Engine::Reset();
        ShareSheet::SetCurrent(std::make_unique<DesktopShareSheet>(Lookup("echo \"$HOME/My Pictures\"")));
    }
    void TearDown() override {
        Engine::Reset();
        ShareSheet::SetCurrent(nullptr);
        ShareSheet::SetClipboard(nullptr);
        Settings::ClearOverrides();
        AndroidHelper::Reset();
        Folders::ResetToDefaults();
        Preferences::Reload();
        if (oldHome) ::setenv("HOME", oldHome->c_str(), 1);
    }

    // A lookup program whose body answers `xdg-user-dir PICTURES`; any other question fails.
    std::string Lookup(const std::string& body) {
        static int n = 0;
        std::string path = scratch.File("lookup" + std::to_string(n++));
        std::ofstream(path) << "#!/bin/sh\n[ \"$1\" = PICTURES ] || exit 3\n" << body << "\n";
        ::chmod(path.c_str(), 0755);
        return path;
    }
    static std::vector<std::filesystem::path> Files(const std::filesystem::path& folder) {
        std::vector<std::filesystem::path> out;
        std::error_code ec;
        for (auto& e : std::filesystem::directory_iterator(folder, ec)) out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::string Bytes(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

}  // namespace skarvel::sharetest
