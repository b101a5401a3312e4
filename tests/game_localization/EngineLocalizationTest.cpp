#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "engine/core/Object.h"
#include "engine/localization/DeviceLanguage.h"
#include "engine/localization/LanguageManager.h"
#include "engine/localization/LanguageTable.h"
#include "engine/localization/TextCasing.h"
#include "tests/game_localization/LocalizationTesting.h"

using namespace skarvel;
using namespace skarvel::testing;

namespace {

TEST(DeviceLanguage, LocaleNamesMapToTableCodes) {
    struct Case {
        const char* locale;
        const char* code;
    } cases[] = {
        {"zh_CN", "zh-Hans"},      {"zh_CN.UTF-8", "zh-Hans"}, {"zh_SG", "zh-Hans"},  {"zh", "zh-Hans"},
        {"zh_TW", "zh-Hant"},      {"zh_HK.UTF-8", "zh-Hant"}, {"zh_MO", "zh-Hant"},  {"zh-Hant", "zh-Hant"},
        {"zh_Hans_HK", "zh-Hans"}, {"zh-Hant-CN", "zh-Hant"},  {"pt_BR", "pt"},       {"pt_PT.UTF-8", "pt"},
        {"de_DE.UTF-8", "de"},     {"fr_CA@euro", "fr"},       {"EN_us", "en"},       {"hi_IN", "hi"},
        {"ja_JP.eucJP", "ja"},     {"C", "en"},                {"C.UTF-8", "en"},     {"POSIX", "en"},
        {"", "en"},                {"1234", "en"},
    };
    for (const auto& c : cases) EXPECT_EQ(DeviceLanguage::FromLocale(c.locale), c.code) << c.locale;
}

TEST(DeviceLanguage, EnvironmentPrecedenceSkipsEmptyVariables) {
    LocaleEnv env;
    LocaleEnv::Set(std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(DeviceLanguage::FromEnvironment(), "en");
    LocaleEnv::Set(std::nullopt, std::nullopt, "de_DE.UTF-8");
    EXPECT_EQ(DeviceLanguage::FromEnvironment(), "de");
    LocaleEnv::Set("", "zh_TW", "de_DE.UTF-8");
    EXPECT_EQ(DeviceLanguage::FromEnvironment(), "zh-Hant");
    LocaleEnv::Set("pt_BR", "zh_TW", "de_DE.UTF-8");
    EXPECT_EQ(DeviceLanguage::FromEnvironment(), "pt");
    LocaleEnv::Set("C", std::nullopt, "de_DE.UTF-8");
    EXPECT_EQ(DeviceLanguage::FromEnvironment(), "en");
}

TEST(TextCasing, FollowsTheLanguagesRules) {
    struct Case {
        const char* text;
        const char* language;
        const char* upper;
    } cases[] = {
        {"straße", "de", "STRASSE"},
        {"ß", "", "SS"},
        {"istanbul", "tr", "İSTANBUL"},
        {"ıi", "tr", "Iİ"},
        {"istanbul", "az", "İSTANBUL"},
        {"istanbul", "en", "ISTANBUL"},
        {"istanbul", "", "ISTANBUL"},
        {"λόγος", "el", "ΛΟΓΟΣ"},     // accents dropped, final sigma upper-cased
        {"Άλφα", "el", "ΑΛΦΑ"},
        {"λόγος", "en", "ΛΌΓΟΣ"},     // other languages keep the accent
        {"façade", "fr", "FAÇADE"},
        {"日本語 ok", "ja", "日本語 OK"},
        {"", "de", ""},
        {"level 3", "zh-Hant", "LEVEL 3"},
        {"ab\xff", "en", "AB\xEF\xBF\xBD"},  // a stray byte becomes U+FFFD, the rest survives
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextCasing::ToUpper(c.text, c.language), c.upper) << c.text << " / " << c.language;
}

TEST(LanguageTable, KeepsTheTextMembersOfAFlatObject) {
    std::string error;
    auto t = LanguageTable::Parse(R"({"a": "A", "n": 3, "o": {"x": "X"}, "l": ["L"], "z": null, "a2": "",
                                      "d": "first", "d": "second", "s": "first", "s": 1, "t": 1, "t": "last"})",
                                  "t.json", &error);
    ASSERT_TRUE(t) << error;
    std::unordered_map<std::string, std::string> expected = {{"a", "A"}, {"a2", ""}, {"d", "second"}, {"t", "last"}};
    EXPECT_EQ(t->texts(), expected);  // nothing from inside the object or the array either

