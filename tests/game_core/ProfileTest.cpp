/*
 * Drives GameManager through starts, saves, failed saves and a reset, and compares its state in
 * memory with the profile file as PlayerDataCodec reads it back. The tests share the fixture's
 * server settings, data folder and level list, and Restart stands for a new start of the game over
 * the same files. Server settings must be in place before the first GameManager call, because that
 * call makes the profile.
 */
#include <gtest/gtest.h>

#include "engine/platform/Preferences.h"
#include "game/core/PlayerDataCodec.h"
#include "game/core/PrefsKeys.h"
#include "tests/game_core/GameCoreTesting.h"

namespace skarvel::testing {

SKARVEL_COMPONENT(TestCar)

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
    // Binary mode keeps the bytes exact for the comparisons below. A file that cannot be opened
    // reads as an empty string, so a missing copy fails its comparison without throwing.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(GameCoreTest, FirstStartMakesAProfileAndTheSecondStartWritesRecoveryKeys) {
    server.config.gemsInitial = 7;
    server.config.coinsInitial = 300;
    EXPECT_TRUE(GameManager::newProfile());
    ASSERT_TRUE(fs::exists(dataFile()));
    auto onDisk = PlayerDataCodec::Load(dataFile());
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->jams, 7);
    EXPECT_EQ(onDisk->coins, 300);
    EXPECT_FALSE(onDisk->guid.IsEmpty());
    EXPECT_FALSE(onDisk->deviceUuid.IsEmpty());
    // The file holds what was saved; the first level and the free vehicle are opened in memory.
    EXPECT_TRUE(onDisk->bestScores.empty());
    EXPECT_TRUE(onDisk->unlockedVehicles.empty());
    // Two kinds of no result: the open level "A" has an entry holding NONE, while "B" has no entry
    // and reads as false.
    EXPECT_EQ(GameManager::GetBestScore("A"), PlayerData::Score::NONE);
    EXPECT_FALSE(GameManager::GetBestScore("B"));
    EXPECT_EQ(GameManager::unlockedVehicles(), std::vector<std::string>{"rusty"});
    EXPECT_EQ(GameManager::nextLevel(), levels[0]);
    EXPECT_FALSE(Preferences::HasKey(PrefsKeys::RecoveryProfile));
    EXPECT_TRUE(GameManager::recoveryProfileUuid().IsEmpty());

    // Both ids are copied before the restart, so the checks below compare against the first start
    // and not against the reloaded profile.
    Guid guid = GameManager::playerUuid(), device = GameManager::deviceUuid();
    Restart();
    EXPECT_FALSE(GameManager::newProfile());
    EXPECT_EQ(GameManager::playerUuid(), guid);
    EXPECT_EQ(GameManager::coins(), 300);
    Preferences::Reload();  // the keys were saved
    EXPECT_EQ(GameManager::recoveryProfileUuid(), guid);
    EXPECT_EQ(GameManager::recoveryDeviceUuid(), device);
    EXPECT_EQ(Preferences::GetString(PrefsKeys::RecoveryProfile), guid.ToString());
}

TEST_F(GameCoreTest, AnUnreadableProfileIsKeptAsideNeverOverwritten) {
    fs::create_directories(dir / "data");
    // Twelve bad profiles in a row: each is kept, newest as data.corrupt, older ones numbered
    // up to data.corrupt.9; the two oldest are gone.
    auto garbage = [](int n) { return "bad profile " + std::to_string(n); };
    for (int n = 1; n <= 12; ++n) {
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before Restart reads them.
        std::ofstream(dataFile(), std::ios::binary) << garbage(n);
        Log::Capture log;
        Restart();
        EXPECT_TRUE(GameManager::newProfile());
        EXPECT_GE(log.Count(LogLevel::Error), 1);
        EXPECT_TRUE(log.Contains("data.corrupt"));
        // By now a new, readable profile stands where the bad one was, which is why the next round
        // has to spoil the file again.
        EXPECT_TRUE(PlayerDataCodec::Load(dataFile()).has_value());
        EXPECT_EQ(ReadAll(dataFile() + ".corrupt"), garbage(n));
        if (n == 2) {
            EXPECT_EQ(ReadAll(dataFile() + ".corrupt.1"), garbage(1));  // the first one survives
        }
    }
    // After round 12 the plain copy holds text 12, so age 1 holds 12 - 1 = 11 and age 9 holds 12 -
    // 9 = 3. Texts 1 and 2 have dropped off the end.
    for (int age = 1; age <= 9; ++age) EXPECT_EQ(ReadAll(dataFile() + ".corrupt." + std::to_string(age)), garbage(12 - age));
    EXPECT_FALSE(fs::exists(dataFile() + ".corrupt.10"));

    // A truncated real profile counts as unreadable too.
    std::string good = ReadAll(dataFile());
    // Half of a real file starts with valid bytes, so it must be refused for its missing end and
    // not for its beginning.
    std::ofstream(dataFile(), std::ios::binary) << good.substr(0, good.size() / 2);
    Restart();
    EXPECT_TRUE(GameManager::newProfile());
    EXPECT_EQ(ReadAll(dataFile() + ".corrupt"), good.substr(0, good.size() / 2));
    EXPECT_EQ(ReadAll(dataFile() + ".corrupt.1"), garbage(12));
}

