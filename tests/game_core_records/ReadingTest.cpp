// Files of other writers and other versions: the reader takes what .NET takes and says
// clearly what it cannot take.
#include "engine/serialization/NrbfTypes.h"
#include "tests/game_core_records/RecordTesting.h"

namespace skarvel::testing {
namespace {

using namespace nrbf;

// Uses EXPECT, as a fatal ASSERT needs a function returning void. An unreadable fixture is
// therefore recorded as a failure, and the caller goes on with an empty graph.
Graph ReadGraph(const std::string& fixture) {
    std::string error;
    auto g = Read(FileBytes(FixturePath(fixture)), &error);
    EXPECT_TRUE(g) << error;
    return g ? std::move(*g) : Graph();
}

// Every class node whose class is named `name`.
std::vector<Node*> ObjectsOf(Graph& g, const std::string& name) {
    // Walks the graph with a stack of its own, not by recursion. Nodes can be shared or refer back
    // to each other, so one may be pushed several times; seen makes sure it is handled once and
    // that the walk ends.
    std::vector<Node*> out, stack{g.root};
    std::vector<const Node*> seen;
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (std::find(seen.begin(), seen.end(), n) != seen.end()) continue;
        seen.push_back(n);
        if (n->kind == NodeKind::Class && n->cls->name == name) out.push_back(n);
        for (Value& v : n->values)
            if (v.object()) stack.push_back(v.object());
    }
    return out;
}

// Gives the nodes a copy of their class changed by edit.
void EditClass(const std::vector<Node*>& nodes, const std::function<void(ClassInfo&)>& edit) {
    // A ClassInfo is shared between nodes, so it is copied and not changed in place: nodes outside
    // the list keep the old one. The listed nodes all get the same copy, made from the first, so
    // they must be of one class to begin with.
    if (nodes.empty()) return;
    auto cls = std::make_shared<ClassInfo>(*nodes[0]->cls);
    edit(*cls);
    for (Node* n : nodes) n->cls = cls;
}

// Sends the edited graph through real bytes, so the codec sees it just as it would see a file. A
// failure to write and a failure to read both come back as nullopt, and only the error text tells
// them apart.
std::optional<PlayerData> Reread(const Graph& g, std::string* error) {
    auto bytes = Write(g, error);
    if (!bytes) return std::nullopt;
    return PlayerDataCodec::FromNrbf(*bytes, error);
}

// Sets a member, changing its declared type too when given.
void Set(Node* n, const std::string& member, Value v, std::optional<MemberType> type = std::nullopt) {
    // Only this node gets the changed class, so other objects of the class keep their declared
    // type. The member must exist, as the index from Find is used unchecked.
    if (type) {
        auto cls = std::make_shared<ClassInfo>(*n->cls);
        cls->members[static_cast<size_t>(cls->Find(member))].type = *type;
        n->cls = cls;
    }
    *n->Find(member) = v;
}

// The member must exist, and its value must be an object for the result to be of use to callers.
Node* Held(Node* n, const std::string& name) { return n->Find(name)->object(); }

TEST(Reading, PlainScoreNamesAndAnyLibrary) {
    Graph g = ReadGraph("profile-rich.bin");
    EditClass(ObjectsOf(g, "PlayerData+Score"), [](ClassInfo& c) {
        c.library = "Skarvel, Version=0.7.0.0, Culture=neutral, PublicKeyToken=null";
        // For "<Rank>k__BackingField" the ">" is at index 5, so 4 characters from index 1 are
        // kept.
        for (Member& m : c.members) m.name = m.name.substr(1, m.name.find('>') - 1);  // "<Rank>k__BackingField" -> "Rank"
    });
    EditClass({g.root}, [](ClassInfo& c) { c.library = "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null"; });
    std::string error;
    auto p = Reread(g, &error);
    ASSERT_TRUE(p) << error;
    // The expected text is that of the unedited fixture, so neither the renamed members nor the
    // other libraries may change a single value.
    EXPECT_EQ(PlayerDataCodec::ToJson(*p), FileText(FixturePath("profile-rich.json")));
}

TEST(Reading, MissingMembersKeepDefaultsAndUnknownOnesAreSkipped) {
    Graph g = ReadGraph("profile-rich.bin");
    // drop "coins", rename "jams", add a member the class does not know
    int coins = g.root->cls->Find("coins");
    // A class's members and a node's values run in parallel by index, so each removal or addition
    // here needs its match in values below. The rename needs none, since the value stays where it
    // is.
    EditClass({g.root}, [&](ClassInfo& c) {
        c.members.erase(c.members.begin() + coins);
        c.members[static_cast<size_t>(c.Find("jams"))].name = "gems";
        c.members.push_back({"newInALaterVersion", MemberType::Primitive(PrimitiveType::Int32)});
    });
    // Uses the index found before the class was edited, as "coins" is no longer among its members.
    g.root->values.erase(g.root->values.begin() + coins);
    g.root->values.push_back(Value::Int32(99));
    std::string error;
    auto p = Reread(g, &error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(p->coins, 0);
    // The amount is still in the file, now under "gems", but members are matched by name, so jams
    // keeps its default.
    EXPECT_EQ(p->jams, 0);
    EXPECT_EQ(p->nick, "Zo\xc3\xab \xc3\xb1" "and\xc3\xba \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x8f\x81");
    // Members that come after the removed one must still get their own values, which a reader
    // going by position would shift by one.
    EXPECT_EQ(p->bestScores.size(), 7u);
}

TEST(Reading, ContainersAsNetRebuildsThem) {
    Graph g = ReadGraph("profile-rich.bin");
    // A dictionary with HashSize 0 is empty for .NET even with pairs in the stream.
    *Held(g.root, "bestDistances")->Find("HashSize") = Value::Int32(0);
    // Null containers read as empty ones, a null score as the open-level NONE.
    *g.root->Find("unlockedVehicles") = Value::Null();
    *g.root->Find("totalDistances") = Value::Null();
    // A dictionary's entries are objects in an array, each with a "key" and a "value" member.
    // values[0] is the entry for "forest01", the one checked below.
    Node* pairs = Held(Held(g.root, "bestScores"), "KeyValuePairs");
    *pairs->values[0].object()->Find("value") = Value::Null();
    // Integers of a narrower type widen; a dictionary's Version means nothing.
    Set(g.root, "playerId", Value::Int32(-7), MemberType::Primitive(PrimitiveType::Int32));
    *Held(g.root, "availableUpgradeLevels")->Find("Version") = Value::Int32(12345);
    std::string error;
    auto p = Reread(g, &error);
    ASSERT_TRUE(p) << error;
    EXPECT_TRUE(p->bestDistances.empty());
    EXPECT_TRUE(p->unlockedVehicles.empty());
    EXPECT_TRUE(p->totalDistances.empty());
    EXPECT_TRUE(p->bestScores.at("forest01").SameAs(PlayerData::Score::NONE));
    EXPECT_EQ(p->playerId, -7);
    EXPECT_EQ(p->availableUpgradeLevels.size(), 5u);

    // A list is its first _size items.
    Graph list = ReadGraph("profile-rich.bin");
    *Held(list.root, "unlockedVehicles")->Find("_size") = Value::Int32(2);
    // The fixture's array has room for 8 items and 5 vehicles in use. With _size 2 the three names
    // after "quad" are still in the stream but must not be read.
    p = Reread(list, &error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(p->unlockedVehicles, (std::vector<std::string>{"jeep", "quad"}));
}

TEST(Reading, RejectsWhatNoProfileHolds) {
    // The message is only a part of the expected error, so the wording around it may change.
    struct Case {
        const char* what;
        std::function<void(Graph&)> edit;
        const char* message;
    };
    // Each edit breaks one thing in an otherwise valid profile. In the case of the large number,
    // int64_t{1} makes the shift a 64-bit one: 2^40 is far above the Int32 maximum of 2147483647,
    // yet the stream itself is well formed.
    const Case cases[] = {
        {"a string where a number goes", [](Graph& g) { Set(g.root, "coins", Value::Object(g.String("5")), MemberType::String()); },
         "PlayerData.coins is a String, expected an Int32"},
        {"a number too large", [](Graph& g) { Set(g.root, "coins", Value::Int64(int64_t{1} << 40), MemberType::Primitive(PrimitiveType::Int64)); },
         "out of the Int32 range"},
        {"a list where a dictionary goes",
         [](Graph& g) { *g.root->Find("bestScores") = *g.root->Find("unlockedVehicles"); }, "expected a Dictionary"},
        {"a score of another class",
         [](Graph& g) {
             // The object put in place of the score is a valid list from the same graph, so the
             // stream can still be written and the refusal has to come from checking the class.
             Node* pairs = Held(Held(g.root, "bestScores"), "KeyValuePairs");
             *pairs->values[0].object()->Find("value") = *g.root->Find("unlockedVehicles");
         },
         "PlayerData.bestScores[\"forest01\"] is an object of class System.Collections.Generic.List"},
        {"a key twice",
         [](Graph& g) {
             // Copies the first entry's key over the second's, leaving two entries for "forest01".
             Node* pairs = Held(Held(g.root, "bestDistances"), "KeyValuePairs");
             *pairs->values[1].object()->Find("key") = *pairs->values[0].object()->Find("key");
         },
         "has the key \"forest01\" twice"},
        {"a null key",
         [](Graph& g) {
             Node* pairs = Held(Held(g.root, "totalDistances"), "KeyValuePairs");
             *pairs->values[0].object()->Find("key") = Value::Null();
         },
         "has the key null"},
        {"a table without pairs",
         [](Graph& g) { *Held(g.root, "totalDistances")->Find("KeyValuePairs") = Value::Null(); },
         "has a table but its KeyValuePairs is null"},
        {"a list longer than its items", [](Graph& g) { *Held(g.root, "unlockedVehicles")->Find("_size") = Value::Int32(9); },
         "has _size 9 for 8 items"},
        {"upgrade levels of Int64",
         [](Graph& g) {
             Node* pairs = Held(Held(g.root, "equippedUpgradeLevels"), "KeyValuePairs");
             // The declared type changes together with the value, so that the node still agrees
             // with its class when written.
             Set(pairs->values[0].object(), "value", Value::Int64(3), MemberType::Primitive(PrimitiveType::Int64));
         },
         "[\"jeep\"] is Int64 3, expected an array of Int32"},
        {"another root", [](Graph& g) { g.root = Held(g.root, "unlockedVehicles"); }, "not an object of class PlayerData"},
    };
    for (const auto& c : cases) {
        // Read anew for each case, so that one edit cannot cause the error expected from another.
        Graph g = ReadGraph("profile-rich.bin");
        c.edit(g);
        std::string error;
        EXPECT_FALSE(Reread(g, &error)) << c.what;
        // Checking the text matters because Reread also fails when the graph cannot be written: an
        // empty result alone would not show that the reader refused it for the intended reason.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

TEST(Reading, OtherRecordsFromTheirFixtures) {
    std::string error;
    auto m = GhostMetadataCodec::FromNrbf(FileBytes(FixturePath("metadata-own-nulls.bin")), &error);
    ASSERT_TRUE(m) << error;
    // Null members come back as optionals without a value, not as an empty list or an empty
    // string.
    EXPECT_FALSE(m->avatarBackgroundColorStore);
    EXPECT_FALSE(m->url);
    EXPECT_TRUE(m->personalBest);
    auto c = RemoteConfigurationCodec::FromNrbf(FileBytes(FixturePath("config-rich.bin")), &error);
    ASSERT_TRUE(c) << error;
    EXPECT_EQ(c->GetLevelCoins("ice01"), std::numeric_limits<int32_t>::max());
    // The default rate is 750, so 500 can only have come from the file.
    EXPECT_EQ(c->coinsPerGem, 500);
    // A well-formed file of another record kind must be refused by its root class, not read as a
    // configuration full of defaults.
    EXPECT_FALSE(RemoteConfigurationCodec::FromNrbf(FileBytes(FixturePath("metadata-server.bin")), &error));
    EXPECT_NE(error.find("not an object of class RemoteConfiguration"), std::string::npos) << error;
}

}  // namespace
}  // namespace skarvel::testing
