// Journeys through the shipped scenes as a player makes them: the settings, the language picker
// and Japanese for every text on the screen; and a progress reset against a local skarvel-server
// that starts the game over on a fresh profile whose identity the server can still give back.
#include <chrono>
#include <map>
#include <thread>

#include "ServerTesting.h"
#include "SettingsFixture.h"
#include "apps/common/ScriptRunner.h"
#include "engine/ui/UiQuery.h"
#include "game/core/PrefsKeys.h"
#include "game/flow/SceneLoader.h"
#include "game/localization/LocalizedText.h"
#include "game/server/ServerManager.h"

namespace skarvel::settingstest {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

void Script(ScriptRunner& runner, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        ScriptResult r = runner.Run(line);
        ASSERT_TRUE(r.ok) << line << ": " << r.error;
    }
}

// Path → text of every visible text on the screen.
std::map<std::string, std::string> VisibleTexts() {
    std::map<std::string, std::string> out;
    for (const auto& e : ScriptRunner::DumpUi())
        if (e.contains("text") && !e["text"].get<std::string>().empty()) out[e["path"]] = e["text"];
    return out;
}

using Journey = SettingsFixture;

TEST_F(Journey, SettingsThenLanguageThenJapaneseChangesEveryVisibleText) {
    Screen::SetSize(1280, 720);
    LoadMenu();
    ScriptRunner runner;
    Script(runner, {"tap settingsButton", "wait 0.5", "expect settingsPanel visible"});
    const auto english = VisibleTexts();
    Script(runner, {"tap languagesButton", "wait 0.5", "expect languagesPanel visible", "expect English visible",
                    "tap Japanese", "wait 0.5", "expect languagesPanel hidden"});
    EXPECT_EQ(Localization::language(), "ja");
    EXPECT_EQ(Preferences::GetString("language", ""), "ja");

    const auto japanese = VisibleTexts();
    int localized = 0;
    for (const auto& [path, text] : english) {
        SCOPED_TRACE(path + " '" + text + "'");
        Object* o = UiQuery::Find(path);
        ASSERT_NE(o, nullptr);
        ASSERT_TRUE(japanese.count(path)) << "no longer shown";
        const std::string now = japanese.at(path);
        if (auto* l = o->GetComponent<LocalizedText>()) {
            ++localized;
            EXPECT_EQ(now, l->upperCase ? Localization::GetUppercasedText(l->localizedKey) : Localization::GetText(l->localizedKey));
            EXPECT_NE(now, text);
        } else if (o->name == "versionText") {
            EXPECT_EQ(now.rfind(Localization::GetText("version") + ": ", 0), 0u);
            EXPECT_NE(now, text);
        } else if (o->name == "playerIdText") {
            EXPECT_EQ(now.rfind(Localization::GetText("playerId") + ": ", 0), 0u);
            EXPECT_NE(now, text);
        } else {
            ADD_FAILURE() << "a text no language change reaches";
        }
    }
    EXPECT_GE(localized, 13) << "the panel's titles, rows and buttons";

    // The picker shows the language in use marked, and the keys land on it.
    Script(runner, {"tap languagesButton", "wait 0.5"});
    Object* japaneseRow = UiQuery::Find("Japanese");
    ASSERT_NE(japaneseRow, nullptr);
    EXPECT_TRUE(Shown(japaneseRow->transform().children().back()->object()));
    EXPECT_FALSE(Shown(UiQuery::Find("English")->transform().children().back()->object()));
    // Choosing it again closes the picker and changes nothing.
    Script(runner, {"tap Japanese", "wait 0.3", "expect languagesPanel hidden", "expect settingsPanel visible"});
    EXPECT_EQ(Localization::language(), "ja");
    Localization::SetLanguage("en");
}

