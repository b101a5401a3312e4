// The outgoing links: which addresses are handed out, how the desktop handler is run, how the
// support mail and privacy page are made and where their addresses come from, and what the
// player sees without a handler or for an address that is refused.
#include <chrono>
#include <thread>

#include "SettingsFixture.h"
#include "engine/services/DeviceFacts.h"
#include "engine/ui/Text.h"
#include "game/menus/OutgoingLinks.h"
#include "game/server/ServerManager.h"

namespace skarvel::settingstest {
namespace {

namespace fs = std::filesystem;

// Fixed device facts, so the support mail can be compared character by character. The double
// space, brackets and ampersand are there because they must be encoded to survive in an address.
struct Device : DeviceFacts {
    std::string deviceUniqueIdentifier() override { return "device"; }
    std::string deviceModel() override { return "Pixel 7  Pro"; }
    std::string operatingSystem() override { return "Debian 12 (x86_64) & more"; }
    std::optional<std::string> installerPackageName() override { return std::nullopt; }
    std::optional<std::string> installTrackingId() override { return std::nullopt; }
    // The real version, the same source the expected mail text uses, so a new release does not
    // break the comparison.
    std::string applicationVersion() override { return Application::version(); }
    std::string platformName() override { return "Linux"; }
    int64_t timeZoneOffsetSeconds() override { return 0; }
    std::string preferredLanguage() override { return "en"; }
    // The callback is dropped without being called, so nothing may wait for an advertising
    // identifier here.
    void RequestAdvertisingIdentifier(AdvertisingIdCallback) override {}
};

TEST(LinkAddresses, OnlyWebAndMailAddressesAreHandedOut) {
    struct Case {
        std::string address;
        bool allowed;
    } cases[] = {
        {"https://skarvel.example/privacy.html?lang=ja", true},
        {"HTTP://skarvel.example", true},
        {"mailto:support@skarvel.example?subject=Skarvel", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://skarvel.example/", false},
        {"--help https://skarvel.example", false},
        {"https://", false},
        {"https:///etc/passwd", false},
        {"https://skarvel.example/a b", false},
        {"https://skarvel.example/\n", false},
        {"mailto:", false},
        {"mailto:?subject=no-one", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(LinkOpener::Allowed(c.address), c.allowed) << c.address;
}

TEST(DesktopLinks, TheHandlerGetsTheAddressAsItsOnlyArgumentWithoutAShell) {
    testkit::ScratchDir dir("links");
    const std::string out = dir.File("args.txt");
    fs::create_directories(dir.path() / "bin");
    const fs::path handler = dir.path() / "bin/xdg-open";
    std::ofstream(handler) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << out << ".tmp' && mv '" << out << ".tmp' '"
                           << out << "'\n";
    // A newly written file is not executable, and a handler that cannot be run would not do for
    // this test.
    fs::permissions(handler, fs::perms::owner_all);
    // The first entry of the search path holds no handler, so the search has to go on to the
    // second.
    DesktopLinkOpener opener("xdg-open", "relative/bin:" + (dir.path() / "bin").string());
    EXPECT_EQ(opener.FindHandler(), handler.string());

    // Shell syntax in the address stays part of the one argument.
    const std::string address = "https://skarvel.example/?a=1;touch%20x&b=$(touch${IFS}" + dir.File("pwned") + ")";
    LinkOpenResult r = opener.Open(address);
    EXPECT_TRUE(r.opened) << r.error;
    // The handler is a process of its own and Open does not wait for it, so the test polls for at
    // most 500 times 10 ms, five seconds.
    for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::string count, got;
    std::getline(in, count);
    std::getline(in, got);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(got, address);
    EXPECT_FALSE(fs::exists(dir.File("pwned")));

    // A refused address never reaches the handler.
    fs::remove(out);
    r = opener.Open("file:///etc/passwd");
    EXPECT_TRUE(r.refused);
    EXPECT_FALSE(r.opened);
    // Time for a handler started by mistake to write its file, as the absence of a file proves
    // nothing straight after the call.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(out));

    // No handler on the search path: nothing opened, and nothing refused either.
    DesktopLinkOpener none("xdg-open", (dir.path() / "nothing").string());
    r = none.Open("https://skarvel.example/");
    EXPECT_FALSE(r.opened);
    EXPECT_FALSE(r.refused);
    EXPECT_NE(r.error.find("xdg-open"), std::string::npos);
}

// Adds the fixed device to the settings fixture. It is installed after the base set-up and removed
// before the base tear-down, so it does not outlast the test.
class Links : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        DeviceFacts::SetCurrent(std::make_unique<Device>());
    }
    void TearDown() override {
        DeviceFacts::SetCurrent(nullptr);
        SettingsFixture::TearDown();
    }
    // A live server client whose configuration the server sent as `configuration`.
    static void Configure(const nlohmann::ordered_json& configuration) {
        // A client that already exists is reused, so later calls change the configuration of the
        // same client, as repeated answers from a server would.
        ServerManager* s = ServerManager::instance();
        if (!s) s = Object::Create("ServerManager")->AddComponent<ServerManager>();
        // A failed assertion here leaves only this helper; the calling test records the failure
        // and carries on.
        ASSERT_TRUE(s->_remoteConfiguration.Apply(configuration));
    }
    // The texts the dialog shows now.
    static std::vector<std::string> DialogTexts() {
        std::vector<std::string> out;
        // With no panel or a hidden one the result is empty, so callers check the size before they
        // index it.
        ModalPanel* p = ModalPanel::instance();
        if (!p || !p->visible()) return out;
        // Texts come in the order of the hierarchy, which puts the title at index 0 and the
        // message at index 1. Inactive and empty labels are skipped so they cannot shift these
        // places.
        for (Text* t : p->dialogObject()->GetComponentsInChildren<Text>())
            if (t->object()->activeInHierarchy() && !t->text().empty()) out.push_back(t->text());
        return out;
    }
};

TEST_F(Links, SupportMailCarriesThePlayerAndTheDeviceAsOneUnbrokenAddress) {
    GameManager::SetPlayerId(4711);
    // Line breaks are encoded as %0D%0A and each space as %20, so the two blanks in the device
    // name become %20%20 and the whole mail stays one address without a gap.
    const std::string body = "?subject=Skarvel&body=%0D%0APlayer%20ID:%204711%0D%0AVersion:%20" +
                             OutgoingLinks::Encode(Application::version()) +
                             "%0D%0ADevice:%20Pixel%207%20%20Pro%0D%0ASystem:%20Debian%2012%20%28x86_64%29%20%26%20more";
    EXPECT_EQ(OutgoingLinks::SupportMailLink(), "mailto:support@skarvel.example" + body);
    EXPECT_TRUE(LinkOpener::Allowed(OutgoingLinks::SupportMailLink()));
    Settings::Override("links.supportMail", "help@local.example");
    EXPECT_EQ(OutgoingLinks::SupportMailLink(), "mailto:help@local.example" + body);
    // The server's word wins over the setting.
    Configure({{"supportMail", "care@skarvel.example"}});
    EXPECT_EQ(OutgoingLinks::SupportAddress(), "care@skarvel.example");
    // A link of the wrong kind unsets that link only.
    Configure({{"supportMail", 12}, {"freeGift", 9}});
    EXPECT_EQ(OutgoingLinks::SupportAddress(), "help@local.example");
    EXPECT_EQ(ServerManager::RemoteConfiguration().freeGift, 9);
}

TEST_F(Links, PrivacyPageIsInTheCurrentLanguageOnTheConfiguredSite) {
    Settings::Override("server.endpoint", "https://play.skarvel.example:8443/api/simple");
    Localization::SetLanguage("ja");
    // Scheme, host and port come from the server endpoint and its path is dropped: "/api/simple"
    // gives way to "/privacy.html".
    EXPECT_EQ(OutgoingLinks::PrivacyLink(), "https://play.skarvel.example:8443/privacy.html?lang=ja");
    Settings::Override("links.privacy", "https://skarvel.example/legal");
    // A configured site keeps its own path, so the page is added after "/legal".
    EXPECT_EQ(OutgoingLinks::PrivacyLink(), "https://skarvel.example/legal/privacy.html?lang=ja");
    Configure({{"privacySite", "https://site.skarvel.example/"}, {"storePage", "https://store.example/skarvel"}});
    Localization::SetLanguage("zh-Hant");
    // The server's site wins over the setting that is still in place, and its closing slash is not
    // doubled.
    EXPECT_EQ(OutgoingLinks::PrivacyLink(), "https://site.skarvel.example/privacy.html?lang=zh-Hant");
    EXPECT_EQ(OutgoingLinks::StorePage(), "https://store.example/skarvel");
    // The language is global state, so it is put back for the tests that follow.
    Localization::SetLanguage("en");
}

TEST_F(Links, WithoutAHandlerTheDialogShowsTheAddressAndOddAddressesAreRefused) {
    // This opener acts as a desktop without a handler, so both buttons must fall back to showing
    // the address.
    LinkOpener::SetCurrent(std::make_unique<RecordingOpener>(&opened, false));
    LoadMenu();
    Configure({{"supportMail", "care@skarvel.example"}, {"privacySite", "https://skarvel.example"}});
    OpenSettings();
    struct Case {
        const char* button;
        std::string shown;
    } cases[] = {
        {"supportButton", "care@skarvel.example"},
        {"privacyButton", "https://skarvel.example/privacy.html?lang=en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        Object* b = Object::Find(c.button);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->GetComponent<Button>()->Press());
        Run(0.5);
        std::vector<std::string> texts = DialogTexts();
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[0], Localization::GetText("link.open"));
        // For mail the player sees the bare address to copy, not the long link with its encoded
        // text.
        EXPECT_EQ(texts[1], c.shown);
        // Closed before the next button is pressed, so the next round reads its own dialog.
        ModalPanel::instance()->yesButton->Press();
        Run(0.5);
        EXPECT_FALSE(ModalPanel::instance()->visible());
    }

    // A store page that is no web address: refused, with the failure dialog.
    LinkOpener::SetCurrent(std::make_unique<RecordingOpener>(&opened, true));
    Configure({{"storePage", "file:///home/player/.ssh/id_rsa"}});
    {
        // The capture covers just this press, so the count is one warning for the one refused
        // address.
        Log::Capture log;
        ASSERT_TRUE(Object::Find("rateButton")->GetComponent<Button>()->Press());
        Run(0.5);
        EXPECT_EQ(log.Count(LogLevel::Warning), 1);
    }
    EXPECT_EQ(DialogTitle(), Localization::GetText("store.failed"));
    // Nothing has been recorded up to here, neither by the opener without a handler nor for the
    // refused store page.
    EXPECT_TRUE(opened.empty());
    ModalPanel::instance()->yesButton->Press();
    Run(0.5);
    // The same button works as soon as the server sends a web address: the refusal is not
    // remembered, and the opener is called during the press itself.
    Configure({{"storePage", "https://store.example/skarvel"}});
    Object::Find("rateButton")->GetComponent<Button>()->Press();
    EXPECT_EQ(opened, (std::vector<std::string>{"https://store.example/skarvel"}));
}

}  // namespace
}  // namespace skarvel::settingstest
