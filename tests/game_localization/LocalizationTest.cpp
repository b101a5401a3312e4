/*
 * Checks how a language is chosen, how text is looked up and upper-cased, and how labels and the
 * language picker react to a change. The fixture first writes five small tables and a language
 * list into the scratch content folder; the tests then go through the static Localization calls,
 * or through components that depend on them. Preferences, the locale variables, the Devanagari
 * switch and the manager templates are shared by the whole process, so the fixture or the test
 * that changes one puts it back. Stored choices are read back from disk rather than from memory.
 */
#include <gtest/gtest.h>

#include "engine/content/Registry.h"
#include "engine/core/Transform.h"
#include "engine/localization/TextTarget.h"
#include "engine/render/TextMesh.h"
#include "game/audio/AudioManager.h"
#include "game/core/StringExtensions.h"
#include "game/localization/DevanagariFixup.h"
#include "game/localization/ExtendedLanguageManager.h"
#include "game/localization/LanguageItem.h"
#include "game/localization/LanguageList.h"
#include "game/localization/Languages.h"
#include "game/localization/Localization.h"
#include "game/localization/LocalizedText.h"
#include "tests/game_localization/LocalizationTesting.h"

using namespace skarvel;
using namespace skarvel::testing;

namespace {

// In Unicode order the vowel sign U+093F follows its consonant U+0915, although it is drawn to the
// left of it. The pair is therefore the smallest text on which the Hindi rewrite shows: {KA, I}
// becomes {I, KA}.
constexpr char32_t KA = 0x0915, I = 0x093F;

// A label as the UI toolkit's will be: it shows what it is given.
struct TestLabel : Component, TextTarget {
    std::string shown;
    // Counts every SetText call, so a test can tell a redraw with unchanged text from no redraw at
    // all.
    int writes = 0;
    void SetText(const std::string& t) override {
        shown = t;
        ++writes;
    }
    std::string GetText() const override { return shown; }
};

struct CountingAudio : NullAudioManagerImpl {
    // Static, so a test can read the count without a pointer to the component that took the call.
    // It outlives that component and has to be zeroed before use.
    static inline int clicks = 0;
    void PlayClick() override { ++clicks; }
};
SKARVEL_COMPONENT(TestLabel)
SKARVEL_COMPONENT(CountingAudio)

class LocalizationTest : public LocalizationFixture {
protected:
    void SetUp() override {
        // The base class has to go first: it makes the folder that Write puts files in, and Write
        // creates no folders itself.
        LocalizationFixture::SetUp();
        // Listed in a different order from the one the picker is expected to show, so a picker
        // that merely kept the file's order would fail.
        Write("languages.json", R"([
            {"code": "hi", "englishName": "Hindi", "nativeName": "हिन्दी"},
            {"code": "pt", "englishName": "Portuguese", "nativeName": "Português"},
            {"code": "tr", "englishName": "Turkish", "nativeName": "Türkçe"},
            {"code": "de", "englishName": "German", "nativeName": "Deutsch"},
            {"code": "en", "englishName": "English", "nativeName": "English"}
        ])");
        // The fallback table. "quit" and "ki" exist only here, and "ki" holds Devanagari on
        // purpose: it shows whether the rewrite depends on the table a text came from or just on
        // its script.
        Write("en.json", R"({"play": "Play", "quit": "Quit", "blank": "Blank", "street": "street",
                             "ki": ")" + U({KA, I}) + R"(", "city": "istanbul"})");
        Write("de.json", R"({"play": "Spielen", "blank": "", "street": "straße"})");
        Write("pt.json", R"({"play": "Jogar"})");
        Write("tr.json", R"({"city": "istanbul"})");
        Write("hi.json", R"({"play": ")" + U({KA, I}) + R"("})");
        // The switch lives in a static object that the base fixture does not touch, so it is
        // cleared both here and in TearDown.
        DevanagariGlyphs::Font().rewrite = false;
    }
    void TearDown() override {
        DevanagariGlyphs::Font().rewrite = false;
        LocalizationFixture::TearDown();
    }

    // The app closed and opened again with the same preference file.
    void Restart() {
        // Only what was saved to disk survives this, which is why StorePreference saves before
        // calling it.
        Engine::Reset();
        Preferences::Reload();
    }
    // No value deletes the key, while an empty string is stored as such; the start-up test uses
    // both as separate cases.
    void StorePreference(const std::optional<std::string>& code) {
        if (code) Preferences::SetString(LocalizationImpl::key, *code);
        else Preferences::DeleteKey(LocalizationImpl::key);
        Preferences::Save();
        Restart();
    }
    // Reloading first means that a choice set in memory but never saved counts as missing. No key
    // gives nullopt, which differs from a stored empty string.
    std::optional<std::string> StoredPreference() {
        Preferences::Reload();  // what is on disk
        if (!Preferences::HasKey(LocalizationImpl::key)) return std::nullopt;
        return Preferences::GetString(LocalizationImpl::key);
    }
};

