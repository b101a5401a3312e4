#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Engine.h"
#include "engine/platform/Files.h"
#include "engine/platform/Folders.h"
#include "game/ghosts/GhostManager.h"
#include "game/ghosts/GhostMetadataCodec.h"
#include "tests/game_ghosts/DownloadLink.h"
#include "tests/testkit/Scratch.h"

using namespace skarvel;
namespace fs = std::filesystem;

namespace {

struct GhostManagerTest : ::testing::Test {
    fs::path dir;
    GhostManagerImpl* store = nullptr;
    int downloads = 0;
    std::optional<std::string> nextDownload;  // what the fake server hands back
    std::optional<skarvel::testing::DownloadLink> serverLink;

    void SetUp() override {
        dir = testkit::ScratchPath("ghoststore");
        Folders::SetCache(dir.string());
        Engine::Reset();
        store = GhostManager::instance();
        serverLink.emplace([this](const std::string&, ServerLink::FileCallback done) {
            ++downloads;
            done(nextDownload);
        });
    }
    void TearDown() override {
        serverLink.reset();
        fs::remove_all(dir);
    }

    GhostFile Recorded(const std::string& vehicle) {
        GhostFile f;
        f.Vehicle = vehicle;
        f.Add(4, 10, 0, 0);
        return f;
    }
    std::string Downloaded(const std::string& vehicle) {
        GhostFile f = Recorded(vehicle);
        std::string p = (dir / ("dl-" + vehicle)).string();
        f.Save(p);
        return p;
    }
    static GhostMetadata Meta(const std::string& level, uint8_t rideByte, const char* url = nullptr) {
        GhostMetadata m;
        m.level = level;
        m.ride.bytes[0] = rideByte;
        if (url) m.url = url;
        m.distance = 120;
        return m;
    }
};

TEST_F(GhostManagerTest, AddedGhostIsServedFromMemoryAndFromFiles) {
    GhostFile f = Recorded("rusty");
    GhostMetadata m = Meta("forest01", 1);
    m.personalBest = true;
    store->AddGhost(m, f);
    auto first = store->GetMetadata("forest01");
    ASSERT_TRUE(first);
    fs::remove(store->MetadataPath("forest01"));
    EXPECT_EQ(store->GetMetadata("forest01"), first);  // no file read needed
    auto ghost = store->GetGhost("forest01");
    ASSERT_TRUE(ghost);
    EXPECT_EQ(*ghost->Vehicle, "rusty");
    EXPECT_FALSE(store->GetMetadata("forest02"));
    EXPECT_FALSE(store->GetGhost("forest02"));
}

TEST_F(GhostManagerTest, ServerGhostDownloadsOnlyWhenNeeded) {
    nextDownload = Downloaded("a");
    store->AddMetadata(Meta("forest01", 7, "http://127.0.0.1/ghosts/7.ghost"));
    EXPECT_EQ(downloads, 1);
    ASSERT_TRUE(store->GetGhost("forest01"));
    EXPECT_FALSE(fs::exists(*nextDownload));  // moved into the store, not copied
    store->AddMetadata(Meta("forest01", 7, "http://127.0.0.1/ghosts/7.ghost"));
    EXPECT_EQ(downloads, 1);  // same ride, file present
    fs::remove(store->GhostPath("forest01"));
    nextDownload = Downloaded("b");
    store->AddMetadata(Meta("forest01", 7, "http://127.0.0.1/ghosts/7.ghost"));
    EXPECT_EQ(downloads, 2);
    EXPECT_EQ(*store->GetGhost("forest01")->Vehicle, "b");
    // A failed download changes nothing.
    nextDownload.reset();
    store->AddMetadata(Meta("forest01", 8, "http://127.0.0.1/ghosts/8.ghost"));
    EXPECT_EQ(store->GetMetadata("forest01")->ride.bytes[0], 7);
}

TEST_F(GhostManagerTest, BackgroundColourSurvivesARestartWithFullAlpha) {
    nextDownload = Downloaded("c");
    GhostMetadata m = Meta("forest02", 3, "http://x/3.ghost");
    m.avatarBackgroundColor = Color(0.2f, 0.4f, 0.6f, 0.5f);
    store->AddMetadata(m);
    Engine::Reset();  // a new run: the store reads its files again
    auto again = GhostManager::instance()->GetMetadata("forest02");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->avatarBackgroundColor, Color(0.2f, 0.4f, 0.6f, 1.0f));

    // A record written without a colour store reads with the default colour.
    GhostMetadata bare = Meta("ice01", 4);
    ASSERT_TRUE(GhostMetadataCodec::Save(GhostManager::instance()->MetadataPath("ice01"), bare));
    EXPECT_EQ(GhostManager::instance()->GetMetadata("ice01")->avatarBackgroundColor, Color(0, 0, 0, 0));
}

TEST_F(GhostManagerTest, UnreadableFilesReadAsNothing) {
    fs::create_directories(store->directory);
    std::ofstream(store->MetadataPath("bad")) << "not a record";
    std::ofstream(store->GhostPath("bad")) << "GHO\x02\x09xx";
    EXPECT_FALSE(store->GetMetadata("bad"));
    EXPECT_FALSE(store->GetGhost("bad"));
    // A ghost cut off inside a sample is not raced.
    std::ofstream(store->GhostPath("cut"), std::ios::binary) << std::string("GHO\x02\x01x", 6) << std::string(12, '\0') << "\x04\x01";
    EXPECT_FALSE(store->GetGhost("cut"));
}

}  // namespace
