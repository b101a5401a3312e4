/*
 * Checks how a RemoteConfiguration starts from defaults, takes a server answer through Apply, and
 * goes to and from its cache file. Apply changes the object key by key, so the tests look at its
 * state after failures as well as after successes. SaveCache stamps the file with a version and
 * LoadCache returns the stored values only for that same version, giving the defaults and a reason
 * otherwise.
 */
#include "tests/game_core_records/RecordTesting.h"

namespace skarvel::testing {
namespace {

using Json = nlohmann::ordered_json;

TEST(RemoteConfiguration, DefaultsAndAccessors) {
    RemoteConfiguration c;
    // The version is unset, not empty, until something provides one. The same goes for levelCoins
    // below.
    EXPECT_FALSE(c.version);
    EXPECT_EQ(c.coinsPerGem, 750);
    EXPECT_EQ(c.adsGameOverReward, 1000);
    EXPECT_EQ(c.freeGiftInterval, 14400);
    EXPECT_EQ(c.freeGift, 3);
    EXPECT_EQ(c.ratingThreshold, 5);
    EXPECT_EQ(c.refuelGems, 5);
    EXPECT_EQ(c.postRollInterval, -1);
    EXPECT_FALSE(c.levelCoins);

    EXPECT_EQ(c.ConvertToGems(750), 1);
    // Part of a gem's worth costs a whole gem: 751 coins at 750 each round up to 2.
    EXPECT_EQ(c.ConvertToGems(751), 2);
    EXPECT_EQ(c.ConvertToGems(0), 0);
    EXPECT_EQ(c.ConvertToCoins(2), 1500);
    // The true product is far beyond Int32. The result stops at the maximum, where wrapping round
    // could give a negative amount.
    EXPECT_EQ(c.ConvertToCoins(std::numeric_limits<int32_t>::max()), std::numeric_limits<int32_t>::max());
    // Asking for a level gives 0 both when there is no map and when the map lacks the level, so
    // callers need not tell the two apart.
    EXPECT_EQ(c.GetLevelCoins("forest01"), 0);
    c.levelCoins = StringMap<int32_t>{{"forest01", 120}};
    EXPECT_EQ(c.GetLevelCoins("forest01"), 120);
    EXPECT_EQ(c.GetLevelCoins("forest02"), 0);
    // a cached rate of 0 must not bring the game down
    c.coinsPerGem = 0;
    // The largest Int32 stands in for the division that a rate of 0 rules out.
    EXPECT_EQ(c.ConvertToGems(10), std::numeric_limits<int32_t>::max());
}

TEST(RemoteConfiguration, ApplyingAnAnswer) {
    struct Case {
        const char* configuration;
        // Only the differences from the defaults are written down, so an empty function says that
        // the answer must change nothing.
        std::function<void(RemoteConfiguration&)> expect;  // applied to the defaults to give the result
        const char* error;                                 // nullptr: applies cleanly
    };
    // Top-level numbers are read leniently, but levelCoins is strict: 2.5 is accepted for
    // freeGift, while 1.5 for a level is an error. A null leaves the default in place. The order
    // of keys in a failing answer matters, since those before the bad one are applied and those
    // after it are not.
    const Case cases[] = {
        {R"({})", [](RemoteConfiguration&) {}, nullptr},
        {R"({"adsGameOverReward": 1500, "freeGiftInterval": 86400, "freeGift": 5, "ratingAsk": true, "ratingThreshold": 4,
             "postRollInterval": 180, "tutorialEnabled": true})",
         [](RemoteConfiguration& c) {
             c.adsGameOverReward = 1500, c.freeGiftInterval = 86400, c.freeGift = 5, c.ratingAsk = true, c.ratingThreshold = 4,
             c.postRollInterval = 180, c.tutorialEnabled = true;
         },
         nullptr},
        // the server never tunes these
        {R"({"gemsInitial": 9, "coinsInitial": 9, "coinsPerGem": 9, "refuelGems": 9, "sneakPeek": true, "fuelDisabled": true, "other": 1})",
         [](RemoteConfiguration&) {}, nullptr},
        // lenient numbers: halves round to even, bools count as 1 and 0, numbers as bools
        {R"({"freeGift": 2.5, "ratingThreshold": 3.5, "adsGameOverReward": true, "ratingAsk": 2, "tutorialEnabled": 0.0})",
         [](RemoteConfiguration& c) { c.freeGift = 2, c.ratingThreshold = 4, c.adsGameOverReward = 1, c.ratingAsk = true; }, nullptr},
        {R"({"freeGift": null})", [](RemoteConfiguration&) {}, nullptr},
        {R"({"levelCoins": {"forest01": 120, "desert01": -1}})",
         [](RemoteConfiguration& c) { c.levelCoins = StringMap<int32_t>{{"forest01", 120}, {"desert01", -1}}; }, nullptr},
        {R"({"levelCoins": null})", [](RemoteConfiguration&) {}, nullptr},
        // an error stops the answer where it happens: earlier keys stay applied
        {R"({"freeGift": 4, "ratingThreshold": "high", "tutorialEnabled": true})", [](RemoteConfiguration& c) { c.freeGift = 4; },
         "\"ratingThreshold\" must be a number"},
        {R"({"freeGift": 4, "levelCoins": {"forest01": 1.5}})", [](RemoteConfiguration& c) { c.freeGift = 4; },
         "\"levelCoins\" of \"forest01\" must be an Int32 integer"},
        {R"({"levelCoins": {"forest01": 3000000000}})", [](RemoteConfiguration&) {}, "must be an Int32 integer"},
        {R"({"levelCoins": [1]})", [](RemoteConfiguration&) {}, "\"levelCoins\" must be an object"},
        {R"({"freeGiftInterval": 1e12})", [](RemoteConfiguration&) {}, "out of the Int32 range"},
        {R"({"ratingAsk": "yes"})", [](RemoteConfiguration&) {}, "must be a bool"},
        {R"([])", [](RemoteConfiguration&) {}, "must be an object"},
    };
    for (const auto& c : cases) {
        RemoteConfiguration got, want;
        c.expect(want);
        std::string error;
        bool ok = got.Apply(Json::parse(c.configuration), &error);
        // A case without an error text must succeed, and one with a text must fail.
        EXPECT_EQ(ok, c.error == nullptr) << c.configuration << ": " << error;
        if (c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.configuration << ": " << error;
        }
        // Compared after failures too, which is how the keys applied before an error, and the
        // absence of later ones, are checked.
        EXPECT_EQ(RemoteConfigurationCodec::ToJson(got), RemoteConfigurationCodec::ToJson(want)) << c.configuration;
    }
}

