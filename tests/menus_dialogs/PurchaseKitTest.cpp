// Price tags in both layouts, the purchase alert, the gem-to-coin converter through the shared
// dialog (with a picture of it), and the one busy overlay of the app.
#include <filesystem>

#include "DialogFixture.h"
#include "engine/ui/EventSystem.h"
#include "game/core/ServerLink.h"
#include "engine/ui/RectTransform.h"

namespace skarvel::dialogtest {
namespace {

using PriceTags = DialogFixture;

// The parent is dereferenced, so it must not be null. The name counts too: the single-tag test
// compares it with the icon name in its table.
Ref<Object> Child(Object* parent, const char* name) { return Ref<Object>(Object::Create(name, &parent->transform())); }
Ref<Text> Label(Object* parent, const char* name) {
    return Ref<Text>(Object::Create(name, &parent->transform())->AddComponent<Text>());
}

// Only the fields of the single-tag layout are wired here, by hand and without a scene. The icons
// and the text hang under the tag object, which itself hangs under the root.
TEST_F(PriceTags, SingleTagPicksTheFirstAmountThatApplies) {
    Object* root = Object::Create("yes");
    auto* tag = root->AddComponent<PriceTag>();
    tag->tag = Child(root, "tag");
    tag->gem = Child(tag->tag.get(), "gem");
    tag->gemPlus = Child(tag->tag.get(), "gemPlus");
    tag->coin = Child(tag->tag.get(), "coin");
    tag->text = Label(tag->tag.get(), "text");
    // The order of precedence is gem, gemPlus, coin, then the cash text. The first row carries 3,
    // 7, 9 and a cash text, and just the 3 may show. A count of -1 is passed over like 0, so the
    // fourth row falls through to the cash text, which has no icon.
    struct Case {
        Price price;
        const char* icon;  // null: none
        const char* text;
    } cases[] = {
        {Price(3, 7, 9, "1,99 €"), "gem", "3"},
        {Price(0, 5, 0, std::nullopt), "gemPlus", "5"},
        {Price(0, 0, 2000, std::nullopt), "coin", "2000"},
        {Price(-1, 0, 0, "1,99 €"), nullptr, "1,99 €"},
        {Price(0, 0, 0, std::nullopt), nullptr, ""},
    };
    // One tag component serves the whole table, so an icon left on by the previous row is caught:
    // in the second row gem has to go off again as gemPlus comes on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        tag->SetPrice(c.price);
        EXPECT_TRUE(Shown(tag->tag));
        // With a null icon the comparison is false for all three, so they must all be hidden.
        for (auto* icon : {&tag->gem, &tag->gemPlus, &tag->coin})
            EXPECT_EQ(Shown(*icon), c.icon && (*icon)->name == c.icon) << (*icon)->name;
        EXPECT_EQ(TextOf(tag->text), c.text);
    }
    // No price differs from a price of nothing. The last row keeps the tag up with an empty text,
    // while nullopt hides the tag and leaves its root active.
    tag->SetPrice(std::nullopt);
    EXPECT_FALSE(Shown(tag->tag));
    EXPECT_TRUE(root->activeSelf());
}

// The tag field stays unset and the per-currency fields are filled instead, which selects the
// other layout. The log capture starts before the component exists, so that the message is caught
// whenever it is written up to the end of the frame.
TEST_F(PriceTags, SeparateTagsShowOneCurrencyAndAskForTheSingleTag) {
    Log::Capture log;
    Object* root = Object::Create("price");
    auto* tag = root->AddComponent<PriceTag>();
    tag->cashTag = Child(root, "cash");
    tag->cashText = Label(root, "cashText");
    tag->gemsTag = Child(root, "gems");
    tag->gemsText = Label(root, "gemsText");
    tag->coinsTag = Child(root, "coins");  // no coins text: skipped
    Frame();
    EXPECT_TRUE(log.Contains("single-tag layout"));

    // Cash comes first in this layout, unlike the single tag: 4 gems, 100 coins and "2 $" show as
    // "2 $". Without the cash text the same amounts show as 4 gems, and coins appear once the gems
    // are 0.
    tag->SetPrice(Price(4, 0, 100, "2 $"));
    EXPECT_TRUE(Shown(tag->cashTag));
    EXPECT_FALSE(Shown(tag->gemsTag) || Shown(tag->coinsTag));
    EXPECT_EQ(TextOf(tag->cashText), "2 $");
    tag->SetPrice(Price(0, 0, 100, std::nullopt));
    EXPECT_TRUE(Shown(tag->coinsTag));
    EXPECT_FALSE(Shown(tag->gemsTag) || Shown(tag->cashTag));
    tag->SetPrice(Price(4, 0, 100, std::nullopt));
    EXPECT_TRUE(Shown(tag->gemsTag));
    EXPECT_FALSE(Shown(tag->coinsTag) || Shown(tag->cashTag));
    EXPECT_EQ(TextOf(tag->gemsText), "4");
    // Here a missing price hides the root object itself, where the single-tag layout hides just
    // its tag.
    tag->SetPrice(std::nullopt);
    EXPECT_FALSE(root->activeSelf());
}

class Kit : public DialogFixture {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so the tests below can count on a
    // loaded scene.
    void SetUp() override {
        DialogFixture::SetUp();
        ASSERT_TRUE(LoadDialogScene());
    }
    // ASSERT cannot be used in a function that returns a value, so a miss is recorded and null
    // returned. Callers must check the result before using it.
    template <class T> static T* Find() {
        T* found = FindObjectOfType<T>(true);
        EXPECT_NE(found, nullptr);
        return found;
    }
};

TEST_F(Kit, PurchaseAlertShowsOnePriceAndConfirmsWithTheRememberedAmounts) {
    auto* alert = Find<PurchaseAlert>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->object()->name, "purchaseAlert");
    EXPECT_FALSE(alert->visible());
    // Pairs are kept in callback order, coins first and jams second, the same order as the two
    // amounts given to Open.
    std::vector<std::pair<int32_t, int32_t>> paid;
    alert->Open("Buy the level?", "Three more levels to ride", 2000, 0,
                [&](int32_t c, int32_t j) { paid.emplace_back(c, j); });
    EXPECT_TRUE(alert->visible());
    EXPECT_EQ(TextOf(alert->titleText), "Buy the level?");
    EXPECT_EQ(TextOf(alert->messageText), "Three more levels to ride");
    EXPECT_FALSE(Shown(alert->watchAdButton));
    EXPECT_TRUE(Shown(alert->coinsPriceTag));
    EXPECT_FALSE(Shown(alert->jamsPriceTag));
    EXPECT_EQ(TextOf(alert->coinsPriceText), "2000");
    EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), alert->confirmButton->object());

    // The alert is opened again without being hidden, which must replace the first offer. Both
    // amounts are set this time: jams win the display, and the 500 coins are hidden but not
    // forgotten.
    alert->Open("Buy the upgrade?", "", 500, 3, [&](int32_t c, int32_t j) { paid.emplace_back(c, j); });
    EXPECT_TRUE(Shown(alert->jamsPriceTag));
    EXPECT_FALSE(Shown(alert->coinsPriceTag));
    EXPECT_EQ(TextOf(alert->jamsPriceText), "3");

    // The capture starts after both openings, so the click counts below cover just the presses and
    // hides that follow.
    Log::Capture log;
    Object* confirm = Object::Find("confirmButton");
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->GetComponent<Button>()->Press());
    // The callback receives both amounts although one was displayed. A single pair also shows that
    // the first offer of 2000 coins is gone.
    EXPECT_EQ(paid, (std::vector<std::pair<int32_t, int32_t>>{{500, 3}}));
    EXPECT_EQ(Clicks(log), 1);
    EXPECT_TRUE(alert->visible());  // open until the buyer hides it
    // Hide(false) closes without a click, so the count stays at 1. Once hidden, the alert must
    // refuse Back().
    alert->Hide(false);
    EXPECT_FALSE(alert->visible());
    EXPECT_EQ(Clicks(log), 1);
    EXPECT_FALSE(alert->Back());

    // Its own close button (and Escape) hide it with the click.
    alert->Open("t", "m", 1, 0, {});
    Frame();
    // The path starts at the alert, so this is its own close button and not a namesake elsewhere
    // in the scene.
    Object* close = alert->object()->transform().Find("popUp/closeButton")->object();
    EXPECT_TRUE(close->GetComponent<Button>()->Press());
    EXPECT_FALSE(alert->visible());
    // The count is cumulative: one click from the confirm button and one from this close button.
    EXPECT_EQ(Clicks(log), 2);
}

