#include "engine/serialization/Nrbf.h"
#include "tests/engine_serialization/StreamBytes.h"

#include <gtest/gtest.h>

namespace skarvel::nrbf {
namespace {

std::optional<Graph> ReadBytes(const StreamBytes& s, std::string* error = nullptr) { return Read(s.v, error); }

TEST(NrbfReader, ResolvesForwardReferencesSharedObjectsAndCycles) {
    // root.first and root.second name one object written after the root; that object holds
    // itself; the root's class comes from a library of any name.
    StreamBytes s;
    s.Header().Library(2, "Old.Game, Version=0.9.1.0, Culture=neutral, PublicKeyToken=null");
    s.U8(5).I32(1).Str("Thing").I32(3).Str("first").Str("second").Str("name").Raw({3, 3, 1}).Str("Box").Str("Box").I32(2);
    s.Ref(5).Ref(5).String(3, "x");
    s.U8(4).I32(5).Str("Box").I32(1).Str("self").U8(3).Str("Box").Ref(5);
    s.End();

    std::string error;
    auto g = ReadBytes(s, &error);
    ASSERT_TRUE(g) << error;
    const Node* root = g->root;
    ASSERT_EQ(root->cls->name, "Thing");
    EXPECT_EQ(root->cls->library, "Old.Game, Version=0.9.1.0, Culture=neutral, PublicKeyToken=null");
    const Node* box = root->Find("first")->object();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box, root->Find("second")->object());
    EXPECT_EQ(box->Find("self")->object(), box);
    EXPECT_EQ(root->Find("name")->object()->text, "x");

    // Written back, the shared object and the cycle survive, the object once.
    auto bytes = Write(*g, &error);
    ASSERT_TRUE(bytes) << error;
    auto again = Read(*bytes, &error);
    ASSERT_TRUE(again) << error;
    const Node* box2 = again->root->Find("first")->object();
    EXPECT_EQ(box2, again->root->Find("second")->object());
    EXPECT_EQ(box2->Find("self")->object(), box2);
}

TEST(NrbfReader, StringsWithLongPrefixesAndBadUtf8) {
    // A five-byte length prefix that could have been one byte: .NET reads it.
    StreamBytes s;
    s.Header().U8(6).I32(1).Raw({0x83, 0x80, 0x80, 0x80, 0x00}).Raw({'a', 0xC3, 'b'}).End();
    std::string error;
    auto g = ReadBytes(s, &error);
    ASSERT_TRUE(g) << error;
    // The stray lead byte reads as U+FFFD, as .NET's decoder does.
    EXPECT_EQ(g->root->text, "a\xEF\xBF\xBD" "b");

    StreamBytes six;
    six.Header().U8(6).I32(1).Raw({0x80, 0x80, 0x80, 0x80, 0x80, 0x00}).End();
    EXPECT_FALSE(ReadBytes(six, &error));
    EXPECT_NE(error.find("more than five bytes"), std::string::npos) << error;
}

TEST(NrbfReader, NullRunsFillArrays) {
    StreamBytes s;
    s.Header().U8(17).I32(1).I32(600).String(2, "a").U8(13).U8(3).U8(10).U8(14).I32(595).End();
    std::string error;
    auto g = ReadBytes(s, &error);
    ASSERT_TRUE(g) << error;
    ASSERT_EQ(g->root->values.size(), 600u);
    EXPECT_EQ(g->root->values[0].object()->text, "a");
    for (size_t i = 1; i < 600; ++i) EXPECT_TRUE(g->root->values[i].isNull()) << i;
}

TEST(NrbfReader, TrailingBytesAfterMessageEndAreIgnored) {
    StreamBytes s;
    s.Header().String(1, "root").End().Raw({1, 2, 3});
    auto g = ReadBytes(s);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->trailingBytes, 3u);
}

struct Malformed {
    const char* name;
    StreamBytes bytes;
    const char* message;
};

StreamBytes StringArray(int32_t length, std::initializer_list<uint8_t> elements) {
    StreamBytes s;
    s.Header().U8(17).I32(1).I32(length).Raw(elements).End();
    return s;
}

StreamBytes Nested(int depth) {
    // A struct whose one member holds a struct in place, depth times.
    StreamBytes s;
    s.Header();
    for (int i = 0; i < depth; ++i) s.SystemObject(i + 1, "S" + std::to_string(i), {"inner"});
    s.U8(10).End();
    return s;
}

