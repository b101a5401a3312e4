/*
 * Implements the in-memory side of the stream: tagged values, class descriptions, nodes and the
 * graph that owns them. A Value holds either raw bits with a primitive type or a plain pointer to
 * a Node, so it owns nothing and cycles are possible. Primitives enter through FromBits and leave
 * through the typed reads, which give nullopt for a type they do not take. Nodes come from Graph's
 * New methods, which draw their storage from Add.
 */
#include "engine/serialization/Nrbf.h"

#include <algorithm>
#include <bit>
#include <utility>
#include <cmath>
#include <limits>

namespace skarvel::nrbf {

// A size of 0 doubles as the mark for an unsupported type: the reader rejects such a type before
// it reads by the size or divides by it.
size_t PrimitiveSize(PrimitiveType t) {
    switch (t) {
    case PrimitiveType::Boolean:
    case PrimitiveType::Byte:
    case PrimitiveType::SByte: return 1;
    case PrimitiveType::Int16:
    case PrimitiveType::UInt16: return 2;
    case PrimitiveType::Int32:
    case PrimitiveType::UInt32:
    case PrimitiveType::Single: return 4;
    case PrimitiveType::Int64:
    case PrimitiveType::UInt64:
    case PrimitiveType::Double:
    case PrimitiveType::TimeSpan:
    case PrimitiveType::DateTime: return 8;
    default: return 0;
    }
}

const char* PrimitiveTypeName(PrimitiveType t) {
    switch (t) {
    case PrimitiveType::Boolean: return "Boolean";
    case PrimitiveType::Byte: return "Byte";
    case PrimitiveType::Char: return "Char";
    case PrimitiveType::Decimal: return "Decimal";
    case PrimitiveType::Double: return "Double";
    case PrimitiveType::Int16: return "Int16";
    case PrimitiveType::Int32: return "Int32";
    case PrimitiveType::Int64: return "Int64";
    case PrimitiveType::SByte: return "SByte";
    case PrimitiveType::Single: return "Single";
    case PrimitiveType::TimeSpan: return "TimeSpan";
    case PrimitiveType::DateTime: return "DateTime";
    case PrimitiveType::UInt16: return "UInt16";
    case PrimitiveType::UInt32: return "UInt32";
    case PrimitiveType::UInt64: return "UInt64";
    default: return "unknown primitive";
    }
}

// ---- Value

Value Value::Object(Node* node) {
    // Keeps the rule that a Value of kind Object has a node, which Describe relies on when it
    // dereferences node_.
    if (!node) return Value();
    Value v;
    v.kind_ = Kind::Object;
    v.node_ = node;
    return v;
}

Value Value::FromBits(PrimitiveType type, uint64_t bits) {
    Value v;
    v.kind_ = Kind::Primitive;
    v.type_ = type;
    size_t size = PrimitiveSize(type);
    // Bits above the type's width are cleared: an Int16 given 0x12345 keeps 0x2345. Eight-byte
    // types bypass the mask because shifting a 64-bit value by 64 is undefined. A type of size 0
    // ends up with bits 0.
    v.bits_ = size >= 8 ? bits : (bits & ((uint64_t{1} << (size * 8)) - 1));
    return v;
}

Value Value::Boolean(bool b) { return FromBits(PrimitiveType::Boolean, b ? 1 : 0); }
Value Value::Byte(uint8_t b) { return FromBits(PrimitiveType::Byte, b); }
Value Value::Int16(int16_t i) { return FromBits(PrimitiveType::Int16, static_cast<uint16_t>(i)); }
Value Value::Int32(int32_t i) { return FromBits(PrimitiveType::Int32, static_cast<uint32_t>(i)); }
Value Value::Int64(int64_t i) { return FromBits(PrimitiveType::Int64, static_cast<uint64_t>(i)); }
Value Value::Single(float f) { return FromBits(PrimitiveType::Single, std::bit_cast<uint32_t>(f)); }
Value Value::Double(double d) { return FromBits(PrimitiveType::Double, std::bit_cast<uint64_t>(d)); }

std::optional<int64_t> Value::integer() const {
    if (kind_ != Kind::Primitive) return std::nullopt;
    switch (type_) {
    case PrimitiveType::Byte:
    case PrimitiveType::UInt16:
    case PrimitiveType::UInt32: return static_cast<int64_t>(bits_);
    // bits_ is zero-extended, so the signed types are narrowed to their own width first to get the
    // sign back: an SByte stored as 0xFF becomes -1, where a direct cast to int64_t would give
    // 255.
    case PrimitiveType::SByte: return static_cast<int8_t>(bits_);
    case PrimitiveType::Int16: return static_cast<int16_t>(bits_);
    case PrimitiveType::Int32: return static_cast<int32_t>(bits_);
    case PrimitiveType::Int64:
    case PrimitiveType::TimeSpan: return static_cast<int64_t>(bits_);
    case PrimitiveType::UInt64:
    case PrimitiveType::DateTime:
        // With the top bit set the value would turn negative as an int64_t, so it is refused;
        // Describe then prints the type name alone.
        if (bits_ > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return static_cast<int64_t>(bits_);
    default: return std::nullopt;
    }
}

std::optional<bool> Value::boolean() const {
    if (kind_ != Kind::Primitive || type_ != PrimitiveType::Boolean) return std::nullopt;
    return bits_ != 0;  // .NET reads any non-zero byte as true
}

std::optional<float> Value::single() const {
    if (kind_ != Kind::Primitive || type_ != PrimitiveType::Single) return std::nullopt;
    return std::bit_cast<float>(static_cast<uint32_t>(bits_));
}

std::optional<double> Value::real() const {
    if (kind_ != Kind::Primitive) return std::nullopt;
    if (type_ == PrimitiveType::Double) return std::bit_cast<double>(bits_);
    // A Single is accepted here too, since widening to double loses nothing.
    if (type_ == PrimitiveType::Single) return *single();
    return std::nullopt;
}

std::string Value::Describe() const {
    switch (kind_) {
    case Kind::Null: return "null";
    // Node::Describe does not visit the node's values, so a cyclic graph cannot make this recurse.
    case Kind::Object: return node_->Describe();
    case Kind::Primitive: break;
    }
    std::string s = PrimitiveTypeName(type_);
    if (auto i = integer()) return s + " " + std::to_string(*i);
    if (auto b = boolean()) return s + (*b ? " true" : " false");
    if (auto r = real()) return s + " " + std::to_string(*r);
    return s;
}

// ---- ClassInfo and Node

int ClassInfo::Find(std::string_view member) const {
    // The comparison is case-sensitive, and with duplicate names the first one wins.
    for (size_t i = 0; i < members.size(); ++i)
        if (members[i].name == member) return static_cast<int>(i);
    return -1;
}

const Value* Node::Find(std::string_view member) const {
    if (kind != NodeKind::Class || !cls) return nullptr;
    int i = cls->Find(member);
    // values is a public field that can be resized separately from the class, so the index is
    // checked against it too. The returned pointer holds until values reallocates.
    if (i < 0 || static_cast<size_t>(i) >= values.size()) return nullptr;
    return &values[static_cast<size_t>(i)];
}

Value* Node::Find(std::string_view member) {
    // The cast to const selects the other overload; without it this would call itself forever.
    // Dropping const again is valid because this node is not const.
    return const_cast<Value*>(static_cast<const Node*>(this)->Find(member));
}

std::string Node::Describe() const {
    switch (kind) {
    case NodeKind::String: return "a String";
    case NodeKind::Class: return "an object of class " + (cls ? cls->name : std::string("?"));
    case NodeKind::PrimitiveArray: return std::string("an array of ") + PrimitiveTypeName(element.primitive);
    case NodeKind::StringArray: return "an array of String";
    case NodeKind::ObjectArray:
        return "an array of " + (element.typeName.empty() ? std::string("objects") : element.typeName);
    }
    return "an object";
}

// ---- Graph

Graph& Graph::operator=(Graph&& other) noexcept {
    if (this == &other) return *this;
    root = std::exchange(other.root, nullptr);
    trailingBytes = std::exchange(other.trailingBytes, 0);
    // Moving the vector hands over the chunk pointers and leaves the nodes where they are. The
    // clears and zeros turn other into an empty graph that can be filled again, as the standard
    // leaves a moved-from container's contents open.
    chunks_ = std::move(other.chunks_);
    other.chunks_.clear();
    count_ = std::exchange(other.count_, 0);
    chunkLeft_ = std::exchange(other.chunkLeft_, 0);
    chunkSize_ = std::exchange(other.chunkSize_, 0);
    strings_ = std::move(other.strings_);
    other.strings_.clear();
    shared_ = std::move(other.shared_);
    other.shared_.clear();
    return *this;
}

Node* Graph::Add(NodeKind kind) {
    if (chunkLeft_ == 0) {
        size_t size = std::min<size_t>(size_t{32} << chunks_.size(), 4096);
        chunks_.push_back(std::make_unique<Node[]>(size));
        chunkLeft_ = size;
        chunkSize_ = size;
    }
    // Slots are handed out front to back: with a chunk of 32 and 20 left, this takes index 12.
    Node* n = &chunks_.back()[chunkSize_ - chunkLeft_];
    --chunkLeft_;
    ++count_;
    n->kind = kind;
    return n;
}

Node* Graph::NewString(std::string text) {
    Node* n = Add(NodeKind::String);
    n->text = std::move(text);
    return n;
}

Node* Graph::String(std::string_view text) {
    // strings_ knows only the strings made by this method. Text added through NewString, as the
    // reader does, is not found here, and the first call for it makes a separate node.
    auto it = strings_.find(std::string(text));
    if (it != strings_.end()) return it->second;
    Node* n = NewString(std::string(text));
    strings_.emplace(n->text, n);
    return n;
}

Node* Graph::NewClass(std::shared_ptr<const ClassInfo> cls, bool valueType) {
    Node* n = Add(NodeKind::Class);
    // Sized before cls is moved from on the next line, since the move leaves it null.
    n->values.resize(cls ? cls->members.size() : 0);
    n->cls = std::move(cls);
    n->valueType = valueType;
    return n;
}

Node* Graph::NewPrimitiveArray(PrimitiveType type, size_t length) {
    Node* n = Add(NodeKind::PrimitiveArray);
    n->element = MemberType::Primitive(type);
    // Elements start as typed zeros, unlike the other arrays, whose slots start null.
    n->values.assign(length, Value::FromBits(type, 0));
    return n;
}

Node* Graph::NewStringArray(size_t length) {
    Node* n = Add(NodeKind::StringArray);
    n->element = MemberType::String();
    n->values.resize(length);
    return n;
}

Node* Graph::NewObjectArray(MemberType element, size_t length) {
    Node* n = Add(NodeKind::ObjectArray);
    n->element = std::move(element);
    n->values.resize(length);
    return n;
}

Node* Graph::Shared(std::string_view key) const {
    auto it = shared_.find(std::string(key));
    return it == shared_.end() ? nullptr : it->second;
}

// Setting a key again replaces the earlier entry; the earlier node itself is untouched.
void Graph::SetShared(std::string key, Node* node) { shared_[std::move(key)] = node; }

}  // namespace skarvel::nrbf
