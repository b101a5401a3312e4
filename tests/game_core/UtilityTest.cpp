/*
 * Checks the game core's small helpers: time texts, ids, guarded file work, typed JSON reads,
 * upgrade prices, level names, prices, analytics lines and stored message marks. Pure functions
 * run over tables of cases, with the input printed on failure. The localizer is shared by the
 * whole process, so a test that sets one puts null back before it ends. The tests that touch files
 * or preferences use the GameCoreTest fixture, whose folder receives the analytics file.
 */
#include <gtest/gtest.h>

#include "engine/platform/Application.h"
#include "engine/platform/Preferences.h"
#include "game/core/AnalyticsHelper.h"
#include "game/core/DateTimeExtenstions.h"
#include "game/core/DictionaryExtention.h"
#include "game/core/GameSettings.h"
#include "game/core/LevelName.h"
#include "game/core/Price.h"
#include "game/core/PrefsHelper.h"
#include "game/core/RideTimeFormat.h"
#include "game/core/StringExtensions.h"
#include "game/core/Utility.h"
#include "tests/game_core/GameCoreTesting.h"

namespace skarvel::testing {
namespace {

using Json = nlohmann::ordered_json;

TEST(RideTimeFormatTest, HundredthsAndTenths) {
    struct Case { float t; const char* hundredths; const char* tenths; };
    // Digits are cut off, not rounded, so 59.999 shows 59.99 and never a 60.00 without minutes.
    // From 60 seconds on the minutes appear and the seconds are padded to two digits: 65.3 gives
    // 1:05.30, while 0 stays 0.00.
    for (const Case& c : {Case{59.999f, "59.99", "59.9"}, Case{60.0f, "1:00.00", "1:00.0"},
                          Case{125.456f, "2:05.45", "2:05.4"}, Case{12.05f, "12.05", "12.0"},
                          Case{0.0f, "0.00", "0.0"}, Case{65.3f, "1:05.30", "1:05.3"}}) {
        EXPECT_EQ(RideTimeFormat::ToFormattedRideTimeWithHundredths(c.t), c.hundredths) << c.t;
        EXPECT_EQ(RideTimeFormat::ToFormattedRideTimeWithTenths(c.t), c.tenths) << c.t;
    }
}

TEST(UtilityTest, FormatTimeUsesTheUnitsOfItsRange) {
    struct Case { int64_t t; const char* text; };
    // At most the two largest units are shown and the rest is dropped: two days, five hours and 59
    // seconds give "2d 5h". Minutes after hours and seconds after minutes take two digits, hours
    // after days do not. Negative times read as zero.
    for (const Case& c : {Case{86400, "1d 0h"}, Case{2 * 86400 + 5 * 3600 + 59, "2d 5h"}, Case{3599, "59m 59s"},
                          Case{3 * 3600 + 7 * 60, "3h 07m"}, Case{4 * 60 + 9, "4m 09s"}, Case{45, "45s"},
                          Case{0, "0s"}, Case{-5, "0s"}})
        EXPECT_EQ(Utility::formatTime(c.t, "d", "h", "m", "s"), c.text) << c.t;
    // The localized form looks up only what it shows.
    std::vector<std::string> asked;
    // The localizer records the keys it is asked for, so the check below can prove that 61 seconds
    // never looks up the day or hour text.
    StringExtensions::SetLocalizer([&](const std::string& k) { asked.push_back(k); return k == "abbr.minute" ? "min" : "sec"; });
    EXPECT_EQ(Utility::formatTime(61), "1min 01sec");
    EXPECT_EQ(asked, (std::vector<std::string>{"abbr.minute", "abbr.second"}));
    // With no localizer set, a key comes back as its own text, which the next line relies on.
    StringExtensions::SetLocalizer(nullptr);
    EXPECT_EQ(StringExtensions::Localize("abbr.day"), "abbr.day");
}

TEST(UtilityTest, UnixTimestampTruncatesAndGuidsAreVersion4) {
    using namespace std::chrono;
    // Rounding would give 1'700'000'001 here, as the time lies 999 milliseconds past the second.
    EXPECT_EQ(DateTimeExtenstions::GetUnixTimestamp(system_clock::time_point(milliseconds(1'700'000'000'999))),
              1'700'000'000);
    Guid a = Utility::NewGuid(), b = Utility::NewGuid();
    EXPECT_NE(a, b);
    // Index 14 is the first digit of the third group (8 digits, a dash, 4 digits, a dash come
    // before it), where a GUID keeps its version.
    EXPECT_EQ(a.ToString()[14], '4');
    EXPECT_EQ(a.ToString().size(), 36u);
}

TEST(UtilityTest, IOGuardLogsFileErrorsAndLetsOthersThrough) {
    Log::Capture log;
    Utility::IO([] { throw IOException("disk full"); });
    // The return type is spelled out because a body that only throws would be deduced as void, and
    // the guard would then have no value to leave empty.
    auto v = Utility::IO([]() -> int { throw std::filesystem::filesystem_error("gone", std::error_code()); });
    EXPECT_FALSE(v.has_value());
    EXPECT_EQ(log.Count(LogLevel::Error), 2);
    EXPECT_EQ(Utility::IO([] { return 7; }), 7);
    // Only file errors are swallowed; a programming error must still reach the caller.
    EXPECT_THROW(Utility::IO([] { throw std::logic_error("bug"); }), std::logic_error);
}

TEST(DictionaryExtentionTest, TypedReads) {
    Json m = Json::parse(R"({"n": 3, "f": 2.5, "big": 9999999999, "s": "12", "b": true, "z": null,
                             "list": ["a", 1, null], "obj": {"x": 1}})");
    EXPECT_EQ(DictionaryExtention::GetInt(m, "n", -1), 3);
    EXPECT_EQ(DictionaryExtention::GetInt(m, "f", -1), 2);  // half to even
    // 9999999999 does not fit in 32 bits (the largest is 2147483647), so the fallback is returned
    // and not a wrapped number.
    EXPECT_EQ(DictionaryExtention::GetInt(m, "big", -1), -1);
    EXPECT_EQ(DictionaryExtention::GetInt(m, "s", -1), 12);
    EXPECT_EQ(DictionaryExtention::GetInt(m, "z", -1), -1);
    EXPECT_EQ(DictionaryExtention::GetInt(m, "absent", -1), -1);
    EXPECT_TRUE(DictionaryExtention::GetBoolean(m, "b", false));
    // A number counts as true when it is not zero, here 3.
    EXPECT_TRUE(DictionaryExtention::GetBoolean(m, "n", false));
    EXPECT_TRUE(DictionaryExtention::GetBoolean(m, "z", true));
    EXPECT_EQ(DictionaryExtention::GetValue(m, "absent", 5), Json(5));

    EXPECT_EQ(DictionaryExtention::Get<std::string>(m, "absent", std::string("def")), "def");
    // Absent and null differ here: the default replaces an absent key only, while a null gives no
    // value even when a default is passed.
    EXPECT_EQ(DictionaryExtention::Get<std::string>(m, "z", std::string("def")), std::nullopt);
    EXPECT_EQ(DictionaryExtention::Get<std::string>(m, "n"), "3");
    EXPECT_EQ(DictionaryExtention::Get<int64_t>(m, "n"), 3);
    // Get does not parse text into a number, although GetInt above reads the same "12" as 12.
    EXPECT_EQ(DictionaryExtention::Get<int64_t>(m, "s"), std::nullopt);
    // Items are turned into text one by one, and the null keeps its place, so three items stay
    // three.
    EXPECT_EQ(DictionaryExtention::Get<std::vector<std::string>>(m, "list"),
              (std::vector<std::string>{"a", "1", ""}));
    EXPECT_TRUE(DictionaryExtention::Get<Json>(m, "obj").has_value());
}

TEST(ContentRecordsTest, UpgradePriceIndexAndTable) {
    struct Case { int tier, level, index; };
    // The index is (tier - 1) * 19 + (level - 2) for tiers 1 to 4 and levels 2 to 20. Tier 4,
    // level 20 gives 3 * 19 + 18 = 75, the last of the 76 slots; a tier or level outside its range
    // gives -1.
    for (const Case& c : {Case{1, 2, 0}, Case{4, 20, 75}, Case{0, 5, -1}, Case{2, 21, -1}, Case{2, 1, -1},
                          Case{5, 2, -1}, Case{2, 2, 19}})
        EXPECT_EQ(GameSettings::UpgradePriceIndex(c.tier, c.level), c.index) << c.tier << "/" << c.level;
    GameSettings s;
    EXPECT_EQ(s.upgradePrices.size(), 76u);
    s.upgradePrices[75] = 900;
    EXPECT_EQ(s.UpgradePrice(4, 20), 900);
    // An index of -1 must not reach the table; the price is then 0.
    EXPECT_EQ(s.UpgradePrice(0, 5), 0);
    EXPECT_EQ(s.upgradePriceFactors, GameSettings::upgradePriceFactorsDefault);
}

TEST(ContentRecordsTest, LevelNameJoinsTheWorldNameAndLabelWithANoBreakSpace) {
    World w;
    w.identifier = "forest";
    Level l;
    l.world = Ref<World>(&w);
    l.label = "3";
    // The world's name is looked up under "world." plus its identifier; other keys come back
    // unchanged.
    StringExtensions::SetLocalizer([](const std::string& k) { return k == "world.forest" ? "Forest" : k; });
    EXPECT_EQ(LevelName::GetLevelName(l), "Forest\u00A0" "3");
    StringExtensions::SetLocalizer(nullptr);
}

TEST(ContentRecordsTest, PriceReadsGemsOrJams) {
    // When both names are present gems wins and jams is ignored; jams alone fills the same field,
    // as the next line shows.
    EXPECT_EQ(Price(Json::parse(R"({"gems": 5, "jams": 9, "coins": 100})")), Price(5, 0, 100, std::nullopt));
    EXPECT_EQ(Price(Json::parse(R"({"jams": 9})")), Price(9, 0, 0, std::nullopt));
    EXPECT_EQ(Price(Json::parse(R"({})")), Price());
}

TEST_F(GameCoreTest, DesktopAnalyticsAppendOneJsonLinePerEvent) {
    AnalyticsService::SetCurrent(nullptr);  // the desktop service, writing into the data folder
    GameManager::SetCoins(40);
    AnalyticsHelper::CoinsSpent(AnalyticsHelper::Context::Upgrade, 8, "A", "tx-1");
    AnalyticsHelper::OtherAcquired(AnalyticsHelper::Context::Refuel, AnalyticsHelper::ItemId::Refuel, "A", "tx-2");
    AnalyticsService::Current().LevelComplete("A");
    // The file is read while the service is still in use, so the events must have been written out
    // by the time their calls return.
    std::ifstream in(dir / "data" / "analytics.jsonl");
    std::vector<Json> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["event"], "item_spent");
    EXPECT_EQ(lines[0]["context"], "Upgrade");
    EXPECT_EQ(lines[0]["itemId"], "Coins");
    // The balance is the coin count as it stands, 40 and not 40 - 8: reporting a spend does not
    // take the coins away.
    EXPECT_EQ(lines[0]["balance"], 40);
    EXPECT_EQ(lines[0]["itemType"], "Currency");
    EXPECT_EQ(lines[0]["transaction"], "tx-1");
    EXPECT_EQ(lines[1]["itemType"], "Other");
    EXPECT_EQ(lines[1]["acquisitionType"], "soft");
    EXPECT_EQ(lines[2]["event"], "level_complete");
    EXPECT_EQ(lines[2]["level"], "A");
}

TEST_F(GameCoreTest, MessageMarksCountPerVersion) {
    // The flag widens the question: true accepts a mark left by any app version, false only one
    // left by the running version.
    EXPECT_FALSE(PrefsHelper::IsMessageShown("RatePrompt", true));
    PrefsHelper::SetMessageShown("RatePrompt");
    EXPECT_TRUE(PrefsHelper::IsMessageShown("RatePrompt", false));
    Preferences::Reload();  // it was saved at once
    EXPECT_TRUE(PrefsHelper::IsMessageShown("RatePrompt", false));
    // Shown by an older version of the app.
    Preferences::SetString(PrefsHelper::MessageKey("RatePrompt"), Application::version() + "-old");
    EXPECT_FALSE(PrefsHelper::IsMessageShown("RatePrompt", false));
    EXPECT_TRUE(PrefsHelper::IsMessageShown("RatePrompt", true));
    Preferences::SetString(PrefsHelper::MessageKey("RatePrompt"), "");
    EXPECT_FALSE(PrefsHelper::IsMessageShown("RatePrompt", true));

    EXPECT_TRUE(PrefsHelper::GetBool("GhostEnabled", true));
    PrefsHelper::SetBool("GhostEnabled", false);
    // Booleans are stored as integers. The odd fallback 7 tells a stored 0 apart from a key that
    // was never written.
    EXPECT_EQ(Preferences::GetInt("GhostEnabled", 7), 0);
    Preferences::SetString("RecoveryProfile", "");
    EXPECT_TRUE(PrefsHelper::GetGuid("RecoveryProfile").IsEmpty());
    EXPECT_TRUE(PrefsHelper::GetGuid("RecoveryDevice").IsEmpty());
}

}  // namespace
}  // namespace skarvel::testing
