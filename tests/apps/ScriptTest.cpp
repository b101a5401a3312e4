// The scripted player: its lines, what it does to a screen built here, and skarvel-sim script
// as a script file runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tests/testkit/Scratch.h"
#include "apps/common/ScriptRunner.h"
#include "engine/core/Engine.h"
#include "engine/localization/TextTarget.h"
#include "engine/render/Image.h"
#include "engine/render/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace skarvel {

namespace {

// A label as the UI's text would be, for expect text. Not registered: this suite also checks
// that it knows exactly the game's types.
struct ScriptLabel : Component, TextTarget {
    std::string value;
    void SetText(const std::string& t) override { value = t; }
    std::string GetText() const override { return value; }
};

namespace fs = std::filesystem;
using Json = nlohmann::json;

TEST(ScriptLines, AreReadOrRefusedWithTheReason) {
    struct Case {
        std::string line;
        std::string verb;   // empty: not a command
        std::string error;  // part of the error; empty: none
    } cases[] = {
        {"", "", ""},
        {"   # a comment", "", ""},
        {"wait 1.5", "wait", ""},
        {"wait", "", "wait takes one number of seconds"},
        {"wait -1", "", "seconds from 0 to 86400 (got '-1')"},
        {"wait 2s", "", "(got '2s')"},
        {"until Menu/Play visible", "until", ""},
        {"until Play hidden 4", "until", ""},
        {"until Play shown", "", "until takes NAME visible|hidden"},
        {"until Play visible soon", "", "time-out in seconds"},
        {"key down Right", "key", ""},
        {"key press Left Shift", "key", ""},
        {"key up RightArrow", "key", ""},
        {"key press Hyper", "", "unknown key 'Hyper'"},
        {"key hold Right", "", "key takes down|up|press"},
        {"joy press 0", "joy", ""},
        {"joy press 12", "", "button number from 0 to 9"},
        {"tap Canvas/Menu/Play", "tap", ""},
        {"tap", "", "tap takes one UI object"},
        {"release a b", "", "release takes one UI object"},
        {"shot out.png", "shot", ""},
        {"shot out.gif", "", "shot writes a .png, .jpg or .jpeg file (got 'out.gif')"},
        {"expect Title text Hello  world", "expect", ""},
        {"expect Play interactable", "expect", ""},
        {"expect Play clickable", "", "expect takes NAME visible|hidden|interactable|text"},
        {"expect ride meters > 10", "expect", ""},
        {"expect ride meters = 10", "", "expect ride takes meters >|< N"},
        {"dump", "dump", ""},
        {"dump all", "", "dump takes nothing"},
        {"jump 3", "", "unknown command 'jump'"},
    };
    for (const Case& c : cases) {
        std::string error;
        auto parsed = ScriptRunner::Parse(c.line, &error);
        EXPECT_EQ(parsed ? parsed->verb : std::string(), c.verb) << c.line;
        if (c.error.empty()) EXPECT_EQ(error, "") << c.line;
        else EXPECT_NE(error.find(c.error), std::string::npos) << c.line << " -> " << error;
    }
    std::string error;
    auto text = ScriptRunner::Parse("expect Title text Hello  world ", &error);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->args.back(), "Hello  world") << "the text keeps its inner spaces";
    auto key = ScriptRunner::Parse("key press Left Shift", &error);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->args.back(), "Left Shift");
}

// A 1280x720 screen with one canvas and an event system, and the runner driving it.
class ScriptScreen : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Reset();
        Screen::SetSize(1280, 720);
        canvas = Object::Create("Canvas");
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<CanvasScaler>();
        canvas->AddComponent<GraphicRaycaster>();
        Object::Create("EventSystem")->AddComponent<EventSystem>();
    }
    void TearDown() override { Engine::Reset(); }

    // A box with a raycast target, centred `centre` canvas units from the canvas centre.
    Object* Panel(Object* parent, const std::string& name, Vector2 centre, Vector2 size) {
        Object* o = Object::Create(name, &parent->transform());
        auto* rt = o->AddComponent<RectTransform>();
        rt->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
        rt->SetPivot({0.5f, 0.5f});
        rt->SetAnchoredPosition(centre);
        rt->SetSizeDelta(size);
        o->AddComponent<Graphic>();
        return o;
    }
    Button* MakeButton(const std::string& name, Vector2 centre, int* clicks) {
        auto* b = Panel(canvas, name, centre, {200, 80})->AddComponent<Button>();
        b->onClick.AddListener([clicks] { ++*clicks; });
        return b;
    }

    Object* canvas = nullptr;
    ScriptRunner runner;
};

