/*
 * Builds small object graphs, has Write turn them into bytes, and compares those bytes with
 * hand-worked records: string length prefixes, runs of nulls, object ids and repeated class
 * records. Several tests then pass the same bytes to Read, so a record must be both exact and
 * readable. Graph creates the nodes, and Write starts from the node set as root. The remaining
 * tests cover node addresses surviving growth and moves, and the error text for graphs that Write
 * refuses.
 */
#include "engine/serialization/Nrbf.h"
#include "engine/serialization/NrbfTypes.h"

#include <gtest/gtest.h>

namespace skarvel::nrbf {
namespace {

std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> b) { return b; }

bool Contains(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle) {
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// A failed write is recorded with EXPECT, so the test carries on with an empty vector. Callers
// that compute iterators from the result need a size check of their own first, as the varint test
// does.
std::vector<uint8_t> MustWrite(const Graph& g) {
    std::string error;
    auto bytes = Write(g, &error);
    EXPECT_TRUE(bytes) << error;
    return bytes ? *bytes : std::vector<uint8_t>{};
}

TEST(NrbfWriter, StringLengthPrefixesAtTheVarintBoundaries) {
    struct Case {
        size_t length;
        std::vector<uint8_t> prefix;
    };
    // Each prefix byte carries seven bits, lowest first, with the top bit set while more follow.
    // 128 has low bits 0 and a remaining 1, giving 80 01; 16383 fills two bytes as ff 7f, and
    // 16384 needs a third. The cases sit on both sides of each step.
    const Case cases[] = {
        {0, {0x00}},         {127, {0x7f}},         {128, {0x80, 0x01}},          {16383, {0xff, 0x7f}},
        {16384, {0x80, 0x80, 0x01}}, {2097151, {0xff, 0xff, 0x7f}}, {2097152, {0x80, 0x80, 0x80, 0x01}},
    };
    for (const auto& c : cases) {
        Graph g;
        g.root = g.NewString(std::string(c.length, 'x'));
        auto bytes = MustWrite(g);
        // header (17), record type, object id, then the prefix
        ASSERT_GE(bytes.size(), 22 + c.prefix.size());
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 22, bytes.begin() + 22 + static_cast<long>(c.prefix.size())), c.prefix)
            << c.length;
        // The final 1 is the MessageEnd byte, so nothing else may follow the characters.
        EXPECT_EQ(bytes.size(), 22 + c.prefix.size() + c.length + 1) << c.length;
        std::string error;
        auto back = Read(bytes, &error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(back->root->text.size(), c.length);
    }
    // The prefix counts UTF-8 bytes: 16 UTF-16 units, 24 bytes.
    Graph g;
    // The literal is split before "and" because a hex escape takes every hex digit after it: \xb1
    // followed directly by a would be read as one longer escape.
    g.root = g.NewString("Zo\xc3\xab \xc3\xb1" "and\xc3\xba \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x8f\x81");
    EXPECT_EQ(MustWrite(g)[22], 0x18);
}

TEST(NrbfWriter, NullRunsInArrays) {
    struct Case {
        size_t nulls;
        std::vector<uint8_t> record;
    };
    // The run's length picks the record: 0a for a single null, 0d with a one-byte count up to 255,
    // and 0e with a four-byte little-endian count from 256. So 512, or 0x200, is written 00 02 00
    // 00.
    const Case cases[] = {
        {1, {0x0a}}, {2, {0x0d, 0x02}}, {255, {0x0d, 0xff}}, {256, {0x0e, 0x00, 0x01, 0x00, 0x00}}, {512, {0x0e, 0x00, 0x02, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        Graph g;
        // One slot more than the nulls: slot 0 gets a string and the others are left unset, which
        // puts the run at the end of the array, just before MessageEnd.
        Node* array = g.NewStringArray(c.nulls + 1);
        array->values[0] = Value::Object(g.String("a"));
        g.root = array;
        auto bytes = MustWrite(g);
        // header, 11 id length, "a" as 06 id 01 'a', the run, MessageEnd
        std::vector<uint8_t> tail(bytes.end() - static_cast<long>(c.record.size()) - 1, bytes.end() - 1);
        EXPECT_EQ(tail, c.record) << c.nulls;
        auto back = Read(bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->root->values.size(), c.nulls + 1);
    }
}

TEST(NrbfWriter, NumbersObjectsLikeBinaryFormatter) {
    // Meeting an object already numbered advances the counter, unless it is the object met
    // just before: a = 3; a again right after, no step; b = 4; a again, a step (5); the list = 6.
    Graph g;
    Node* a = g.String("a");
    Node* b = g.String("b");
    Node* list = MakeStringList(g, {});
    g.root = ObjectBuilder(g, "R", kGameLibrary)
                 .Add("s1", MemberType::String(), Value::Object(a))
                 .Add("s2", MemberType::String(), Value::Object(a))
                 .Add("s3", MemberType::String(), Value::Object(b))
                 .Add("s4", MemberType::String(), Value::Object(a))
                 .Add("l", MemberType::SystemClass(StringListClass()), Value::Object(list))
                 .Finish();
    auto bytes = MustWrite(g);
    // Ids follow the order in which the writer meets objects, not the order of creation above. The
    // root takes 1 and the library 2, so "a" starts at 3. The list appears in its member slot as a
    // reference to 6, not as an inline record.
    EXPECT_TRUE(Contains(bytes, Bytes({0x06, 3, 0, 0, 0, 1, 'a', 0x09, 3, 0, 0, 0, 0x06, 4, 0, 0, 0, 1, 'b', 0x09, 3, 0, 0, 0,
                                       0x09, 6, 0, 0, 0})));
    // The library came right after the root: id 2.
    EXPECT_TRUE(Contains(bytes, Bytes({0x0c, 2, 0, 0, 0})));
}

TEST(NrbfWriter, RepeatedClassesByMemberList) {
    // ClassWithId only for the same class name and member list; the first record of a name
    // stays the one later records name.
    auto info = [](std::vector<std::string> members) {
        // Every call makes a new ClassInfo, so a repeated class has to be recognised by its name
        // and members, not by its pointer.
        auto c = std::make_shared<ClassInfo>();
        c->name = "System.Thing";
        for (auto& m : members) c->members.push_back({m, MemberType::Primitive(PrimitiveType::Int32)});
        return std::shared_ptr<const ClassInfo>(c);
    };
    Graph g;
    Node* array = g.NewObjectArray(MemberType::SystemClass("System.Thing"), 4);
    // The third list equals the second, yet gets a full record, because it is compared with the
    // first record of the name, {x}. The fourth equals that first one and can refer back to it.
    const std::vector<std::vector<std::string>> lists = {{"x"}, {"x", "y"}, {"x", "y"}, {"x"}};
    for (size_t i = 0; i < lists.size(); ++i) {
        Node* n = g.NewClass(info(lists[i]), true);
        for (auto& v : n->values) v = Value::Int32(static_cast<int32_t>(i));
        array->values[i] = Value::Object(n);
    }
    g.root = array;
    auto bytes = MustWrite(g);
    // elements: full (-2), full (-3), full again (-4), ClassWithId naming -2 (-5)
    EXPECT_TRUE(Contains(bytes, Bytes({0x04, 0xfe, 0xff, 0xff, 0xff})));
    EXPECT_TRUE(Contains(bytes, Bytes({0x04, 0xfd, 0xff, 0xff, 0xff})));
    EXPECT_TRUE(Contains(bytes, Bytes({0x04, 0xfc, 0xff, 0xff, 0xff})));
    // Read as little-endian integers: record 01, object id -5, the class taken from object -2,
    // then the single member's value, 3, which is the loop index of the fourth element.
    EXPECT_TRUE(Contains(bytes, Bytes({0x01, 0xfb, 0xff, 0xff, 0xff, 0xfe, 0xff, 0xff, 0xff, 3, 0, 0, 0})));
    std::string error;
    auto back = Read(bytes, &error);
    ASSERT_TRUE(back) << error;
    // The reader must find the right member list again through the back reference, so element 3
    // has one member although the two records before it have two.
    for (size_t i = 0; i < lists.size(); ++i)
        EXPECT_EQ(back->root->values[i].object()->cls->members.size(), lists[i].size()) << i;
}

// Nodes live in chunks: across a chunk's end and a move, every node stays where it was, and
// both graphs go on growing.
TEST(NrbfGraph, NodesStayPutAcrossChunksAndMoves) {
    Graph a;
    std::vector<Node*> made;
    for (int i = 0; i < 200; ++i) made.push_back(a.NewString("s" + std::to_string(i)));
    Graph b(std::move(a));
    EXPECT_EQ(b.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(made[static_cast<size_t>(i)]->text, "s" + std::to_string(i));
    Node* later = b.NewString("later");
    EXPECT_EQ(later->text, "later");
    // A moved-from graph must be empty and still usable: the next lines add a node to it.
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(a.NewString("again")->text, "again");
    EXPECT_EQ(a.size(), 1u);
    // The assignment replaces the single node held by a with the 200 moved earlier plus "later",
    // which makes 201. Pointers taken before either move must still be valid.
    a = std::move(b);
    EXPECT_EQ(a.size(), 201u);
    EXPECT_EQ(made[199]->text, "s199");
}

TEST(NrbfWriter, RejectsGraphsItCannotWrite) {
    std::string error;
    Graph empty;
    EXPECT_FALSE(Write(empty, &error));

    Graph g;
    // The member is declared Int32 but holds an Int64. The writer refuses rather than narrowing
    // the value, and its message gives the path as class and member.
    g.root = ObjectBuilder(g, "R", kGameLibrary).Add("n", MemberType::Primitive(PrimitiveType::Int32), Value::Int64(1)).Finish();
    EXPECT_FALSE(Write(g, &error));
    EXPECT_NE(error.find("R.n: expected Int32"), std::string::npos) << error;

    Graph kind;
    kind.root = ObjectBuilder(kind, "R", kGameLibrary).Add("s", MemberType::String(), Value::Object(MakeStringList(kind, {}))).Finish();
    EXPECT_FALSE(Write(kind, &error));
    EXPECT_NE(error.find("R.s: an object of class System.Collections.Generic.List"), std::string::npos) << error;

    // A struct that holds itself in place has no end.
    Graph loop;
    auto cls = std::make_shared<ClassInfo>();
    cls->name = "Loop";
    cls->members.push_back({"self", MemberType::SystemClass("Loop")});
    Node* s = loop.NewClass(cls, true);
    // Following this value in place would recurse without end, so the writer's depth limit of 64
    // has to stop it.
    s->values[0] = Value::Object(s);
    loop.root = ObjectBuilder(loop, "R", kGameLibrary).Add("s", MemberType::SystemClass("Loop"), Value::Object(s)).Finish();
    EXPECT_FALSE(Write(loop, &error));
    EXPECT_NE(error.find("nested more than 64 deep"), std::string::npos) << error;
}

}  // namespace
}  // namespace skarvel::nrbf
