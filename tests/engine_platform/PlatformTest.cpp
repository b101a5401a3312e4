#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "engine/platform/Folders.h"
#include "engine/platform/Preferences.h"
#include "tests/testkit/Scratch.h"

using namespace skarvel;
namespace fs = std::filesystem;

namespace {

struct PlatformTest : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = testkit::ScratchPath("platform");
        Folders::SetConfig((dir / "config").string());
        Folders::SetData((dir / "data").string());
        Preferences::Reload();
        Settings::Reload();
        Settings::ClearOverrides();
        Engine::Reset();
    }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(PlatformTest, PreferencesSurviveARestart) {
    EXPECT_FALSE(Preferences::HasKey("last_world"));
    EXPECT_EQ(Preferences::GetInt("missing", 7), 7);
    Preferences::SetInt("SaveBatteryEnabled", 1);
    Preferences::SetString("last_world", "forest");
    Preferences::SetString("empty", "");
    Preferences::SetInt("gone", 3);
    Preferences::DeleteKey("gone");
    ASSERT_TRUE(Preferences::Save());
    Preferences::SetInt("unsaved", 1);

    Preferences::Reload();  // as after a restart
    EXPECT_EQ(Preferences::GetInt("SaveBatteryEnabled"), 1);
    EXPECT_EQ(Preferences::GetString("last_world"), "forest");
    EXPECT_TRUE(Preferences::HasKey("empty"));
    EXPECT_FALSE(Preferences::HasKey("gone"));
    EXPECT_FALSE(Preferences::HasKey("unsaved"));
    // A key of the other kind reads as the default.
    EXPECT_EQ(Preferences::GetInt("last_world", -1), -1);
    EXPECT_EQ(Preferences::GetString("SaveBatteryEnabled", "x"), "x");
}