TEST_F(ScriptScreen, TapPressAndReleaseClickTheButtonUnderThePointer) {
    int clicks = 0;
    MakeButton("Play", {0, 0}, &clicks);
    Panel(canvas->transform().children()[0]->object(), "Icon", {0, 0}, {40, 40});  // a child takes the hit: fine
    runner.Run("wait 0.1");

    ScriptResult tap = runner.Run("tap Canvas/Play", 3);
    ASSERT_TRUE(tap.ok) << tap.error;
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(tap.json["line"], 3);
    EXPECT_EQ(tap.json["path"], "Canvas/Play");
    EXPECT_EQ(tap.json["at"], (Json{640.0, 360.0}));

    ASSERT_TRUE(runner.Run("press Play").ok);
    EXPECT_EQ(clicks, 1) << "a held pointer has not clicked yet";
    ASSERT_TRUE(runner.Run("release Play").ok);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(runner.Run("release Play").error, "release without a press: the pointer is not down");

    ScriptResult missing = runner.Run("tap Quit");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "no UI object 'Quit'");
    EXPECT_EQ(missing.json["ok"], false);
}

TEST_F(ScriptScreen, TapOnACoveredOrHiddenObjectFailsAndNamesTheCover) {
    int clicks = 0;
    MakeButton("Play", {0, 0}, &clicks);
    Object* hidden = MakeButton("Later", {0, 200}, &clicks)->object();
    hidden->SetActive(false);
    Object* cover = Object::Create("Popup");
    cover->AddComponent<Canvas>()->sortingOrder = 5;
    cover->AddComponent<CanvasScaler>();
    cover->AddComponent<GraphicRaycaster>();
    Panel(cover, "Shade", {0, 0}, {400, 300});
    runner.Run("wait 0.1");

    ScriptResult covered = runner.Run("tap Play");
    EXPECT_FALSE(covered.ok);
    EXPECT_EQ(covered.error, "'Play' is covered by 'Popup/Shade'");
    EXPECT_EQ(covered.json["covered_by"], "Popup/Shade");
    EXPECT_EQ(clicks, 0) << "nothing was pressed";

    ScriptResult invisible = runner.Run("tap Later");
    EXPECT_FALSE(invisible.ok);
    EXPECT_EQ(invisible.error, "'Later' is not visible");

    cover->SetActive(false);
    EXPECT_TRUE(runner.Run("tap Play").ok);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ScriptScreen, ExpectUntilAndDumpReadTheScreen) {
    int clicks = 0;
    Button* play = MakeButton("Play", {0, 0}, &clicks);
    Object* title = Panel(canvas, "Title", {0, 200}, {300, 60});
    title->AddComponent<ScriptLabel>()->value = "Welcome back";
    Object* later = Panel(canvas, "Later", {0, -200}, {100, 40});
    later->SetActive(false);
    Object* distance = Object::Create("Distance", &canvas->transform());
    distance->AddComponent<RectTransform>();
    distance->AddComponent<Text>()->SetText("567 m");
    runner.Run("wait 0.1");

    struct Case {
        std::string line;
        bool ok;
        std::string error;
    } cases[] = {
        {"expect Title visible", true, ""},
        {"expect Title text Welcome back", true, ""},
        {"expect Title text Welcome", false, "'Title' shows 'Welcome back', not 'Welcome'"},
        {"expect Play text Go", false, "'Play' shows no text"},
        {"expect Distance text 567 m", true, ""},
        {"expect Distance text 56 m", false, "'Distance' shows '567 m', not '56 m'"},
        {"expect Play interactable", true, ""},
        {"expect Later hidden", true, ""},
        {"expect Later visible", false, "'Later' is hidden"},
        {"expect Gone hidden", true, ""},
        {"expect Gone visible", false, "no UI object 'Gone'"},
        {"expect ride meters > 1", false, "no ride is running"},
    };
    for (const Case& c : cases) {
        ScriptResult r = runner.Run(c.line);
        EXPECT_EQ(r.ok, c.ok) << c.line << ": " << r.error;
        EXPECT_EQ(r.error, c.error) << c.line;
    }
    play->interactable = false;
    EXPECT_EQ(runner.Run("expect Play interactable").error, "'Play' is not interactable");

    const double before = runner.seconds();
    ScriptResult timedOut = runner.Run("until Later visible 0.5");
    EXPECT_FALSE(timedOut.ok);
    EXPECT_NEAR(runner.seconds() - before, 0.5, 0.02);
    later->SetActive(true);
    ScriptResult shown = runner.Run("until Later visible 1");
    EXPECT_TRUE(shown.ok) << shown.error;
    EXPECT_EQ(shown.json["waited"], 0.0);

    ScriptResult dump = runner.Run("dump");
    ASSERT_TRUE(dump.ok);
    Json byPath;
    for (auto& e : dump.json["ui"]) byPath[e["path"].get<std::string>()] = e;
    EXPECT_EQ(byPath["Canvas/Title"]["text"], "Welcome back");
    EXPECT_EQ(byPath["Canvas/Distance"]["text"], "567 m") << "a UI label's own text";
    EXPECT_EQ(byPath["Canvas/Title"]["rect"], (Json{{"x", 540.0}, {"y", 473.3}, {"w", 200.0}, {"h", 40.0}}))
        << "canvas units scaled from 1920 wide to 1280, from the bottom left";
    EXPECT_EQ(byPath["Canvas/Play"]["interactable"], false);
    EXPECT_TRUE(byPath.contains("Canvas/Later"));

    EXPECT_FALSE(runner.Run("shot a.png").ok) << "no drawing device was given";
    const Json summary = runner.Summary();
    EXPECT_EQ(summary["failed"], 9);
}