TEST_F(LocalizationTest, TextFallsBackToEnglishThenToTheKey) {
    Localization::SetLanguage("de");
    struct Case {
        const char* key;
        const char* text;
        const char* upper;
    } cases[] = {
        {"play", "Spielen", "SPIELEN"},
        {"quit", "Quit", "QUIT"},            // missing in German
        {"blank", "Blank", "BLANK"},         // empty in German
        {"street", "straße", "STRASSE"},     // German casing rules
        {"menu.title", "menu.title", "MENU.TITLE"},
    };
    // Upper-casing applies to whatever the lookup ends with, even the bare key. "straße" grows by
    // a letter to "STRASSE", so mapping one character to one character would not pass. The flag on
    // GetText has to agree with GetUppercasedText.
    for (const auto& c : cases) {
        EXPECT_EQ(Localization::GetText(c.key), c.text) << c.key;
        EXPECT_EQ(Localization::GetUppercasedText(c.key), c.upper) << c.key;
        EXPECT_EQ(Localization::GetText(c.key, true), c.upper) << c.key;
    }
    // The game core's shortcut reads the same tables.
    EXPECT_EQ(StringExtensions::Localize("quit"), "Quit");
}

TEST_F(LocalizationTest, HindiFixupOnlyOnHindiTablesTextsAndOnlyWhenTheFontNeedsIt) {
    Localization::SetLanguage("hi");
    const std::string ki = U({KA, I}), fixed = U({I, KA});
    struct Case {
        bool rewrite;
        const char* key;
        std::string text;
    } cases[] = {
        {true, "play", fixed},  // from the Hindi table
        {true, "ki", ki},       // English fallback: left alone
        {false, "play", ki},    // shaped font: as written
        {false, "ki", ki},
    };
    for (const auto& c : cases) {
        // The language is set once, before the loop, so flipping the switch has to show in the
        // next lookup without loading the tables again.
        Localization::SetDevanagariFixup(c.rewrite);
        EXPECT_EQ(Localization::GetText(c.key), c.text) << c.key << " rewrite " << c.rewrite;
    }
    // Other languages never go through it.
    Localization::SetDevanagariFixup(true);
    // Portuguese has no "ki" either, so the text again comes from the English table, this time
    // with the switch on.
    Localization::SetLanguage("pt");
    EXPECT_EQ(Localization::GetText("ki"), ki);
}

TEST_F(LocalizationTest, SameOrUnsupportedLanguageChangesNothing) {
    int changes = 0;
    Localization::manager()->onLanguageChanged.Subscribe([&](LanguageManager*) { ++changes; });
    // "en" is already current, "ja" is not in the list, and "EN" differs from a listed code only
    // in case. None of them may raise the event or store a preference.
    for (const char* code : {"en", "ja", "", "EN"}) Localization::SetLanguage(code);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(StoredPreference(), std::nullopt);
    EXPECT_EQ(Localization::language(), "en");

    Localization::SetLanguage("pt");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(StoredPreference(), "pt");
    // Choosing the current language again is no change, so the count stays at 1.
    Localization::SetLanguage("pt");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Localization::GetText("play"), "Jogar");
}