    struct Case {
        const char* text;
        const char* error;
    } bad[] = {
        {"", "t.json: not JSON"},
        {R"({"a": "A",})", "t.json: not JSON"},
        {R"({"a": "A"} {"b": "B"})", "t.json: not JSON"},
        {R"({"a": "A" // note
            })", "t.json: not JSON"},
        {R"(["a"])", "t.json: not a JSON object of texts"},
        {R"("a")", "t.json: not a JSON object of texts"},
    };
    for (const auto& c : bad) {
        error.clear();
        EXPECT_FALSE(LanguageTable::Parse(c.text, "t.json", &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// The texts a table must hold: every string member of the document as the general JSON parser
// reads it, none when the document is not a JSON object.
std::optional<std::unordered_map<std::string, std::string>> Reference(const std::string& text) {
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    std::unordered_map<std::string, std::string> texts;
    for (auto& [key, value] : doc.items())
        if (value.is_string()) texts[key] = value.get<std::string>();
    return texts;
}

TEST(LanguageTable, ReadsEveryDocumentAsTheGeneralParserDoes) {
    std::vector<std::string> docs = {
        R"({})", " \t\r\n{ } \n", R"({"a":"b"})", R"({ "a" : "b" , "c" : "d" })",
        R"({"q": "say \"hi\" \\ \/ \b\f\n\r\t"})", R"({"u": "\u00e9\u4e2d"})", R"({"pair": "\ud83d\ude00"})",
        R"({"lone": "\ud83d"})", R"({"bad": "\x"})", "{\"ctl\": \"a\tb\"}", "{\"ctl\": \"a\x01b\"}",
        "{\"k\": \"stra\xc3\x9f" "e \xe4\xb8\xad \xf0\x9f\x98\x80 \xe0\xa4\x95\"}",
        "{\"overlong\": \"\xc0\x80\"}", "{\"surrogate\": \"\xed\xa0\x80\"}", "{\"high\": \"\xf4\x90\x80\x80\"}",
        "{\"f5\": \"\xf5\x80\x80\x80\"}", "{\"cut\": \"\xe4\xb8\"}", "{\"cont\": \"\x80\"}", "{\"e0\": \"\xe0\x9f\xbf\"}",
        "\xef\xbb\xbf{\"bom\": \"x\"}", R"({"a": "1", "a": "2"})", R"({"a": "1",})", R"({"a" "1"})", R"({"a": "1")",
        R"({"a": "1"} x)", R"({"a": 1, "b": "2"})", R"({"a": {"b": "c"}, "d": "e"})", R"(["a"])", R"("a")", R"({"a": "unterminated)",
        "", " ", R"({"":""})"};
    for (const char* code : {"de", "en", "es", "fr", "hi", "ja", "pt", "zh-Hans", "zh-Hant"}) {
        std::ifstream in(std::string(SKARVEL_SOURCE_DIR) + "/content/lang/" + code + ".json", std::ios::binary);
        docs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (const std::string& doc : docs) {
        auto table = LanguageTable::Parse(doc, "t.json");
        auto expected = Reference(doc);
        ASSERT_EQ(table.has_value(), expected.has_value()) << doc;
        if (table) {
            EXPECT_EQ(table->texts(), *expected) << doc;
        }
    }
}

class LanguageManagerTest : public LocalizationFixture {
protected:
    void SetUp() override {
        LocalizationFixture::SetUp();
        Write("languages.json", R"([
            {"code": "en", "englishName": "English", "nativeName": "English"},
            {"code": "de", "englishName": "German", "nativeName": "Deutsch"},
            {"code": "fr", "englishName": "French", "nativeName": "Français"},
            {"code": "ja", "englishName": "Japanese", "nativeName": "日本語"},
            {"code": "es"},
            {"code": "de", "englishName": "again"}
        ])");
        Write("en.json", R"({"hello": "Hello", "count": 3})");
        Write("de.json", R"({"hello": "Hallo"})");
        Write("fr.json", R"(["not", "an", "object"])");
        Write("es.json", R"({"hello": "Hola"})");
        // ja has no table at all
    }
    LanguageManager* Make() { return Object::Create("Languages")->AddComponent<LanguageManager>(); }
};