// skarvel-sim script as a file runs it, in folders of the test's own.
class ScriptProgram : public ::testing::Test {
protected:
    testkit::ScratchDir scratch{"script"};
    const fs::path dir = scratch.path();
    int status = -1;
    std::vector<Json> lines;
    std::string err;

    void Write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
    void Script(const std::string& args) {
        const std::string d = dir.string();
        std::string line = "cd '" + d + "' && HOME='" + d + "/home' timeout 120 " SKARVEL_SIM_EXE " script " + args +
                           " --data-dir '" + d + "/data' --cache-dir '" + d + "/cache' --config-dir '" + d +
                           "/config' >out.txt 2>err.txt";
        int raw = std::system(line.c_str());
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        std::ifstream out(dir / "out.txt"), e(dir / "err.txt");
        lines.clear();
        for (std::string l; std::getline(out, l);) lines.push_back(Json::parse(l, nullptr, false));
        std::stringstream se;
        se << e.rdbuf();
        err = se.str();
    }
};

TEST_F(ScriptProgram, DrivesARideWithTheKeyboardAndTakesAPicture) {
    fs::create_directories(dir / "run");
    Write("run/drive.txt",
          "# gas for two seconds\n"
          "key down Right\n"
          "wait 2\n"
          "expect ride meters > 3\n"
          "\n"
          "shot pics/end.png\n");
    fs::create_directories(dir / "run/pics");
    Script("run/drive.txt --level forest01 --size 320x200");
    ASSERT_EQ(status, 0) << err;
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0]["line"], 2);
    EXPECT_EQ(lines[3]["cmd"], "shot pics/end.png");
    EXPECT_EQ(lines[3]["width"], 320);
    EXPECT_EQ(lines[2]["time"], 2.02) << "the key's frame and two seconds";
    const Json& summary = lines.back();
    EXPECT_EQ(summary["commands"], 4);
    EXPECT_EQ(summary["failed"], 0);
    EXPECT_EQ(summary["scene"], "forest01");
    EXPECT_NEAR(summary["seconds"].get<double>(), 2.02, 0.001);

    // The picture goes next to the script, at the size asked for.
    std::ifstream png(dir / "run/pics/end.png", std::ios::binary);
    unsigned char head[24] = {};
    png.read(reinterpret_cast<char*>(head), 24);
    ASSERT_TRUE(png) << "no picture";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(head) + 1, 3), "PNG");
    auto be32 = [&](int at) { return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3]; };
    EXPECT_EQ(be32(16), 320);
    EXPECT_EQ(be32(20), 200);
}

// A ride script kept with the tests, run on a copy in the test's folder.
#define RIDE_SCRIPT(name)                                                                     \
    do {                                                                                     \
        fs::copy_file(fs::path(SKARVEL_RIDE_SCRIPTS) / name, dir / name);                   \
        Script(std::string(name) + " --level forest01 --size 1280x720");                     \
        ASSERT_FALSE(lines.empty()) << err;                                                  \
        EXPECT_EQ(status, 0) << err;                                                         \
        EXPECT_EQ(lines.back()["failed"], 0) << err;                                         \
    } while (0)

TEST_F(ScriptProgram, KeyHeldBeforeTheHudLinksHidesTheInstructions) { RIDE_SCRIPT("instructions_hide.txt"); }