TEST_F(LocalizationTest, StartUpTakesThePlayersChoiceThenTheDeviceThenTheDefault) {
    struct Case {
        std::optional<std::string> preference;
        const char* device;  // LANG
        const char* language;
        std::optional<std::string> storedAfter;
    } cases[] = {
        {"de", "pt_BR.UTF-8", "de", "de"},
        {std::nullopt, "pt_BR.UTF-8", "pt", "pt"},  // the device's language, loaded by setting it
        {"", "de_DE.UTF-8", "de", "de"},
        {std::nullopt, "ja_JP.UTF-8", "en", std::nullopt},  // not offered
        {std::nullopt, "C", "en", std::nullopt},
        {std::nullopt, "en_GB.UTF-8", "en", std::nullopt},  // already loaded: nothing stored
        {"xx", "de_DE.UTF-8", "de", "de"},                  // a choice no longer offered
        {"xx", "ja_JP.UTF-8", "en", "xx"},
    };
    // In the last row neither "xx" nor Japanese is offered, so no language gets set: English stays
    // and the stored "xx" is left as it was. With German as the device's language, the same "xx"
    // is overwritten by "de".
    for (const auto& c : cases) {
        // The locale has to be in place before StorePreference, which ends in a restart. LC_ALL
        // and LC_MESSAGES stay unset because both take precedence over LANG.
        LocaleEnv::Set(std::nullopt, std::nullopt, c.device);
        StorePreference(c.preference);
        // Asked before the preference is read back, so that the start-up choice has been made by
        // then.
        EXPECT_EQ(Localization::language(), c.language) << c.preference.value_or("-") << " / " << c.device;
        EXPECT_EQ(StoredPreference(), c.storedAfter) << c.preference.value_or("-") << " / " << c.device;
    }
}

TEST_F(LocalizationTest, MadeFromATemplateWhoseTablesComeAfterIt) {
    // With the tables moved away from the usual content folder, "Jogar" can only come from the
    // folder set on the template.
    std::filesystem::rename(dir / "content" / "lang", dir / "tables");
    Preferences::SetString(LocalizationImpl::key, "pt");
    Object* t = Object::CreateTemplate("Localization");
    // Component order matters here: LocalizationImpl sits ahead of the LanguageManager whose
    // tables it needs.
    t->AddComponent<LocalizationImpl>();
    t->AddComponent<LanguageManager>()->folder = (dir / "tables").string();
    Localization::SetTemplate(t);
    EXPECT_EQ(Localization::language(), "pt");
    EXPECT_EQ(Localization::GetText("play"), "Jogar");
    // Takes the template out again, since the folder it names is deleted in TearDown.
    Localization::SetTemplate(nullptr);
}

TEST_F(LocalizationTest, UpperCasingFollowsTheCurrentLanguage) {
    LanguageManager* m = Localization::manager();
    EXPECT_EQ(ExtendedLanguageManager::ToUpper(m, std::string("istanbul")), "ISTANBUL");
    Localization::SetLanguage("tr");
    // Turkish pairs i with the dotted İ. The manager pointer is the one taken before the switch,
    // so casing has to follow its current language.
    EXPECT_EQ(ExtendedLanguageManager::ToUpper(m, std::string("istanbul")), "İSTANBUL");
    EXPECT_EQ(Localization::GetUppercasedText("city"), "İSTANBUL");
    // No text stays no text instead of becoming an empty string, and without a manager the neutral
    // rules still apply.
    EXPECT_EQ(ExtendedLanguageManager::ToUpper(m, std::optional<std::string>()), std::nullopt);
    EXPECT_EQ(ExtendedLanguageManager::ToUpper(nullptr, "straße"), "STRASSE");
}

TEST_F(LocalizationTest, LocalizedTextRedrawsOnEveryChangeUntilDestroyed) {
    Object* o = Object::CreateTemplate("Title");
    auto* label = o->AddComponent<TestLabel>();
    auto* text = o->AddComponent<LocalizedText>();
    text->localizedKey = "play";
    text->upperCase = true;
    Object* shown = Instantiate(o);
    // Instantiate made a copy, so the pointer moves from the template's label to the label that is
    // really drawn.
    label = shown->GetComponent<TestLabel>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->shown, "PLAY");
    EXPECT_EQ(label->writes, 1);

    Localization::SetLanguage("de");
    EXPECT_EQ(label->shown, "SPIELEN");
    // No event is raised for the same language, so the writes stay at two: one at start and one
    // for German.
    Localization::SetLanguage("de");
    EXPECT_EQ(label->writes, 2);

    // A key nobody set, on a world text.
    Object* sign = Object::Create("Sign");
    auto* mesh = sign->AddComponent<TextMesh>();
    sign->AddComponent<LocalizedText>();
    EXPECT_EQ(mesh->text, "INSERT_KEY_HERE");

    Destroy(shown);
    Destroy(sign);
    // The objects are counted as gone only after a frame has run, so the subscriber count is read
    // after it.
    Engine::Frame(0.02);
    EXPECT_EQ(Localization::manager()->onLanguageChanged.size(), 0u);
    Localization::SetLanguage("pt");  // nothing left to call
}

