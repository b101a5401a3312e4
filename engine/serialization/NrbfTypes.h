#pragma once
// The .NET types the game's files hold (GUID, List<string>, Dictionary<string, V>) and two
// helpers that record codecs use to build and to read class objects of the graph.
#include "engine/serialization/Guid.h"
#include "engine/serialization/Nrbf.h"

#include <functional>
#include <initializer_list>

namespace skarvel::nrbf {

// The library the game's own classes live in, as our files name it.
inline constexpr std::string_view kGameLibrary = "Skarvel, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";
// The system library, as generic type names spell it out.
inline constexpr std::string_view kSystemLibrary = "mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";

inline constexpr std::string_view kGuidClass = "System.Guid";

// "System.Int32, mscorlib, ...": a type argument of a generic system type.
std::string SystemTypeArgument(std::string_view typeName);
// "PlayerData+Score, Skarvel, ...": a game class as a type argument.
std::string GameTypeArgument(std::string_view className);

std::string StringListClass();
std::string StringComparerClass();
std::string StringDictionaryClass(std::string_view valueArgument);
std::string StringPairClass(std::string_view valueArgument);

// The value side of a Dictionary<string, V>: its type argument and how a pair's value member
// is typed in the stream.
struct DictionaryValue {
    std::string argument;
    MemberType member;

    static DictionaryValue Int32();
    static DictionaryValue Int64();
    static DictionaryValue Int32Array();
    static DictionaryValue GameClass(std::string_view className);
};

// ---- Building (writing)

// The table size .NET's Dictionary has after `count` additions to a new one.
int32_t DictionaryHashSize(size_t count);

Value MakeGuid(Graph& graph, const Guid& guid);
// A List<string> as it is after adding the items to a new list: capacity 0, 4, 8, 16, ...
Node* MakeStringList(Graph& graph, const std::vector<std::string>& items);
// The same with null items kept as nulls.
Node* MakeStringListWithNulls(Graph& graph, const std::vector<std::optional<std::string>>& items);
// A primitive array, such as an int[] or a float[].
Node* MakeInt32Array(Graph& graph, const std::vector<int32_t>& values);
Node* MakeSingleArray(Graph& graph, const std::vector<float>& values);

// A Dictionary<string, V> as it is after adding the pairs in order to a new dictionary. With
// no pairs it is a dictionary never used, written without its pair array.
class DictionaryBuilder {
public:
    DictionaryBuilder(Graph& graph, DictionaryValue value);
    void Add(std::string_view key, Value value);
    Node* Finish();

private:
    Graph& graph_;
    DictionaryValue value_;
    std::vector<std::pair<Node*, Value>> pairs_;
};

// Members are added in declaration order.
class ObjectBuilder {
public:
    ObjectBuilder(Graph& graph, std::string className, std::string_view library);
    ObjectBuilder& Add(std::string name, MemberType type, Value value);
    ObjectBuilder& Bool(std::string name, bool v);
    ObjectBuilder& Int32(std::string name, int32_t v);
    ObjectBuilder& Int64(std::string name, int64_t v);
    ObjectBuilder& Single(std::string name, float v);
    // Equal strings are one object of the graph, as the game's files have them.
    ObjectBuilder& String(std::string name, const std::optional<std::string>& v);
    ObjectBuilder& Guid(std::string name, const skarvel::Guid& v);
    Node* Finish(bool valueType = false);

private:
    Graph& graph_;
    std::shared_ptr<ClassInfo> cls_;
    std::vector<Value> values_;
};

// ---- Reading

// The root of a graph when it is an object of the named class (whatever library the file
// names), else nullptr with an error.
const Node* RootObject(const Graph& graph, std::string_view className, std::string& error);

// Reads the members of one class object. A member the object lacks leaves the target as it
// is, and members the object has beyond those asked for are ignored: .NET does the same.
// A member of the wrong kind is an error; after the first error every read does nothing,
// so a codec reads everything and checks ok() once.
class ObjectReader {
public:
    ObjectReader(const Node* node, std::string what);

    // Also look members up by the names the C# compiler gives auto-property backing fields
    // ("<Name>k__BackingField"), first.
    void AcceptBackingFields() { backingFields_ = true; }

    void Bool(std::string_view name, bool& out);
    void Int32(std::string_view name, int32_t& out);
    void Int64(std::string_view name, int64_t& out);
    void Single(std::string_view name, float& out);
    void String(std::string_view name, std::optional<std::string>& out);
    void Guid(std::string_view name, skarvel::Guid& out);
    // Null reads as nullopt; an array of any other element type is an error.
    void SingleArray(std::string_view name, std::optional<std::vector<float>>& out);
    // A List<string>: the first _size items. Null lists and null items read as absent.
    void StringList(std::string_view name, std::vector<std::string>& out);
    // The same as the file has it: a null list reads as nullopt, null items as nullopt.
    void StringList(std::string_view name, std::optional<std::vector<std::optional<std::string>>>& out);
    // The pairs of a Dictionary<string, V> in stream order, each key once (a key twice or a
    // null key is an error, as for .NET); onPair reads one value and returns false (after
    // Fail) when it cannot. A null dictionary has no pairs.
    void Dictionary(std::string_view name,
                    const std::function<bool(const std::string& key, const Value& value, ObjectReader& self)>& onPair);

    // Converters for dictionary values and other nested reads; they report through Fail.
    bool ToInt32(const Value& v, const std::string& where, int32_t& out);
    bool ToInt64(const Value& v, const std::string& where, int64_t& out);
    bool ToInt32Array(const Value& v, const std::string& where, std::vector<int32_t>& out);
    // The class object a value holds, when it is of the named class; nullptr for null.
    const Node* ToObject(const Value& v, const std::string& where, std::string_view className, bool& ok);

    void Fail(const std::string& message);
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // The member's value, or nullptr when the object lacks it.
    const Value* Find(std::string_view name);

private:
    std::string Where(std::string_view name) const;

    const Node* node_;
    std::string what_;
    bool backingFields_ = false;
    std::string error_;
};

// Primitive elements of an array node, whichever array record carried them.
bool IsPrimitiveArray(const Node* node, PrimitiveType type);

}  // namespace skarvel::nrbf
