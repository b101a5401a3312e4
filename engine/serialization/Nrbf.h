#pragma once
// MS-NRBF, .NET's binary serialization stream, as a small object graph.
//
// Reading turns a stream into a Graph: class instances with their member names, types and
// values, strings, and arrays, with every member reference resolved to the node it names.
// Writing turns a Graph back into the bytes .NET's BinaryFormatter writes for the same
// objects: record placement, object ids, ClassWithId for repeated classes, shared objects
// written once. Identity matters: a node reached twice is one object in the stream.
//
// Neither direction throws; failures come back as a message.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace skarvel::nrbf {

enum class RecordType : uint8_t {
    SerializationHeader = 0,
    ClassWithId = 1,
    SystemClassWithMembers = 2,
    ClassWithMembers = 3,
    SystemClassWithMembersAndTypes = 4,
    ClassWithMembersAndTypes = 5,
    BinaryObjectString = 6,
    BinaryArray = 7,
    MemberPrimitiveTyped = 8,
    MemberReference = 9,
    ObjectNull = 10,
    MessageEnd = 11,
    BinaryLibrary = 12,
    ObjectNullMultiple256 = 13,
    ObjectNullMultiple = 14,
    ArraySinglePrimitive = 15,
    ArraySingleObject = 16,
    ArraySingleString = 17,
};

enum class BinaryType : uint8_t {
    Primitive = 0,
    String = 1,
    Object = 2,
    SystemClass = 3,
    Class = 4,
    ObjectArray = 5,
    StringArray = 6,
    PrimitiveArray = 7,
};

enum class PrimitiveType : uint8_t {
    None = 0,
    Boolean = 1,
    Byte = 2,
    Char = 3,
    Decimal = 5,
    Double = 6,
    Int16 = 7,
    Int32 = 8,
    Int64 = 9,
    SByte = 10,
    Single = 11,
    TimeSpan = 12,
    DateTime = 13,
    UInt16 = 14,
    UInt32 = 15,
    UInt64 = 16,
};

// Bytes a primitive takes in the stream; 0 for the types this codec does not handle
// (Char and Decimal are variable-length and never occur in the game's files).
size_t PrimitiveSize(PrimitiveType t);
const char* PrimitiveTypeName(PrimitiveType t);

struct Node;

// One member value or array element: null, a primitive, or an object (a node of the graph).
class Value {
public:
    enum class Kind : uint8_t { Null, Primitive, Object };

    Value() = default;
    static Value Null() { return Value(); }
    static Value Object(Node* node);
    static Value Boolean(bool v);
    static Value Byte(uint8_t v);
    static Value Int16(int16_t v);
    static Value Int32(int32_t v);
    static Value Int64(int64_t v);
    static Value Single(float v);
    static Value Double(double v);
    // Any fixed-size primitive from its raw little-endian bit pattern.
    static Value FromBits(PrimitiveType type, uint64_t bits);

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::Null; }
    bool isPrimitive() const { return kind_ == Kind::Primitive; }
    PrimitiveType primitiveType() const { return type_; }
    Node* object() const { return kind_ == Kind::Object ? node_ : nullptr; }
    uint64_t bits() const { return bits_; }

    // Typed reads. integer() takes every integer type (and TimeSpan and DateTime ticks) whose
    // value fits an int64; the others take exactly their own type.
    std::optional<int64_t> integer() const;
    std::optional<bool> boolean() const;
    std::optional<float> single() const;
    std::optional<double> real() const;

    // "Int32 5", "null", "an object": for error messages.
    std::string Describe() const;

private:
    Kind kind_ = Kind::Null;
    PrimitiveType type_ = PrimitiveType::None;
    uint64_t bits_ = 0;
    Node* node_ = nullptr;
};

// A member's declared type as the stream's class record carries it. typeName is the class
// name for SystemClass and Class members; library names the library of a Class member
// (empty when a file named a library id it never defined).
struct MemberType {
    BinaryType type = BinaryType::Object;
    PrimitiveType primitive = PrimitiveType::None;  // Primitive and PrimitiveArray
    std::string typeName;
    std::string library;

    bool operator==(const MemberType&) const = default;
    static MemberType Primitive(PrimitiveType p) { return {BinaryType::Primitive, p, {}, {}}; }
    static MemberType String() { return {BinaryType::String, PrimitiveType::None, {}, {}}; }
    static MemberType StringArray() { return {BinaryType::StringArray, PrimitiveType::None, {}, {}}; }
    static MemberType PrimitiveArray(PrimitiveType p) { return {BinaryType::PrimitiveArray, p, {}, {}}; }
    static MemberType SystemClass(std::string name) { return {BinaryType::SystemClass, PrimitiveType::None, std::move(name), {}}; }
    static MemberType Class(std::string name, std::string library) {
        return {BinaryType::Class, PrimitiveType::None, std::move(name), std::move(library)};
    }
};