TEST_F(LocalizationTest, PickerListsTheMainLanguagesFirstInTheirOrder) {
    auto codes = [](std::vector<std::string> in) {
        std::vector<LanguageInfo> langs;
        // The code doubles as both names, so the result can depend on nothing but the code.
        for (auto& c : in) langs.push_back({c, c, c});
        std::vector<std::string> out;
        for (auto& l : LanguageList::Sorted(langs)) out.push_back(l.code);
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(codes({"hi", "pt", "de", "en"}), (V{"en", "de", "pt", "hi"}));
    // "tr" goes in first and comes out last. The shorter list above keeps the same relative order,
    // so absent languages leave no gap.
    EXPECT_EQ(codes({"tr", "hi", "ar", "pt", "zh-Hant", "ja", "en", "zh-Hans", "fr", "es", "de"}),
              (V{"en", "zh-Hans", "zh-Hant", "ja", "es", "fr", "de", "pt", "ar", "hi", "tr"}));
    EXPECT_EQ(codes({}), V{});
}

TEST_F(LocalizationTest, PickerRowsAndPanel) {
    // Has to be on before the frame below, because the labels are written when the list starts.
    Localization::SetDevanagariFixup(true);
    Object* row = Object::CreateTemplate("Row");
    auto* label = row->AddComponent<TestLabel>();
    // The reference points at the template's own label. Each row's label is read separately below,
    // so in a copy it has to lead to the copy's label.
    row->AddComponent<LanguageItem>()->text = Ref<Component>(label);

    Object* panel = Object::Create("Languages");
    panel->AddComponent<Languages>();
    Object* list = Object::Create("List", &panel->transform());
    list->AddComponent<LanguageList>()->itemTemplate = Ref<Object>(row);
    Engine::Frame(0.02);  // lists on start

    std::vector<std::string> names, labels;
    for (Transform* t : list->transform().children()) {
        names.push_back(t->object()->name);
        labels.push_back(t->object()->GetComponent<TestLabel>()->shown);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"English", "German", "Portuguese", "Hindi", "Turkish"}));
    // Upper case by neutral rules (no Turkish dotted I even in Turkish), Hindi as the font needs it.
    const std::string hindi = U({I, 0x0939, 0x0928, 0x094D, 0x0926, 0x0940});
    // The first vowel sign moves ahead of U+0939, while the final U+0940 stays after its
    // consonant. This happens with English as the current language, so the rewrite goes by the
    // row's language.
    EXPECT_EQ(labels, (std::vector<std::string>{"ENGLISH", "DEUTSCH", "PORTUGUÊS", hindi, "TÜRKÇE"}));

    // Tapping a row switches the language; the panel clicks once and hides.
    CountingAudio::clicks = 0;
    Object* audio = Object::CreateTemplate("Audio");
    audio->AddComponent<CountingAudio>();
    AudioManager::SetTemplate(audio);
    int redraws = 0;
    Localization::manager()->onLanguageChanged.Subscribe([&](LanguageManager*) { ++redraws; });
    // Rows follow the sorted order checked above: 0 English, 1 German, 2 Portuguese.
    Transform* german = list->transform().children()[1];
    german->object()->GetComponent<LanguageItem>()->OnClick();
    EXPECT_EQ(Localization::language(), "de");
    EXPECT_EQ(StoredPreference(), "de");
    EXPECT_EQ(CountingAudio::clicks, 1);
    EXPECT_FALSE(panel->activeSelf());
    // Hidden, it no longer listens.
    list->transform().children()[2]->object()->GetComponent<LanguageItem>()->OnClick();
    EXPECT_EQ(Localization::language(), "pt");
    EXPECT_EQ(CountingAudio::clicks, 1);
    // One for German and one for Portuguese: hiding the panel stops its click sound, not the
    // language change or other listeners.
    EXPECT_EQ(redraws, 2);
    AudioManager::SetTemplate(nullptr);
}

}  // namespace