// A game server client whose configuration the test sets; nothing else is used.
struct ConfiguredLink : ServerLink {
    RemoteConfiguration configuration;
    const RemoteConfiguration& remoteConfiguration() const override { return configuration; }
    void BuyLevel(const Level&, const Price&) override {}
    // The completion callbacks are dropped, here and in BuyUpgrade and DownloadFile, so code
    // waiting for an answer would get none from this link.
    void BuyVehicle(const std::string&, int32_t, int32_t, Completion) override {}
    void BuyUpgrade(const std::string&, int32_t, int32_t, int32_t, int32_t, Completion) override {}
    void SendRide(const RideReport&) override {}
    void Auth(const nlohmann::ordered_json&) override {}
    void DownloadFile(const std::string&, FileCallback) override {}
};

TEST_F(Kit, ConverterOffersTheMissingCoinsForGemsAndBuysOnlyWhenTheyAreThere) {
    auto* converter = Find<ConverterScript>();
    ASSERT_NE(converter, nullptr);
    ModalPanel* panel = ModalPanel::instance();
    ASSERT_NE(panel, nullptr);
    // The price below is 2000, so 1500 coins are missing. They cost 2 gems, and with 1 in hand the
    // first attempt must fail.
    GameManager::SetCoins(500);
    GameManager::SetGems(1);
    std::vector<bool> steps;  // the convert flag of each purchase step
    // Returning false tells the converter that the coins did not suffice, which is what makes Try
    // open the dialog. The flag is false on the first try and true when the step is repeated after
    // a yes.
    auto buy = [&](bool convert, const std::optional<std::string>&) {
        steps.push_back(convert);
        return false;  // not enough coins
    };
    converter->Try(2000, "forest", std::string("rusty"), "vehicle", buy);
    EXPECT_EQ(steps, std::vector<bool>{false});
    EXPECT_EQ(converter->world, "forest");
    EXPECT_EQ(converter->vehicle, std::optional<std::string>("rusty"));
    EXPECT_EQ(converter->action, "vehicle");
    EXPECT_EQ(TextOf(converter->coinsText), "1500");
    EXPECT_EQ(converter->gems, 2);
    EXPECT_EQ(converter->panel.get(), panel);
    ASSERT_TRUE(panel->visible());
    // The converter's own object becomes the content of the shared panel: it is moved under the
    // pop-up as its second child and switched on, while the panel's title is switched off.
    EXPECT_EQ(panel->contentTransform.get(), converter->GetComponent<RectTransform>());
    EXPECT_EQ(converter->object()->transform().parent(), &panel->popUpTransform->object()->transform());
    EXPECT_EQ(panel->popUpTransform->object()->transform().GetChild(1), &converter->object()->transform());
    EXPECT_TRUE(converter->object()->activeSelf());
    EXPECT_FALSE(panel->titleText->object()->activeSelf());
    EXPECT_TRUE(Shown(panel->noButton.get()));
    PriceTag* tag = panel->priceTag.get();
    EXPECT_TRUE(Shown(tag->gem));
    EXPECT_EQ(TextOf(tag->text), "2");
    Screen::SetSize(1280, 720);
    Run(0.3);
    TakePicture("converter");

    // One gem short: the dialog goes and nothing is bought.
    panel->yesButton->Press();
    EXPECT_EQ(steps, std::vector<bool>{false});
    Run(0.3);
    EXPECT_FALSE(panel->visible());
    EXPECT_FALSE(converter->object()->activeSelf());
    // The content reference must be released on closing, because the panel is shared and the next
    // opening brings its own content.
    EXPECT_FALSE(bool(panel->contentTransform));

    // With the gems the purchase step runs again, converting.
    GameManager::SetGems(2);
    // The coins are still 500, so the price is again 2 gems, now exactly covered. Try adds a false
    // to the steps and the yes button adds a true.
    converter->Try(2000, "forest", std::nullopt, "level", buy);
    Run(0.3);
    panel->yesButton->Press();
    EXPECT_EQ(steps, (std::vector<bool>{false, false, true}));

    // The rate is the server's: 1500 coins at 400 a gem take 4 gems.
    Run(0.3);
    // The link is a local object, so it is unset again right after Open. That is early enough
    // because Open has worked out the price by then: 1500 / 400 is 3.75, rounded up to 4.
    ConfiguredLink link;
    link.configuration.coinsPerGem = 400;
    ServerLink::Set(&link);
    converter->Open(2000, "forest", std::nullopt, "level", {});
    ServerLink::Set(nullptr);
    EXPECT_EQ(converter->gems, 4);
    EXPECT_EQ(TextOf(panel->priceTag->text), "4");
    // Open was called directly with an empty purchase step, so the dialog is left through no and
    // the step count stays at 3.
    panel->noButton->Press();
    EXPECT_EQ(steps.size(), 3u);

    // Enough coins: no dialog at all.
    Run(0.3);
    // The step succeeds on its first run, so there is nothing to convert.
    converter->Try(100, "forest", std::nullopt, "level", [&](bool, const std::optional<std::string>&) { return true; });
    EXPECT_FALSE(panel->visible());
}

