// The quick content reader against the general parser: the same documents, or a refusal.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/content/PlainJson.h"

using namespace skarvel;
namespace fs = std::filesystem;

namespace {

// Equal values of equal kinds (1 and 1.0 compare equal as JSON; here they must not), keys in
// the same order.
bool Same(const Json& a, const Json& b) {
    // Comparing kinds first separates integers from floats, which the library's own == would treat
    // as equal.
    if (a.type() != b.type()) return false;
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        // Walks both objects in step, so a difference in key order fails as well. The sizes were
        // compared above, which keeps j in range.
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
            if (i.key() != j.key() || !Same(*i, *j)) return false;
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!Same(a[i], b[i])) return false;
        return true;
    }
    // -0.0 == 0.0 is true, so the sign bit is compared separately to catch a lost minus.
    if (a.is_number_float()) return a.get<double>() == b.get<double>() && std::signbit(a.get<double>()) == std::signbit(b.get<double>());
    return a == b;
}

// True when the quick reader took the document (and then read it as the parser does).
bool Check(const std::string& text) {
    Json general;
    bool valid = true;
    try {
        // The last two arguments make errors throw and comments be skipped, so this parser accepts
        // commented files.
        general = Json::parse(text, nullptr, true, true);
    } catch (const std::exception&) {
        valid = false;
    }
    Json quick;
    const bool taken = ReadPlainJson(text, quick);
    // Refusing is acceptable for any text, since the general parser can still read it. Taking a
    // text that the parser rejects is not.
    EXPECT_TRUE(!taken || valid) << "took a document the parser refuses: " << text;
    if (taken && valid) {
        EXPECT_TRUE(Same(quick, general)) << text << "\n" << quick.dump() << "\n" << general.dump();
    }
    return taken;
}

TEST(PlainJson, ReadsDocumentsAsTheGeneralParserDoesOrLeavesThemToIt) {
    // Besides plain shapes, these probe the edges: the largest unsigned and smallest signed 64-bit
    // integers, each followed by the next value beyond, which no longer fits an integer; a number
    // too small for a double; a repeated key; and UTF-8 characters of two, three and four bytes.
    const char* taken[] = {
        "{}", "[]", " \t\r\n{ }\n", R"({"a": 1, "b": -2, "c": 0, "d": -0, "e": 1.5, "f": -0.0, "g": 1e3, "h": 2.5E-3})",
        R"([18446744073709551615, 18446744073709551616, -9223372036854775808, -9223372036854775809, 1e-400])",
        R"({"s": "say \"hi\" \\ \/ \b\f\n\r\t", "t": true, "f": false, "n": null})",
        "{\"k\": \"stra\xc3\x9f" "e \xe4\xb8\xad \xf0\x9f\x98\x80\"}", R"({"z": 1, "a": 2, "m": {"y": [1, [2, [3]]]}})",
        R"({"a": 1, "b": 2, "a": 3})", R"("text")", "42", "null", R"({"":""})",
    };
    for (const char* t : taken) EXPECT_TRUE(Check(t)) << t;
    const char* refused[] = {
        "", " ", R"({"a": 1,})", R"([1, 2)", R"({"a" 1})", R"({"a": 01})", R"({"a": 1.})", R"({"a": .5})", R"({"a": -})",
        R"({"a": 1e})", R"({"a": tru})", R"({"a": 1} x)", R"({"u": "\u00e9"})", R"({"b": "\x"})", "{\"c\": \"a\x01\"}",
        "{\"o\": \"\xc0\x80\"}", "{\"s\": \"\xed\xa0\x80\"}", "{\"h\": \"\xf4\x90\x80\x80\"}", "{\"c\": \"\xe4\xb8\"}",
        "\xef\xbb\xbf{}", "{\"a\": 1 // note\n}", "/* note */ {}", R"({"a": "unterminated)", R"({"a": NaN})", "[1e400]", "[-1e400]",
    };
    for (const char* t : refused) EXPECT_FALSE(Check(t)) << t;
    // Balanced and valid, but 300 levels deep, so the quick reader must decline it.
    EXPECT_FALSE(Check(std::string(300, '[') + std::string(300, ']'))) << "deep nesting";
}

TEST(PlainJson, ReadsEveryContentFileAsTheGeneralParserDoes) {
    int files = 0;
    for (const char* root : {SKARVEL_SOURCE_DIR "/content", SKARVEL_BINARY_DIR "/content"}) {
        // With an error code a missing directory ends the loop instead of throwing.
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (!it->is_regular_file() || it->path().extension() != ".json") continue;
            std::ifstream in(it->path(), std::ios::binary);
            // The result is ignored because a content file may be refused; Check itself fails the
            // test if the two readers disagree.
            Check(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
            ++files;
        }
    }
    // Guards against passing without having read anything, for instance when a directory has
    // moved.
    EXPECT_GT(files, 100);
}

}  // namespace
