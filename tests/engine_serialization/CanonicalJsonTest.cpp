/*
 * Pins down the exact text of the canonical JSON writer and the strictness of its reader, then the
 * text form of Guid. Floats, strings and nested objects are compared with literal output, and
 * floats are also printed, parsed and compared by bits. The reading tests parse a document, wrap
 * it in Fields and pull members out by name. Errors collect in the Fields object, so a test reads
 * first and checks ok() or error() afterwards.
 */
#include "engine/serialization/CanonicalJson.h"
#include "engine/serialization/Guid.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace skarvel::canonical {
namespace {

TEST(CanonicalJson, SinglesAsTheShortestTextThatReadsBack) {
    struct Case {
        float value;
        const char* text;
    };
    // The float nearest 123456789 is 123456792, yet "123456790" is expected: eight significant
    // digits already identify it, and zero fills the last place. JSON has no number for NaN or the
    // infinities, so those are quoted strings.
    const Case cases[] = {
        {0.1f, "0.1"},
        {74.37f, "74.37"},
        {1e-7f, "1e-7"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
        {std::numeric_limits<float>::max(), "3.4028235e+38"},
        {1.0f / 3.0f, "0.33333334"},
        {1e8f, "100000000"},
        {1e21f, "1e+21"},
        {123456789.0f, "123456790"},
        {0.000001f, "0.000001"},
        {-2.5f, "-2.5"},
        {1.0f, "1"},
        {0.0f, "0"},
        {-0.0f, "-0"},
        {std::numeric_limits<float>::quiet_NaN(), "\"NaN\""},
        {std::numeric_limits<float>::infinity(), "\"Infinity\""},
        {-std::numeric_limits<float>::infinity(), "\"-Infinity\""},
    };
    for (const auto& c : cases) EXPECT_EQ(Single(c.value), c.text) << c.text;
}

TEST(CanonicalJson, SinglesReadBackBitForBit) {
    // Every printed Single parses back to the same bits, across the whole range.
    uint32_t bits = 1;
    // Unsigned wraparound makes this a fixed pseudo-random sequence, so a failure repeats on every
    // run. It starts at bits 1, the smallest denormal.
    for (int i = 0; i < 20000; ++i, bits = bits * 2654435761u + 12345u) {
        float f = std::bit_cast<float>(bits);
        if (std::isnan(f) || std::isinf(f)) continue;
        auto json = Parse("[" + Single(f) + "]");
        ASSERT_TRUE(json);
        Fields fields(Json::object(), "x");
        float back = 0;
        ASSERT_TRUE(fields.ToSingle((*json)[0], "x", back)) << Single(f);
        // Compares bits because == would accept 0 for -0.
        EXPECT_EQ(std::bit_cast<uint32_t>(back), bits) << Single(f);
    }
}

TEST(CanonicalJson, QuotesOnlyWhatJsonNeeds) {
    EXPECT_EQ(Quote("a\"b\\c\n\r\t\b\f\x01\x1f\x7f \xc3\xa9 \xe2\x80\xa8"), "\"a\\\"b\\\\c\\n\\r\\t\\b\\f\\u0001\\u001f\x7f \xc3\xa9 \xe2\x80\xa8\"");
    // The explicit length keeps the embedded NUL; a plain literal would end after "a".
    EXPECT_EQ(Quote(std::string("a\0b", 3)), "\"a\\u0000b\"");
}

TEST(CanonicalJson, LayoutOfObjects) {
    Object inner;
    inner.Leaf("jeep", "[1, 2]");
    Object o;
    o.Leaf("type", Quote("X"));
    o.Child("map", std::move(inner));
    o.Child("empty", Object());
    o.Leaf("list", Array({}));
    EXPECT_EQ(o.Render(), "{\n  \"type\": \"X\",\n  \"map\": {\n    \"jeep\": [1, 2]\n  },\n  \"empty\": {},\n  \"list\": []\n}");
}

TEST(CanonicalJson, ParseKeepsWhatAPlainParseLoses) {
    std::string error;
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, and -0 read as an integer would
    // lose its sign. The string "-0" must stay a string.
    auto j = Parse(R"({"z": -0, "big": 9007199254740993, "max": 9223372036854775807, "s": "-0"})", &error);
    ASSERT_TRUE(j) << error;
    Fields f(*j, "x");
    // Starts at 1 so that the sign check passes only if the member was really read.
    float z = 1;
    int64_t big = 0, max = 0;
    f.Single("z", z);
    f.Int64("big", big);
    f.Int64("max", max);
    std::optional<std::string> s;
    f.String("s", s);
    f.Done();
    ASSERT_TRUE(f.ok()) << f.error();
    EXPECT_TRUE(std::signbit(z));
    EXPECT_EQ(big, 9007199254740993LL);
    EXPECT_EQ(max, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(s, "-0");

    EXPECT_FALSE(Parse(R"({"a": 1, "a": 2})", &error));
    EXPECT_NE(error.find("\"a\" twice"), std::string::npos) << error;
    EXPECT_FALSE(Parse("[1e400]", &error));
    EXPECT_FALSE(Parse("{\"a\": \"\xff\"}", &error));
}

TEST(CanonicalJson, FieldsAreStrict) {
    auto j = Parse(R"({"i": 2147483648, "f": 1.5, "b": 1, "g": "nope", "extra": 0})");
    ASSERT_TRUE(j);
    struct Case {
        const char* what;
        std::function<void(Fields&)> read;
        const char* message;
    };
    // 2147483648 is one past the Int32 maximum. In the last case only "f" is read before Done,
    // which then objects to a member left over.
    const Case cases[] = {
        {"Int32 range", [](Fields& f) { int32_t x; f.Int32("i", x); }, "x.i is out of the Int32 range"},
        {"integer kind", [](Fields& f) { int64_t x; f.Int64("f", x); }, "x.f must be an integer"},
        {"bool kind", [](Fields& f) { bool x; f.Bool("b", x); }, "x.b must be true or false"},
        {"guid", [](Fields& f) { Guid x; f.Guid("g", x); }, "x.g must be a GUID"},
        {"missing", [](Fields& f) { bool x; f.Bool("none", x); }, "missing member \"none\""},
        {"unknown", [](Fields& f) { float x; f.Single("f", x); f.Done(); }, "unknown member \"i\""},
    };
    for (const auto& c : cases) {
        Fields f(*j, "x");
        c.read(f);
        EXPECT_NE(f.error().find(c.message), std::string::npos) << c.what << ": " << f.error();
    }
}

TEST(Guid, TextForm) {
    auto g = Guid::Parse("F81D4FAE-7dec-11d0-a765-00a0c91e6bf6");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->ToString(), "f81d4fae-7dec-11d0-a765-00a0c91e6bf6");
    // Bytes follow the order of the text; .NET's own byte layout would put 0xae first.
    EXPECT_EQ(g->bytes[0], 0xf8);
    EXPECT_FALSE(g->IsEmpty());
    EXPECT_TRUE(Guid().IsEmpty());
    // The last two have the right length, so the separators themselves must be checked: one has an
    // underscore for a hyphen, the other a hyphen one place early.
    for (const char* bad : {"", "f81d4fae7dec11d0a76500a0c91e6bf6", "f81d4fae-7dec-11d0-a765-00a0c91e6bf", "g81d4fae-7dec-11d0-a765-00a0c91e6bf6",
                            "f81d4fae-7dec-11d0-a765_00a0c91e6bf6", "f81d4fa-e7dec-11d0-a765-00a0c91e6bf6"})
        EXPECT_FALSE(Guid::Parse(bad)) << bad;
}

}  // namespace
}  // namespace skarvel::canonical