// Without --level the script starts where the game does: on the loading screen.
TEST_F(ScriptProgram, StartsOnTheLoadingScreenAndGoesThroughTheCurtain) {
    fs::copy_file(fs::path(SKARVEL_RIDE_SCRIPTS) / "intro_journey.txt", dir / "intro_journey.txt");
    Script("intro_journey.txt --size 640x360");
    ASSERT_FALSE(lines.empty()) << err;
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(lines.back()["failed"], 0) << err;
    EXPECT_EQ(lines.back()["scene"], "Main");

    // Back on the loading screen, the player has not completed the first level: it comes first again.
    Write("again.txt", "until scene forest01 10\n");
    Script("again.txt --size 640x360");
    EXPECT_EQ(status, 0) << err;
}

// Keyboard gas, pause and resume, the finish with its end panel, the end panel's restart, then
// the on-screen gas pedal in the new ride.
TEST_F(ScriptProgram, RidesForest01ToTheEndAndAgain) {
    RIDE_SCRIPT("ride_forest01.txt");

    // The HUD over the ride two seconds in, and the pause panel dimming it, at a quarter of their
    // size: the layout, the art and the labels show, a pixel's shift from another driver does not.
    auto looksLike = [&](const std::string& shotName, const std::string& goldenName) {
        Image shot, golden;
        std::string error;
        ASSERT_TRUE(Image::LoadPng((dir / shotName).string(), shot, &error)) << error;
        ASSERT_EQ(shot.width, 1280);
        ASSERT_EQ(shot.height, 720);
        Image small;
        small.width = shot.width / 4;
        small.height = shot.height / 4;
        small.rgba.assign(size_t(small.width) * size_t(small.height) * 4, 0);
        for (int y = 0; y < small.height; ++y)
            for (int x = 0; x < small.width; ++x)
                for (int c = 0; c < 4; ++c) {
                    int sum = 0;
                    for (int dy = 0; dy < 4; ++dy)
                        for (int dx = 0; dx < 4; ++dx) sum += shot.At(x * 4 + dx, y * 4 + dy)[c];
                    small.rgba[(size_t(y) * size_t(small.width) + size_t(x)) * 4 + size_t(c)] = uint8_t((sum + 8) / 16);
                }
        const std::string path = std::string(SKARVEL_RENDER_FIXTURES) + "/" + goldenName;
        const std::string out = (fs::temp_directory_path() / ("skarvel-" + goldenName)).string();
        small.SavePng(out);
        if (std::getenv("SKARVEL_UPDATE_GOLDEN")) {
            ASSERT_TRUE(small.SavePng(path));
            return;
        }
        ASSERT_TRUE(Image::LoadPng(path, golden, &error)) << error << " (SKARVEL_UPDATE_GOLDEN=1 makes it)";
        ImageDifference d = CompareImages(small, golden, 12);
        ASSERT_TRUE(d.sameSize);
        EXPECT_LT(d.differingPixels, small.width * small.height / 100) << "see " << out;
        EXPECT_LT(d.meanDifference, 2.0) << "see " << out;
    };
    looksLike("ride_hud.png", "ride-hud.png");
    looksLike("pause_hud.png", "ride-pause.png");
}

TEST_F(ScriptProgram, StopsAtTheFirstFailureAndRefusesUnreadableScripts) {
    Write("wait.txt", "until Nothing visible 1\nwait 5\n");
    Script("wait.txt");
    EXPECT_EQ(status, 1);
    ASSERT_EQ(lines.size(), 2u) << "the failed command and the summary, nothing after";
    EXPECT_EQ(lines[0]["ok"], false);
    EXPECT_EQ(lines[0]["waited"], 1.0);
    EXPECT_EQ(lines[1]["failed"], 1);
    EXPECT_EQ(lines[1]["scene"], "forest01") << "a new player starts in the first level";
    EXPECT_NE(err.find("wait.txt:1: 'Nothing' was still not visible after 1.0 s"), std::string::npos) << err;

    Write("typo.txt", "wait 1\nkey press Rigth\n");
    Script("typo.txt");
    EXPECT_EQ(status, 2);
    EXPECT_NE(err.find("typo.txt:2: unknown key 'Rigth'"), std::string::npos) << err;
    ASSERT_EQ(lines.size(), 1u) << "nothing ran";

    Script("missing.txt");
    EXPECT_EQ(status, 2);
    EXPECT_NE(err.find("cannot read missing.txt"), std::string::npos) << err;
    fs::create_directories(dir / "folder.txt");
    Script("folder.txt");
    EXPECT_EQ(status, 2) << "a folder is no script";
}

}  // namespace
}  // namespace skarvel