TEST_F(Kit, ActivityIndicatorIsOnePerAppAndReportsWhenItIsUpAndGone) {
    ActivityIndicator* first = ActivityIndicator::instance();
    ASSERT_NE(first, nullptr);
    // Living in the scene that is not unloaded is what lets the indicator survive the LoadScene at
    // the end.
    EXPECT_EQ(first->object()->scene(), SceneManager::dontDestroyOnLoadScene());
    Object* overlay = first->canvas.get();
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->activeSelf());

    // A later scene brings another one: it removes itself.
    Object* second = Object::Create("activityIndicator");
    second->AddComponent<ActivityIndicator>();
    // The duplicate needs a frame to remove itself, and the count is taken after that.
    Frame();
    EXPECT_EQ(ActivityIndicator::instance(), first);
    EXPECT_EQ(FindObjectsOfType<ActivityIndicator>(true).size(), 1u);

    int shown = 0;
    ActivityIndicator::Show([&] { ++shown; });
    EXPECT_TRUE(overlay->activeSelf());
    // The overlay is on at once, but the caller's work waits until it is fully up, which 0.4
    // seconds must cover.
    EXPECT_EQ(shown, 0);
    Run(0.4);
    EXPECT_EQ(shown, 1);
    // Already up: the next caller need not wait.
    ActivityIndicator::Show([&] { ++shown; });
    EXPECT_EQ(shown, 2);
    ActivityIndicator::Hide();
    Run(0.4);
    EXPECT_FALSE(overlay->activeSelf());
    EXPECT_EQ(shown, 2);
    first->OnAnimationEvent(7);  // other tags do nothing
    EXPECT_FALSE(overlay->activeSelf());

    // Work answered at once: shown and hidden in the same frame, the overlay still goes away.
    ActivityIndicator::Show([&] { ++shown; });
    // Hide arrives before the callback of Show has run. The callback must still run, exactly once,
    // taking the count from 2 to 3, and the overlay must not stay up afterwards.
    ActivityIndicator::Hide();
    Run(1.0);
    EXPECT_FALSE(overlay->activeSelf());
    EXPECT_EQ(shown, 3);

    // It outlives the scene.
    SceneManager::LoadScene("DialogsTest");
    Frame();
    EXPECT_EQ(ActivityIndicator::instance(), first);
}

using NoIndicator = DialogFixture;

// This fixture loads no dialog scene, so there is no overlay to wait for. The work must run inside
// Show itself, as no frame passes before the check, and Hide must cope with having nothing to
// hide.
TEST_F(NoIndicator, ShowStillRunsTheCallersWork) {
    int ran = 0;
    ActivityIndicator::Show([&] { ++ran; });
    ActivityIndicator::Hide();
    EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace skarvel::dialogtest