TEST_F(PlatformTest, PreferencesAreWrittenOnlyWhenTheyChange) {
    const fs::path file = dir / "config" / "preferences.json";
    auto inode = [&] {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    Preferences::SetString("recovery", "abc");
    ASSERT_TRUE(Preferences::Save());
    const ino_t first = inode();
    ASSERT_NE(first, ino_t(0));
    Preferences::SetString("recovery", "abc");  // as every start does
    ASSERT_TRUE(Preferences::Save());
    EXPECT_EQ(inode(), first) << "the same text was written again";

    Preferences::SetString("recovery", "abd");
    ASSERT_TRUE(Preferences::Save());
    EXPECT_NE(inode(), first);
    Preferences::Reload();
    EXPECT_EQ(Preferences::GetString("recovery"), "abd");

    // A file changed behind the store's back is put right at the next save.
    { std::ofstream(file) << "{}\n"; }
    ASSERT_TRUE(Preferences::Save());
    Preferences::Reload();
    EXPECT_EQ(Preferences::GetString("recovery"), "abd");
}

TEST_F(PlatformTest, CorruptPreferencesAreKeptAsideAndTheStoreStartsEmpty) {
    fs::create_directories(dir / "config");
    std::ofstream(dir / "config" / "preferences.json") << "{\"last_world\": \"fo";
    Log::Capture log;
    EXPECT_FALSE(Preferences::HasKey("last_world"));
    EXPECT_EQ(log.Count(LogLevel::Warning), 1);
    EXPECT_TRUE(fs::exists(dir / "config" / "preferences.json.corrupt"));
    Preferences::SetInt("a", 1);
    ASSERT_TRUE(Preferences::Save());
    Preferences::Reload();
    EXPECT_EQ(Preferences::GetInt("a"), 1);
    EXPECT_TRUE(fs::exists(dir / "config" / "preferences.json.corrupt"));

    // A second damaged file keeps the first copy instead of replacing it.
    std::ofstream(dir / "config" / "preferences.json", std::ios::trunc) << "second damage";
    Preferences::Reload();
    EXPECT_FALSE(Preferences::HasKey("a"));
    std::ifstream older(dir / "config" / "preferences.json.corrupt.1");
    std::string firstCopy((std::istreambuf_iterator<char>(older)), std::istreambuf_iterator<char>());
    EXPECT_EQ(firstCopy, "{\"last_world\": \"fo");
}

TEST_F(PlatformTest, AtomicWriteReplacesWholeFilesAndLeavesNoTemporaries) {
    std::string path = (dir / "data" / "sub" / "file.bin").string();
    ASSERT_TRUE(Files::WriteAtomic(path, std::string("first version, longer")));
    ASSERT_TRUE(Files::WriteAtomic(path, std::string("second")));
    EXPECT_EQ(*Files::Read(path), "second");
    int files = 0;
    for (auto& e : fs::directory_iterator(dir / "data" / "sub")) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
    std::string error;
    EXPECT_FALSE(Files::WriteAtomic("/proc/definitely/not/here", "x", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(Files::Read((dir / "nope").string(), &error));
}

// A save killed before its rename leaves its temporary file; the next save of that file takes
// away those of processes that are gone, and only those.
TEST_F(PlatformTest, AtomicWriteSweepsTemporariesOfDeadWriters) {
    fs::create_directories(dir / "data");
    std::string path = (dir / "data" / "data").string();
    pid_t child = ::fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);  // reaped: its pid names no process now
    const std::string dead = path + ".tmp-" + std::to_string(child) + "-3";
    const std::string mine = path + ".tmp-" + std::to_string(::getpid()) + "-999";
    const std::string alive = path + ".tmp-1-0";  // init never ends
    const std::string other = (dir / "data" / "data2.tmp-").string() + std::to_string(child) + "-1";
    const std::string unlike = path + ".tmp-notes";
    for (const auto& f : {dead, mine, alive, other, unlike}) std::ofstream(f) << "half a profile";
    ASSERT_TRUE(Files::WriteAtomic(path, std::string("whole")));
    EXPECT_FALSE(fs::exists(dead));
    for (const auto& f : {mine, alive, other, unlike}) EXPECT_TRUE(fs::exists(f)) << f;
    EXPECT_EQ(*Files::Read(path), "whole");
}

TEST_F(PlatformTest, RenameReplacesTheTargetEvenAcrossFileSystems) {
    fs::create_directories(dir);
    std::string from = (dir / "new").string(), to = (dir / "old").string();
    ASSERT_TRUE(Files::WriteAtomic(from, std::string("new")));
    ASSERT_TRUE(Files::WriteAtomic(to, std::string("old")));
    ASSERT_TRUE(Files::Rename(from, to));
    EXPECT_EQ(*Files::Read(to), "new");
    EXPECT_FALSE(fs::exists(from));
    std::string error;
    EXPECT_FALSE(Files::Rename(from, to, &error));  // nothing to move: the target stays
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(*Files::Read(to), "new");

    // A source on another file system (a RAM disk here, when the machine has one) is copied.
    std::error_code ec;
    fs::path other = fs::path("/dev/shm") / dir.filename();
    if (fs::is_directory("/dev/shm") && fs::create_directories(other, ec)) {
        std::string far = (other / "far").string();
        ASSERT_TRUE(Files::WriteAtomic(far, std::string("far")));
        EXPECT_TRUE(Files::Rename(far, to, &error)) << error;
        EXPECT_EQ(*Files::Read(to), "far");
        EXPECT_FALSE(fs::exists(far));
        fs::remove_all(other, ec);
    }
}

TEST_F(PlatformTest, CommonOptionsSetFoldersAndSettings) {
    std::string cfg = (dir / "cfg2").string();
    const char* argv[] = {"prog", "run", "--config-dir", cfg.c_str(), "--set", "server.url=http://127.0.0.1:9/api/simple",
                          "--frames=3"};
    auto rest = ParseCommonOptions(7, const_cast<char**>(argv));
    EXPECT_EQ(rest, (std::vector<std::string>{"run", "--frames=3"}));
    EXPECT_EQ(Folders::config(), cfg);
    EXPECT_EQ(Settings::GetString("server.url"), "http://127.0.0.1:9/api/simple");
    EXPECT_EQ(Settings::GetInt("server.url", 5), 5);
}

TEST_F(PlatformTest, PauseReachesActiveComponents) {
    struct Listener : Component {
        std::vector<bool> seen;
        void OnApplicationPause(bool p) override { seen.push_back(p); }
    };
    auto* on = Object::Create("on")->AddComponent<Listener>();
    auto* off = Object::Create("off")->AddComponent<Listener>();
    off->object()->SetActive(false);
    Application::SetPaused(true);
    Application::SetPaused(true);
    Application::SetPaused(false);
    EXPECT_EQ(on->seen, (std::vector<bool>{true, false}));
    EXPECT_TRUE(off->seen.empty());
}

}  // namespace