#ifdef SKARVEL_SERVER_EXE
// Real time passes while the server answers: frames with short sleeps until `done` or a time-out.
bool RunUntil(const std::function<bool()>& done, double seconds = 20) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        Engine::Frame(1.0 / 60.0);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return true;
}
std::string ActiveScene() {
    Scene* s = SceneManager::GetActiveScene();
    return s ? s->name() : std::string();
}

TEST_F(Journey, ResetConfirmedAndHeldGivesAFreshProfileTheServerCanStillRecover) {
    Json config = testing::RealServer::DefaultConfig();
    config["levels"] = Json::parse(R"([{"id": "forest01", "world": "forest", "length": 567},
                                       {"id": "forest02", "world": "forest", "length": 700}])");
    testing::RealServer server((scratch.path() / "server").string(), config);
    ASSERT_GT(server.port(), 0) << "skarvel-server did not come up";
    Settings::Override("server.endpoint", server.base());
    AddMenuScene();

    // A returning player with progress: the game opens on the menu.
    PlayerData::Score done = PlayerData::Score::NONE;
    done.Completed = true;
    done.Progress = 1.0f;
    GameManager::SetBestScores({{"forest01", done}});
    GameManager::SetCoins(900);
    ASSERT_TRUE(GameManager::Save());
    Engine::Reset();
    ASSERT_NE(SceneManager::LoadScene("Intro"), nullptr);
    ASSERT_TRUE(RunUntil([] { return ActiveScene() == "Main" && ServerManager::Initialized(); }));
    const Guid profile = GameManager::playerUuid();
    const Guid oldDevice = GameManager::deviceUuid();
    const int64_t playerId = GameManager::playerId();
    ASSERT_GT(playerId, 0);
    EXPECT_EQ(GameManager::coins(), 900);

    // The menu with the settings, behind the curtain as the game goes there.
    SceneLoader* curtain = SceneLoader::Find();
    ASSERT_NE(curtain, nullptr);
    curtain->LoadScene("SettingsMenu");
    ASSERT_TRUE(RunUntil([] { return ActiveScene() == "SettingsMenu"; }));
    curtain->Hide();
    Run(1.0);

    ScriptRunner runner;
    Script(runner, {"tap settingsButton", "wait 0.5", "tap resetButton", "wait 0.6", "tap yesButton", "wait 0.6",
                    "expect resetProgressPanel visible", "key down LeftArrow", "key down RightArrow", "wait 4.5",
                    "expect resetProgressPanel visible", "wait 0.7", "key up LeftArrow", "key up RightArrow",
                    "expect resetProgressPanel hidden"});
    // The server answers, the curtain covers and the loading screen comes again: a fresh player
    // goes straight to the first level.
    ASSERT_TRUE(RunUntil([] { return ActiveScene() == "forest01"; })) << ActiveScene();
    EXPECT_EQ(GameManager::playerUuid(), profile);
    EXPECT_EQ(GameManager::playerId(), playerId);
    EXPECT_NE(GameManager::deviceUuid(), oldDevice);
    EXPECT_EQ(GameManager::coins(), 0);
    EXPECT_FALSE(GameManager::FirstLevelCompleted());
    EXPECT_EQ(GameManager::GetBestScore("forest01")->Distance, 0);
    EXPECT_EQ(GameManager::recoveryDeviceUuid(), GameManager::deviceUuid());
    const Guid newDevice = GameManager::deviceUuid();

    // The profile file is lost afterwards: the next start asks the server for it and gets the
    // same player back.
    Engine::Reset();
    MonetizationManager::Reset();
    fs::remove(Folders::data() + "/data");
    ASSERT_NE(SceneManager::LoadScene("Intro"), nullptr);
    ASSERT_TRUE(RunUntil([] { return ServerManager::Initialized(); }));
    EXPECT_EQ(GameManager::playerUuid(), profile);
    EXPECT_EQ(GameManager::playerId(), playerId);
    EXPECT_NE(GameManager::deviceUuid(), newDevice) << "a device of its own, bound to the same player";
}
#endif

}  // namespace
}  // namespace skarvel::settingstest
