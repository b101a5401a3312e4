// Checks the shipped language tables (content/lang/<code>.json) against each other and against
// the keys the code and the content ask for. Reads the files directly, so it needs nothing from
// the localization library.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace skarvel::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

const std::vector<std::string> kLanguages = {"en", "zh-Hans", "zh-Hant", "ja", "es",
                                             "fr", "de",      "pt",      "hi"};

fs::path SourceDir() { return fs::path(SKARVEL_SOURCE_DIR); }
fs::path LangDir() { return SourceDir() / "content" / "lang"; }

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Join(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
    return out;
}

// One language table as read from disk, with everything wrong about its shape.
struct Table {
    std::map<std::string, std::string> texts;
    std::vector<std::string> problems;
};

Table ReadTable(const std::string& text) {
    Table table;
    std::set<std::string> seen;
    // The parser keeps the last of two equal keys silently; a duplicate usually means one
    // translation overwrote another, so it is reported.
    auto onEvent = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::key && depth == 1) {
            std::string key = parsed.get<std::string>();
            if (!seen.insert(key).second) table.problems.push_back("duplicate key \"" + key + "\"");
        }
        return true;
    };
    Json root;
    try {
        root = Json::parse(text, onEvent);
    } catch (const Json::exception& e) {
        table.problems.push_back(std::string("not valid JSON: ") + e.what());
        return table;
    }
    if (!root.is_object()) {
        table.problems.push_back("the top level is not an object");
        return table;
    }
    for (const auto& [key, value] : root.items()) {
        if (!value.is_string()) {
            table.problems.push_back("\"" + key + "\" is not a text");
            continue;
        }
        std::string s = value.get<std::string>();
        if (s.find_first_not_of(" \t\r\n\u00a0") == std::string::npos)
            table.problems.push_back("\"" + key + "\" is empty");
        table.texts[key] = s;
    }
    return table;
}

Table ReadLanguage(const std::string& code) {
    fs::path path = LangDir() / (code + ".json");
    if (!fs::exists(path)) return Table{{}, {"missing file " + path.string()}};
    return ReadTable(ReadFile(path));
}

// Format placeholders, sorted: "{0}", "{1:00}" and printf-style "%d", "%s". A translation may
// reorder them but must keep every one.
std::vector<std::string> Placeholders(const std::string& text) {
    static const std::regex pattern(R"(\{\d+(?:[,:][^{}]*)?\}|%[-+0#]*\d*(?:\.\d+)?[diufFeEgGxXsc])");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        found.push_back(it->str());
    std::sort(found.begin(), found.end());
    return found;
}

// Keys that code and content use: exact keys, and prefixes of keys built by concatenation
// ("world." + identifier), each with where it was found.
struct UsedKeys {
    std::map<std::string, std::string> exact;
    std::map<std::string, std::string> prefixes;
    std::vector<std::string> problems;
};