TEST(RemoteConfiguration, LevelCoinsReplaceTheWholeMap) {
    RemoteConfiguration c;
    ASSERT_TRUE(c.Apply(Json::parse(R"({"levelCoins": {"forest01": 1, "forest02": 2}})")));
    ASSERT_TRUE(c.Apply(Json::parse(R"({"levelCoins": {"forest02": 5}})")));
    // The second answer does not name forest01, so its 1 must be gone: the maps are not merged.
    EXPECT_EQ(c.GetLevelCoins("forest01"), 0);
    EXPECT_EQ(c.GetLevelCoins("forest02"), 5);
    // a bad map leaves the old one
    EXPECT_FALSE(c.Apply(Json::parse(R"({"levelCoins": {"forest01": 7, "forest02": "x"}})")));
    // The bad answer gives forest01 a valid 7 before it reaches the wrong entry. A map filled in
    // place would show 7 here, so the new one must be complete before it replaces the old.
    EXPECT_EQ(c.GetLevelCoins("forest01"), 0);
    EXPECT_EQ(c.GetLevelCoins("forest02"), 5);
}

TEST(RemoteConfiguration, CacheBelongsToOneVersion) {
    TempDir dir;
    // The steps below share this one file and depend on their order: it is missing at first, then
    // written twice, asked for by another version, and finally overwritten with text.
    const std::string path = dir.File("remote_configuration");
    std::string problem;

    // no file: defaults
    EXPECT_EQ(RemoteConfiguration::LoadCache(path, "2.4.1", &problem), RemoteConfiguration());
    // LoadCache returns a usable configuration even when it fails, so the problem text is the only
    // sign of why the defaults came back.
    EXPECT_NE(problem.find("no cache file"), std::string::npos) << problem;

    // an empty answer still saves, stamped with the version: the fixture's bytes
    RemoteConfiguration c;
    ASSERT_TRUE(c.Apply(Json::object()));
    ASSERT_TRUE(c.SaveCache(path, "2.4.1", &problem)) << problem;
    EXPECT_EQ(FileBytes(path), FileBytes(FixturePath("config-defaults.bin")));

    ASSERT_TRUE(c.Apply(Json::parse(R"({"freeGift": 9})")));
    ASSERT_TRUE(c.SaveCache(path, "2.4.1", &problem)) << problem;
    // The default is 3, so a 9 shows that the value came from the file and that the second save
    // replaced the first.
    EXPECT_EQ(RemoteConfiguration::LoadCache(path, "2.4.1", &problem).freeGift, 9);

    // after an update the cache is not used until the server answers
    RemoteConfiguration updated = RemoteConfiguration::LoadCache(path, "2.5.0", &problem);
    // The file still holds freeGift 9, but nothing of it may come through: the result equals a new
    // configuration, with its version unset as well.
    EXPECT_EQ(updated, RemoteConfiguration());
    EXPECT_NE(problem.find("written by version \"2.4.1\""), std::string::npos) << problem;

    // an unreadable cache: defaults
    WriteText(path, "not a configuration");
    EXPECT_EQ(RemoteConfiguration::LoadCache(path, "2.4.1", &problem), RemoteConfiguration());
    // The text names the format, so a damaged file can be told from a missing one or one of
    // another version, though all three give the same defaults.
    EXPECT_NE(problem.find("not an MS-NRBF stream"), std::string::npos) << problem;
}

}  // namespace
}  // namespace skarvel::testing
