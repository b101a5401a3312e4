// The invite share: the link it builds and what it hands to the share sheet.
#include "tests/game_share/ShareFixture.h"

#include "engine/core/Object.h"
#include "engine/ui/Text.h"
#include "game/core/GameManager.h"
#include "game/hud/NativeShare.h"
#include "game/localization/Localization.h"

namespace skarvel::sharetest {
namespace {

using InviteTest = ShareFixture;

TEST_F(InviteTest, LinkIsTheSiteAddressThenTheInviteCode) {
    struct Case {
        const char* setting;   // links.invite; null: not set
        const char* endpoint;  // server.endpoint
        std::optional<std::string> code;
        const char* expected;
    } cases[] = {
        {"https://play.example/", "http://127.0.0.1:8080/api/simple", "ABC", "https://play.example/i/ABC"},
        {"https://play.example", "http://127.0.0.1:8080/api/simple", "ABC", "https://play.example/i/ABC"},
        {"https://play.example/", "http://127.0.0.1:8080/api/simple", std::nullopt, "https://play.example/"},
        {"https://play.example/", "http://127.0.0.1:8080/api/simple", "", "https://play.example/"},
        // Without a setting, the game server's own address.
        {nullptr, "https://games.example:8443/api/simple", "XY12", "https://games.example:8443/i/XY12"},
        {nullptr, "http://10.0.0.5:9000", std::nullopt, "http://10.0.0.5:9000/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Otherwise links.invite from an earlier row would still win in the rows that leave it
        // unset.
        Settings::ClearOverrides();
        if (c.setting) Settings::Override("links.invite", c.setting);
        Settings::Override("server.endpoint", c.endpoint);
        // Set in every row, null included, so that no row inherits the code of the one before.
        GameManager::SetInvite(c.code);
        EXPECT_EQ(NativeShare::InviteLink(), c.expected);
    }
}

TEST_F(InviteTest, InviteSharesTheLinkUnderTheInviteTitleFromOneKeptObject) {
    std::vector<ShareRequest> requests;
    // The sheet writes through a pointer to this local vector and stays installed until TearDown,
    // so nothing may share once the test body has returned.
    ShareSheet::SetCurrent(std::make_unique<RecordingSheet>(&requests));
    Settings::Override("links.invite", "https://play.example/");
    GameManager::SetInvite("ABC");
    NativeShare::Invite();
    NativeShare* first = NativeShare::instance();
    NativeShare::Invite();
    EXPECT_EQ(NativeShare::instance(), first);
    ASSERT_NE(Object::Find("NativeShare"), nullptr);
    EXPECT_EQ(Object::Find("NativeShare")->GetComponent<NativeShare>(), first);

    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].text, "https://play.example/i/ABC");
    EXPECT_EQ(requests[0].title, Localization::GetText("friends.invite"));
    // These are optionals, so the check is that they are absent; an empty string would fail it.
    EXPECT_FALSE(requests[0].subject);
    EXPECT_FALSE(requests[0].imagePath);
}

// The url is the last argument. The second call passes it empty and the third leaves it out, and
// both must fall back to the text.
TEST_F(InviteTest, ShareSendsTheUrlWhenThereIsOneElseTheText) {
    std::vector<ShareRequest> requests;
    ShareSheet::SetCurrent(std::make_unique<RecordingSheet>(&requests));
    NativeShare::Share(std::nullopt, "subject", "text", std::nullopt, "http://u/");
    NativeShare::Share(std::nullopt, "subject", "text", std::nullopt, "");
    NativeShare::Share(std::nullopt, "subject", "text", std::nullopt, std::nullopt);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].text, "http://u/");
    EXPECT_EQ(requests[1].text, "text");
    EXPECT_EQ(requests[2].text, "text");
    EXPECT_EQ(requests[0].subject, "subject");
}

TEST_F(InviteTest, InviteButtonTellsThePlayerTheLink) {
    Settings::Override("links.invite", "https://play.example/");
    GameManager::SetInvite("ABC");
    Object* o = Object::Create("invite");
    auto* button = o->AddComponent<InviteButton>();
    Object* label = Object::Create("message");
    // Starts hidden, so finding it active later proves that Invite showed it.
    label->SetActive(false);
    button->messageText = Ref<Text>(label->AddComponent<Text>());

    // No clipboard is installed yet, so the message has to spell the link out for the player to
    // copy by hand.
    button->Invite();
    EXPECT_TRUE(label->activeSelf());
    EXPECT_EQ(button->messageText->text(), "Your invite link: https://play.example/i/ABC");

    // Returning true reports the copy as done, which is what switches the wording to "copied".
    ShareSheet::SetClipboard([](const std::string&) { return true; });
    button->Invite();
    EXPECT_EQ(button->messageText->text(), "Invite link copied: https://play.example/i/ABC");
}

}  // namespace
}  // namespace skarvel::sharetest