void ScanSource(const fs::path& file, const std::string& where, UsedKeys& used) {
    // A literal key passed to a lookup; a "+" right after it makes it a prefix.
    static const std::regex call(R"re(\b(?:GetText|GetUppercasedText|Localize)\s*\(\s*"((?:[^"\\]|\\.)*)"\s*(\+)?)re");
    std::istringstream lines(ReadFile(file));
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (line.find("GetText") == std::string::npos && line.find("GetUppercasedText") == std::string::npos &&
            line.find("Localize") == std::string::npos)
            continue;
        size_t start = line.find_first_not_of(" \t");
        if (start != std::string::npos && (line.compare(start, 2, "//") == 0 || line[start] == '*')) continue;
        std::string here = where + ":" + std::to_string(number);
        for (auto it = std::sregex_iterator(line.begin(), line.end(), call); it != std::sregex_iterator(); ++it) {
            std::string key = (*it)[1].str();
            if ((*it)[2].matched)
                used.prefixes.emplace(key, here);
            else
                used.exact.emplace(key, here);
        }
    }
}

void WalkLocalizedTexts(const Json& node, const std::string& where, UsedKeys& used) {
    if (node.is_object()) {
        auto type = node.find("type");
        if (type != node.end() && *type == "LocalizedText") {
            const Json* key = nullptr;
            for (const char* name : {"localizedKey", "key"})
                if (node.contains(name) && node[name].is_string()) key = &node[name];
            if (key)
                used.exact.emplace(key->get<std::string>(), where);
            else
                used.problems.push_back(where + ": a LocalizedText without a key");
        }
    }
    if (node.is_structured())
        for (const Json& child : node) WalkLocalizedTexts(child, where, used);
}

void ScanContent(const fs::path& file, const std::string& where, UsedKeys& used) {
    std::string text = ReadFile(file);
    if (text.find("LocalizedText") == std::string::npos) return;
    try {
        WalkLocalizedTexts(Json::parse(text), where, used);
    } catch (const Json::exception& e) {
        used.problems.push_back(where + ": not valid JSON: " + e.what());
    }
}

// Scans the folders under `root` (code for lookups with literal keys, content JSON for
// LocalizedText components). The language tables themselves are left out.
UsedKeys ScanUsedKeys(const fs::path& root, const std::vector<std::string>& folders) {
    UsedKeys used;
    for (const std::string& folder : folders) {
        if (!fs::exists(root / folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            if (!entry.is_regular_file()) continue;
            const fs::path& path = entry.path();
            std::string where = fs::relative(path, root).generic_string();
            if (where.rfind("content/lang/", 0) == 0) continue;
            std::string ext = path.extension().string();
            if (ext == ".cpp" || ext == ".h" || ext == ".hpp")
                ScanSource(path, where, used);
            else if (ext == ".json")
                ScanContent(path, where, used);
        }
    }
    return used;
}

// Keys the content implies by the naming rules: every world's and vehicle's name, a vehicle's
// description and the titles and descriptions of its upgrade slots.
std::map<std::string, std::string> ContentKeys(const fs::path& contentDir) {
    std::map<std::string, std::string> keys;
    for (const char* reason : {"finish", "crash", "fuel", "user"})
        keys.emplace(std::string("gameover.reason.") + reason, "ride end reasons");
    for (const auto& entry : fs::recursive_directory_iterator(contentDir)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
        std::string where = fs::relative(entry.path(), contentDir).generic_string();
        Json record = Json::parse(ReadFile(entry.path()), nullptr, false);
        if (!record.is_object() || !record.contains("record")) continue;
        if (record["record"] == "World") {
            keys.emplace("world." + record.value("identifier", std::string()), where);
        } else if (record["record"] == "VehicleDescriptor") {
            std::string ref = record.value("vehicleTemplate", std::string());
            if (ref.rfind("@", 0) == 0) ref.erase(0, 1);
            Json vehicle = Json::parse(ReadFile(contentDir / (ref + ".json")), nullptr, false);
            if (!vehicle.is_object()) continue;
            for (const Json& component : vehicle.value("components", Json::array())) {
                if (!component.contains("identifier")) continue;
                std::string id = component["identifier"].get<std::string>();
                keys.emplace("vehicle." + id, where);
                keys.emplace("vehicle." + id + ".description", where);
                std::vector<int> parts = component.value("upgradeParts", std::vector<int>{0, 1, 2, 3});
                for (int part : parts) {
                    keys.emplace("vehicle.upgrade" + std::to_string(part), where);
                    keys.emplace("vehicle.upgrade" + std::to_string(part) + ".description", where);
                }
                break;
            }
        }
    }
    return keys;
}

std::vector<std::string> MissingFrom(const std::map<std::string, std::string>& wanted,
                                     const std::map<std::string, std::string>& texts) {
    std::vector<std::string> missing;
    for (const auto& [key, where] : wanted)
        if (!texts.count(key)) missing.push_back("\"" + key + "\" (" + where + ")");
    return missing;
}

TEST(LanguageFilesTest, EveryLanguageIsAFlatTableOfNonEmptyTexts) {
    for (const std::string& code : kLanguages) {
        Table table = ReadLanguage(code);
        EXPECT_TRUE(table.problems.empty()) << code << ".json: " << Join(table.problems);
        EXPECT_FALSE(table.texts.empty()) << code << ".json has no texts";
    }
}

TEST(LanguageFilesTest, EveryLanguageHasExactlyTheEnglishKeys) {
    Table english = ReadLanguage("en");
    ASSERT_FALSE(english.texts.empty());
    for (const std::string& code : kLanguages) {
        Table table = ReadLanguage(code);
        std::vector<std::string> missing, extra;
        for (const auto& entry : english.texts)
            if (!table.texts.count(entry.first)) missing.push_back(entry.first);
        for (const auto& entry : table.texts)
            if (!english.texts.count(entry.first)) extra.push_back(entry.first);
        EXPECT_TRUE(missing.empty()) << code << ".json lacks: " << Join(missing);
        EXPECT_TRUE(extra.empty()) << code << ".json has keys English lacks: " << Join(extra);
    }
}

TEST(LanguageFilesTest, PlaceholdersMatchEnglish) {
    Table english = ReadLanguage("en");
    for (const std::string& code : kLanguages) {
        Table table = ReadLanguage(code);
        for (const auto& [key, text] : table.texts) {
            auto en = english.texts.find(key);
            if (en == english.texts.end()) continue;
            EXPECT_EQ(Placeholders(text), Placeholders(en->second))
                << code << ".json \"" << key << "\": \"" << text << "\"";
        }
    }
}

TEST(LanguageFilesTest, EveryKeyUsedByCodeAndContentHasEnglishText) {
    Table english = ReadLanguage("en");
    ASSERT_FALSE(english.texts.empty());
    UsedKeys used = ScanUsedKeys(SourceDir(), {"game", "engine", "content"});
    EXPECT_TRUE(used.problems.empty()) << Join(used.problems);

    std::vector<std::string> missing = MissingFrom(used.exact, english.texts);
    for (const auto& [prefix, where] : used.prefixes) {
        auto next = english.texts.lower_bound(prefix);
        if (next == english.texts.end() || next->first.rfind(prefix, 0) != 0)
            missing.push_back("no key starts with \"" + prefix + "\" (" + where + ")");
    }
    for (const std::string& m : MissingFrom(ContentKeys(SourceDir() / "content"), english.texts))
        missing.push_back(m);
    EXPECT_TRUE(missing.empty()) << "en.json lacks: " << Join(missing);
}

// The checks above pass vacuously if the readers find nothing; a small tree shows that each
// form of key use is seen and each kind of broken table is reported.
class LanguageFilesFixtureTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::path(SKARVEL_BINARY_DIR) / "test-scratch" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root);
        fs::create_directories(root / "game" / "hud");
        fs::create_directories(root / "content" / "scenes");
        fs::create_directories(root / "content" / "lang");
    }
    void TearDown() override { fs::remove_all(root); }
    void Write(const std::string& rel, const std::string& text) { std::ofstream(root / rel) << text; }
    fs::path root;
};