TEST_F(LanguageManagerTest, LanguagesWithoutAUsableTableAreNotSupported) {
    LanguageManager* m = Make();
    std::vector<std::string> codes;
    for (auto& l : m->supportedLanguages()) codes.push_back(l.code);
    EXPECT_EQ(codes, (std::vector<std::string>{"en", "de", "es"}));
    EXPECT_FALSE(m->IsLanguageSupported("fr"));
    EXPECT_FALSE(m->IsLanguageSupported("ja"));
    EXPECT_EQ(m->FindLanguage("de")->nativeName, "Deutsch");
    EXPECT_EQ(m->FindLanguage("es")->englishName, "es");  // names default to the code
    EXPECT_EQ(m->currentLanguage(), "en");
    EXPECT_EQ(*m->table().Find("hello"), "Hello");
    EXPECT_EQ(m->table().Find("count"), nullptr);  // not a text
}

TEST_F(LanguageManagerTest, MissingListLeavesNoLanguages) {
    std::filesystem::remove(dir / "content" / "lang" / "languages.json");
    LanguageManager* m = Make();
    EXPECT_TRUE(m->supportedLanguages().empty());
    EXPECT_EQ(m->englishTable().size(), 0u);
    EXPECT_FALSE(m->ChangeLanguage("de"));
}

TEST_F(LanguageManagerTest, NotifiesOncePerRealChange) {
    LanguageManager* m = Make();
    std::vector<std::string> seen;
    m->onLanguageChanged.Subscribe([&](LanguageManager* x) { seen.push_back("a:" + x->currentLanguage()); });
    LanguageChangedEvent::Id once = 0;
    once = m->onLanguageChanged.Subscribe([&](LanguageManager* x) {
        seen.push_back("once:" + x->currentLanguage());
        x->onLanguageChanged.Unsubscribe(once);  // from inside its own call
    });
    EXPECT_TRUE(m->ChangeLanguage("de"));
    EXPECT_FALSE(m->ChangeLanguage("de"));
    EXPECT_FALSE(m->ChangeLanguage("fr"));
    EXPECT_FALSE(m->ChangeLanguage("xx"));
    EXPECT_TRUE(m->ChangeLanguage("en"));
    EXPECT_EQ(seen, (std::vector<std::string>{"a:de", "once:de", "a:en"}));
    EXPECT_EQ(*m->englishTable().Find("hello"), "Hello");
    EXPECT_EQ(*m->FindTable("de")->Find("hello"), "Hallo");
}

TEST_F(LanguageManagerTest, UnsubscribedDuringANotificationIsNotCalled) {
    LanguageManager* m = Make();
    int second = 0;
    LanguageChangedEvent::Id b = 0;
    m->onLanguageChanged.Subscribe([&](LanguageManager* x) { x->onLanguageChanged.Unsubscribe(b); });
    b = m->onLanguageChanged.Subscribe([&](LanguageManager*) { ++second; });
    m->ChangeLanguage("de");
    EXPECT_EQ(second, 0);
    EXPECT_EQ(m->onLanguageChanged.size(), 1u);
}

TEST_F(LanguageManagerTest, DeviceLanguageOnlyWhenSupported) {
    LanguageManager* m = Make();
    LocaleEnv::Set(std::nullopt, std::nullopt, "de_AT.UTF-8");
    EXPECT_EQ(m->deviceLanguage(), "de");
    LocaleEnv::Set(std::nullopt, std::nullopt, "ja_JP.UTF-8");
    EXPECT_EQ(m->deviceLanguage(), std::nullopt);
}

TEST_F(LanguageManagerTest, AbsoluteFolderAndGameContentList) {
    // The shipped list names the nine languages the game offers.
    Resources::SetContentDirs({SKARVEL_SOURCE_DIR "/content"});
    std::ifstream in(Resources::FindFile("lang/languages.json"));
    auto list = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(list.is_array());
    std::vector<std::string> codes;
    for (auto& l : list) {
        codes.push_back(l.at("code"));
        EXPECT_FALSE(l.at("englishName").get<std::string>().empty());
        EXPECT_FALSE(l.at("nativeName").get<std::string>().empty());
    }
    EXPECT_EQ(codes, (std::vector<std::string>{"en", "zh-Hans", "zh-Hant", "ja", "es", "fr", "de", "pt", "hi"}));

    Object* o = Object::CreateTemplate("t");
    auto* m = o->AddComponent<LanguageManager>();
    m->folder = (dir / "content" / "lang").string();
    ASSERT_TRUE(m->Load());
    EXPECT_TRUE(m->IsLanguageSupported("de"));
}

}  // namespace