TEST(NrbfReader, RejectsMalformedStreamsWithAClearMessage) {
    StreamBytes header;
    header.Header();
    std::vector<Malformed> cases = {
        {"empty", StreamBytes{}, "empty input"},
        {"not a stream", StreamBytes{}.Raw({'{', '"', 'a', '"', '}'}), "not an MS-NRBF stream"},
        {"header cut short", StreamBytes{}.Raw({0, 1, 0}), "the data ends inside"},
        {"version", StreamBytes{}.U8(0).I32(1).I32(-1).I32(2).I32(0).End(), "unsupported stream version 2.0"},
        {"no MessageEnd", StreamBytes(header).String(1, "x"), "the data ends inside a record"},
        {"undefined reference", StreamBytes(header).SystemObject(1, "A", {"m"}).Ref(7).End(), "object 7, which the stream never defines"},
        {"undefined root", StreamBytes{}.Header(4).String(1, "x").End(), "root object 4"},
        {"ClassWithId without class", StreamBytes(header).U8(1).I32(1).I32(9).End(), "has not been read"},
        {"id used twice", StreamBytes(header).U8(17).I32(1).I32(2).String(3, "a").String(3, "b").End(), "used twice"},
        {"run past the end", StringArray(3, {13, 4}), "goes past the end of its array"},
        {"run as a member", StreamBytes(header).SystemObject(1, "A", {"m"}).Raw({13, 2}).End(), "outside an array"},
        {"string array holding an object", StringArray(1, {4, 2, 0, 0, 0, 1, 'B', 0, 0, 0, 0}), "ArraySingleString holds"},
        {"unknown record", StreamBytes(header).U8(0x42), "unknown record type 66"},
        {"untyped class record", StreamBytes(header).U8(3), "not supported"},
        {"undefined library", StreamBytes(header).U8(5).I32(1).Str("C").I32(0).I32(2).End(), "library 2"},
        {"negative length", StringArray(-1, {}), "negative"},
        {"huge primitive array", StreamBytes(header).U8(15).I32(1).I32(0x10000000).U8(8).End(), "larger than the data left"},
        {"huge member count", StreamBytes(header).U8(4).I32(1).Str("C").I32(1000000).End(), "larger than the data left"},
        {"string longer than the data", StreamBytes(header).U8(6).I32(1).Raw({0x90, 0x4E, 'a'}), "only 1 remain"},
        {"deep nesting", Nested(100), "nested more than 64 deep"},
        {"unsupported primitive", StreamBytes(header).U8(15).I32(1).I32(1).U8(5).End(), "primitive type 5"},
        {"rectangular array", StreamBytes(header).U8(7).I32(1).U8(2).I32(2).End(), "single-dimension"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ReadBytes(c.bytes, &error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
}

StreamBytes TinyStrings(int count) {
    // An array of that many empty strings, each a record of six bytes.
    StreamBytes s;
    s.Header().U8(17).I32(1).I32(count);
    for (int i = 0; i < count; ++i) s.String(i + 2, "");
    return s.End();
}

TEST(NrbfReader, RefusesStreamsThatClaimFarMoreMemoryThanTheirSize) {
    // Lengths and null runs are the writer's claims: a few bytes must not build an array of
    // millions, nor many tiny records a graph many times the input.
    StreamBytes header;
    header.Header();
    ReadLimits tight;
    tight.memoryPerInputByte = 16;
    struct Hostile {
        const char* name;
        StreamBytes bytes;
        const char* message;
        ReadLimits limits = {};
    };
    std::vector<Hostile> cases = {
        {"huge null run", StringArray(0x7fffffff, {14, 0xff, 0xff, 0xff, 0x7f}), "memory used past"},
        {"null run of four million", StringArray(1 << 22, {14, 0, 0, 0x40, 0}), "memory used past"},
        {"huge array of pairs", StreamBytes(header).U8(7).I32(1).U8(0).I32(1).I32(50000000).U8(3).Str("P").End(),
         "memory used past"},
        {"huge string array, no elements", StringArray(0x40000000, {}), "memory used past"},
        {"many tiny records", TinyStrings(70000), "more than 65536 objects"},
        {"many tiny records, tighter budget", TinyStrings(20000), "memory used past", tight},
    };
    for (const auto& c : cases) {
        std::string error;
        ReadStats stats;
        EXPECT_FALSE(Read(c.bytes.v, &error, c.limits, &stats)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        // Refused before the claim was allocated: what was charged stays within the budget.
        EXPECT_LE(stats.memory, c.limits.MemoryBudget(c.bytes.v.size())) << c.name;
    }

    // The 32-byte run of four million nulls is refused having charged a few hundred bytes.
    StreamBytes run = StringArray(1 << 22, {14, 0, 0, 0x40, 0});
    ReadStats stats;
    EXPECT_FALSE(Read(run.v, nullptr, {}, &stats));
    EXPECT_EQ(run.v.size(), 32u);
    EXPECT_LT(stats.memory, 1024u);

    // Within the budget the same shapes read: a run the budget covers, and tiny records up
    // to the object limit.
    std::string error;
    EXPECT_TRUE(Read(StringArray(8000, {14, 0x40, 0x1f, 0, 0}).v, &error)) << error;
    EXPECT_TRUE(Read(TinyStrings(60000).v, &error)) << error;
}

}  // namespace
}  // namespace skarvel::nrbf