TEST_F(LanguageFilesFixtureTest, ScanFindsLiteralKeysPrefixesAndLocalizedTexts) {
    Write("game/hud/Screen.cpp",
          "auto a = Localization::GetText(\"hud.paused\");\n"
          "auto b = Localization::GetUppercasedText( \"gameover.reason.\" + reason);\n"
          "auto c = StringExtensions::Localize(\"abbr.m\"), d = GetText(\"menu.play\", true);\n"
          "// GetText(\"commented.out\")\n"
          "auto e = GetTextSize(\"not.a.lookup\");\n");
    Write("content/scenes/Menu.json",
          R"({"objects": [{"name": "Root", "children": [{"name": "Play",
              "components": [{"type": "LocalizedText", "localizedKey": "menu.play", "upperCase": true},
                             {"type": "Other", "key": "not.text"}]},
             {"name": "Broken", "components": [{"type": "LocalizedText"}]}]}]})");
    Write("content/lang/en.json", R"({"x": {"type": "LocalizedText", "localizedKey": "lang.file"}})");

    UsedKeys used = ScanUsedKeys(root, {"game", "engine", "content"});
    std::set<std::string> exact;
    for (const auto& entry : used.exact) exact.insert(entry.first);
    EXPECT_EQ(exact, (std::set<std::string>{"hud.paused", "abbr.m", "menu.play"}));
    ASSERT_EQ(used.prefixes.size(), 1u);
    EXPECT_EQ(used.prefixes.begin()->first, "gameover.reason.");
    EXPECT_EQ(used.exact.at("hud.paused"), "game/hud/Screen.cpp:1");
    ASSERT_EQ(used.problems.size(), 1u);
    EXPECT_NE(used.problems[0].find("content/scenes/Menu.json"), std::string::npos);
}

TEST(LanguageFilesReaderTest, BrokenTablesAreReported) {
    struct Case { const char* text; const char* problem; };
    for (const Case& c : {Case{R"({"a": "x", "a": "y"})", "duplicate key \"a\""},
                          Case{R"({"a": 1})", "\"a\" is not a text"},
                          Case{R"({"a": {"b": "x"}})", "\"a\" is not a text"},
                          Case{R"({"a": "  "})", "\"a\" is empty"},
                          Case{R"(["a"])", "the top level is not an object"},
                          Case{R"({"a": "x",})", "not valid JSON"}}) {
        Table table = ReadTable(c.text);
        ASSERT_EQ(table.problems.size(), 1u) << c.text;
        EXPECT_EQ(table.problems[0].rfind(c.problem, 0), 0u) << c.text << " -> " << table.problems[0];
    }
}

TEST(LanguageFilesReaderTest, PlaceholdersIgnoreOrderButNotLoss) {
    EXPECT_EQ(Placeholders("{1} vor {0}"), Placeholders("{0} before {1}"));
    EXPECT_EQ(Placeholders("{0:00}%d"), (std::vector<std::string>{"%d", "{0:00}"}));
    EXPECT_NE(Placeholders("Spiele weiter"), Placeholders("Play {0} to carry on."));
    EXPECT_TRUE(Placeholders("100% sure {x}").empty());
}

}  // namespace
}  // namespace skarvel::testing