struct Member {
    std::string name;
    MemberType type;
    bool operator==(const Member&) const = default;
};

// A class and its member list. library is empty for system classes (mscorlib).
struct ClassInfo {
    std::string name;
    std::string library;
    std::vector<Member> members;

    bool isSystem() const { return library.empty(); }
    // Index of the member with this name, or -1.
    int Find(std::string_view member) const;
};

enum class NodeKind : uint8_t { String, Class, PrimitiveArray, StringArray, ObjectArray };

// One object of the graph. Which fields mean something depends on kind.
struct Node {
    NodeKind kind = NodeKind::String;
    int32_t id = 0;            // the id the stream gave it; ignored when writing
    bool valueType = false;    // Class: a struct, written in place where it is held
    std::string text;                        // String
    std::shared_ptr<const ClassInfo> cls;    // Class
    MemberType element;                      // arrays: the element type
    std::vector<Value> values;               // Class: one per member; arrays: the elements

    // The value of the named member of a class node, or nullptr.
    const Value* Find(std::string_view member) const;
    Value* Find(std::string_view member);
    // "String", "class PlayerData", "Int32[]", ...: for error messages.
    std::string Describe() const;
};

// Owns the nodes; pointers to them stay valid for the graph's life, also across moves.
class Graph {
public:
    Graph() = default;
    Graph(Graph&& other) noexcept { *this = std::move(other); }
    Graph& operator=(Graph&& other) noexcept;
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    Node* root = nullptr;
    size_t trailingBytes = 0;  // bytes after MessageEnd in the stream read (.NET ignores them)

    // A new string object, distinct from every other.
    Node* NewString(std::string text);
    // The one string object of this graph with this text, made on first use. Writers use it
    // so that equal strings are written once and referenced afterwards.
    Node* String(std::string_view text);
    // Members start null; set each one before writing.
    Node* NewClass(std::shared_ptr<const ClassInfo> cls, bool valueType = false);
    Node* NewPrimitiveArray(PrimitiveType type, size_t length);
    Node* NewStringArray(size_t length);
    Node* NewObjectArray(MemberType element, size_t length);

    // Objects one graph shares under a name (the dictionaries' comparer, an empty array).
    Node* Shared(std::string_view key) const;
    void SetShared(std::string key, Node* node);

    size_t size() const { return count_; }

private:
    Node* Add(NodeKind kind);
    // Nodes in chunks that double in size: few allocations, and nodes never move.
    std::vector<std::unique_ptr<Node[]>> chunks_;
    size_t count_ = 0;
    size_t chunkLeft_ = 0;
    size_t chunkSize_ = 0;
    std::unordered_map<std::string, Node*> strings_;
    std::unordered_map<std::string, Node*> shared_;
};

// What one read may build. A stream's counts and lengths are the writer's claims: a run of
// nulls or an array length of a few bytes can claim billions of slots, and tiny records each
// cost far more in memory than in the file. So the reader charges every node, slot, string
// byte and class description it makes against a budget that grows with the input, and stops
// before allocating what would go over it.
struct ReadLimits {
    size_t maxDepth = 64;                  // structs nested in place
    size_t maxNodes = size_t{1} << 16;     // objects: strings, class instances, arrays
    size_t memoryBase = size_t{256} << 10; // bytes any stream may use, however short
    size_t memoryPerInputByte = 48;        // and this much more per byte of input

    size_t MemoryBudget(size_t inputBytes) const;
};

// What a read charged, also when it failed: the figures at the moment it stopped.
struct ReadStats {
    size_t nodes = 0;
    size_t memory = 0;  // bytes, by the reader's own accounting
};

// Reads one stream. The root is the object the header names.
std::optional<Graph> Read(std::span<const uint8_t> bytes, std::string* error = nullptr,
                          const ReadLimits& limits = {}, ReadStats* stats = nullptr);

// A stream string's bytes as valid UTF-8, each byte that is not part of a well-formed
// sequence replaced by U+FFFD, as .NET decodes them.
std::string DecodeUtf8(const uint8_t* bytes, size_t n);

// Writes root and everything it reaches, as BinaryFormatter lays it out.
std::optional<std::vector<uint8_t>> Write(const Graph& graph, std::string* error = nullptr);

}  // namespace skarvel::nrbf