TEST_F(GameCoreTest, SavesReplaceTheWholeFileAndWriteErrorsAreLoggedNotThrown) {
    // Passing true saves at once: the file already holds the 55 coins on the next line, with no
    // call to Save.
    GameManager::AddCoins(55, true);
    auto onDisk = PlayerDataCodec::Load(dataFile());
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->coins, 55);
    EXPECT_EQ(*onDisk, gm().playerData);
    // A save must leave nothing else behind in the folder; a leftover temporary file would show up
    // here as another name.
    for (auto& e : fs::directory_iterator(dir / "data"))
        EXPECT_TRUE(e.path().filename() == "data" || e.path().filename() == "analytics.jsonl") << e.path();

    // The data folder becomes unwritable: the game goes on with the profile in memory.
    gm().dataFilePath = (dir / "data" / "data" / "under-a-file").string();
    Log::Capture log;
    EXPECT_NO_THROW(GameManager::AddCoins(1, true));
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    // The failed write does not roll back the change: 55 + 1 = 56.
    EXPECT_EQ(GameManager::coins(), 56);
}

TEST_F(GameCoreTest, ARideThatCannotBeSavedSaysSo) {
    GameManager::SelectVehicle(freeCar);
    GameManager::SelectLevel(levels[0]);
    const PlayerData::Score score(0.5f, false, 120, 30);
    GameManager::SaveRide(Utility::NewGuid(), "crash", 3, score);
    EXPECT_TRUE(GameManager::ProfileSaved());
    const std::string good = gm().dataFilePath;

    // The profile's place cannot be written (a file where its folder should be; a read-only
    // folder below, where permissions count): the ride is kept in memory but reported unsaved.
    std::vector<std::string> unwritable = {(dir / "data" / "data" / "under-a-file").string()};
    // Root ignores permission bits, so the read-only folder would be writable and the case would
    // fail; it is added for other users only.
    if (::geteuid() != 0) {
        fs::create_directories(dir / "locked");
        fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        unwritable.push_back((dir / "locked" / "data").string());
    }
    for (const std::string& path : unwritable) {
        gm().dataFilePath = path;
        Log::Capture log;
        GameManager::SaveRide(Utility::NewGuid(), "crash", 3, score);
        EXPECT_FALSE(GameManager::ProfileSaved()) << path;
        // An explicit save tries the same path and must report the failure through its own result
        // too.
        EXPECT_FALSE(GameManager::Save()) << path;
        EXPECT_GE(log.Count(LogLevel::Error), 1);
    }
    // Write access is given back so that the folder can be deleted afterwards. It exists only if
    // the branch above ran.
    if (fs::exists(dir / "locked")) fs::permissions(dir / "locked", fs::perms::owner_all);

    // The next save that works clears it.
    gm().dataFilePath = good;
    GameManager::SaveRide(Utility::NewGuid(), "crash", 3, score);
    EXPECT_TRUE(GameManager::ProfileSaved());
    EXPECT_TRUE(GameManager::Save());
    // Memory kept the rides whose saves failed, so one working save must bring the file level with
    // it.
    EXPECT_EQ(PlayerDataCodec::Load(good)->coins, GameManager::coins());
}

TEST_F(GameCoreTest, ResetProgressKeepsTheIdentity) {
    server.config.gemsInitial = 2;
    server.config.coinsInitial = 10;
    GameManager::SetNick("nick");
    GameManager::SetPlayerId(42);
    GameManager::AddCoins(1000, false);
    GameManager::SetUpgradeLevel("rusty", 0, 5, false);
    Guid guid = GameManager::playerUuid();
    // A fresh id, different from the profile's own, shows that the reset takes over the device id
    // it is given while the player id stays.
    Guid device = Utility::NewGuid();
    GameManager::ResetProgress(device);
    // The reset writes the file itself. The 10 + 1000 coins are back to the initial 10 from the
    // server settings.
    auto onDisk = PlayerDataCodec::Load(dataFile());
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->guid, guid);
    EXPECT_EQ(onDisk->deviceUuid, device);
    EXPECT_EQ(onDisk->nick, "nick");
    EXPECT_EQ(onDisk->playerId, 42);
    EXPECT_EQ(onDisk->coins, 10);
    EXPECT_EQ(onDisk->jams, 2);
    EXPECT_TRUE(onDisk->equippedUpgradeLevels.empty());
    // Unlike the file of a first start, this one already contains the free vehicle and the entry
    // for the first level.
    EXPECT_EQ(onDisk->unlockedVehicles, std::vector<std::string>{"rusty"});
    EXPECT_EQ(onDisk->bestScores.size(), 1u);
}

TEST_F(GameCoreTest, WithoutAServerClientTheDefaultsApply) {
    ServerLink::Set(nullptr);
    Restart();
    EXPECT_EQ(GameManager::coins(), 0);
    EXPECT_EQ(ServerLink::Configuration().coinsPerGem, 750);
    // Starting from true makes a callback that is never called fail as well. The answer must also
    // arrive before SendBuyVehicle returns, since it is checked right after.
    bool answered = true;
    ServerLink::SendBuyVehicle("rusty", 1, 0, [&](bool ok) { answered = ok; });
    EXPECT_FALSE(answered);  // nobody can confirm the purchase
}

}  // namespace
}  // namespace skarvel::testing
