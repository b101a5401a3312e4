// Writes a Graph the way BinaryFormatter does, so that our files are the files .NET writes:
//  - one counter numbers everything in the order it is met: objects get the counter, structs
//    held in place get it negated, a library gets it when first needed. Meeting an object
//    already numbered still advances the counter, unless it is the object met just before
//    (BinaryFormatter caches its last lookup); that is where the gaps in the ids come from.
//  - objects held by reference are queued and written after the current one, first in first
//    out; strings are written in place where first met and referenced afterwards.
//  - the first record of a class name carries the member list; a later object of that name
//    with the same member list is a ClassWithId naming it. A different member list under
//    the same name gets a full record again, and the first one stays the one to name.
//  - runs of null array elements are one record.
#include "engine/serialization/Nrbf.h"

#include <deque>
#include <limits>
#include <new>

namespace skarvel::nrbf {

namespace {

struct Failure {
    std::string message;
};

// Where a value goes, for an error message: made into text only when writing fails.
struct Where {
    const std::string* cls = nullptr;
    const std::string* member = nullptr;
    const char* text = nullptr;

    static Where Member(const std::string& c, const std::string& m) { return {&c, &m, nullptr}; }
    static Where Text(const char* t) { return {nullptr, nullptr, t}; }
    std::string str() const { return text ? std::string(text) : *cls + "." + *member; }
};

class Writer {
public:
    explicit Writer(const Graph& graph) : graph_(graph) {}

    std::vector<uint8_t> Run() {
        if (!graph_.root) Fail("the graph has no root");
        out_.reserve(4096 + graph_.size() * 48);
        ids_.reserve(graph_.size());
        auto [rootId, isNew] = Lookup(graph_.root);
        (void)isNew;
        Byte(static_cast<uint8_t>(RecordType::SerializationHeader));
        Int32(rootId);
        Int32(-1);
        Int32(1);
        Int32(0);
        queue_.push_back(graph_.root);
        while (!queue_.empty()) {
            const Node* node = queue_.front();
            queue_.pop_front();
            WriteObject(node, ids_.at(node));
        }
        Byte(static_cast<uint8_t>(RecordType::MessageEnd));
        return std::move(out_);
    }

private:
    [[noreturn]] void Fail(const std::string& message) { throw Failure{message}; }

    int32_t Next() {
        if (next_ == std::numeric_limits<int32_t>::max()) Fail("too many objects for one stream");
        return next_++;
    }

    // The id of an object held by reference, and whether this is its first meeting.
    std::pair<int32_t, bool> Lookup(const Node* node) {
        if (node == previous_) return {ids_.at(node), false};
        int32_t counter = Next();
        auto [it, inserted] = ids_.try_emplace(node, counter);
        previous_ = node;
        return {it->second, inserted};
    }

    int32_t LibraryId(const std::string& name) {
        if (name.empty()) Fail("a class of the game names no library");
        auto it = libraries_.find(name);
        if (it != libraries_.end()) return it->second;
        int32_t id = Next();
        previous_ = &libraries_;  // the lookup was of a name, not of any node
        libraries_.emplace(name, id);
        Byte(static_cast<uint8_t>(RecordType::BinaryLibrary));
        Int32(id);
        String(name);
        return id;
    }

    void Byte(uint8_t b) { out_.push_back(b); }
    void Raw(uint64_t v, size_t n) {
        for (size_t i = 0; i < n; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void Int32(int32_t v) { Raw(static_cast<uint32_t>(v), 4); }
    void String(const std::string& s) {
        if (s.size() > 0x7FFFFFFF) Fail("a string longer than 2 GiB");
        uint32_t n = static_cast<uint32_t>(s.size());
        while (n >= 0x80) {
            Byte(static_cast<uint8_t>(n | 0x80));
            n >>= 7;
        }
        Byte(static_cast<uint8_t>(n));
        out_.insert(out_.end(), s.begin(), s.end());
    }
    void Length(size_t n) {
        if (n > 0x7FFFFFFF) Fail("an array longer than the stream can hold");
        Int32(static_cast<int32_t>(n));
    }

    void Primitive(const Value& v, PrimitiveType type, Where where) {
        if (!v.isPrimitive() || v.primitiveType() != type)
            Fail(where.str() + ": expected " + PrimitiveTypeName(type) + ", found " + v.Describe());
        Raw(v.bits(), PrimitiveSize(type));
    }

    void TypeInfo(const MemberType& t) {
        switch (t.type) {
        case BinaryType::Primitive:
        case BinaryType::PrimitiveArray:
            if (PrimitiveSize(t.primitive) == 0) Fail("unsupported primitive type in a member type");
            Byte(static_cast<uint8_t>(t.primitive));
            break;
        case BinaryType::SystemClass: String(t.typeName); break;
        case BinaryType::Class:
            String(t.typeName);
            Int32(libraries_.at(t.library));
            break;
        default: break;
        }
    }

    void WriteObject(const Node* node, int32_t id) {
        switch (node->kind) {
        case NodeKind::String:
            Byte(static_cast<uint8_t>(RecordType::BinaryObjectString));
            Int32(id);
            String(node->text);
            break;
        case NodeKind::Class: WriteClass(node, id, 0); break;
        case NodeKind::PrimitiveArray:
            Byte(static_cast<uint8_t>(RecordType::ArraySinglePrimitive));
            Int32(id);
            Length(node->values.size());
            if (PrimitiveSize(node->element.primitive) == 0) Fail("an array of an unsupported primitive type");
            Byte(static_cast<uint8_t>(node->element.primitive));
            for (const Value& v : node->values) Primitive(v, node->element.primitive, Where::Text("an array element"));
            break;
        case NodeKind::StringArray:
            Byte(static_cast<uint8_t>(RecordType::ArraySingleString));
            Int32(id);
            Length(node->values.size());
            WriteElements(node, 0);
            break;
        case NodeKind::ObjectArray:
            if (node->element.type == BinaryType::Class) LibraryId(node->element.library);
            Byte(static_cast<uint8_t>(RecordType::BinaryArray));
            Int32(id);
            Byte(0);  // single-dimension
            Int32(1);
            Length(node->values.size());
            Byte(static_cast<uint8_t>(node->element.type));
            TypeInfo(node->element);
            if (node->element.type == BinaryType::Primitive) {
                for (const Value& v : node->values) Primitive(v, node->element.primitive, Where::Text("an array element"));
            } else {
                WriteElements(node, 0);
            }
            break;
        }
    }

    void WriteClass(const Node* node, int32_t id, size_t depth) {
        if (depth > 64) Fail("structs nested more than 64 deep (does a struct hold itself?)");
        const ClassInfo* cls = node->cls.get();
        if (!cls) Fail("an object without a class");
        if (node->values.size() != cls->members.size())
            Fail("an object of class " + cls->name + " has " + std::to_string(node->values.size()) +
                 " values for " + std::to_string(cls->members.size()) + " members");
        int32_t libraryId = cls->isSystem() ? 0 : LibraryId(cls->library);
        for (const Member& m : cls->members)
            if (m.type.type == BinaryType::Class) LibraryId(m.type.library);

        // A class description met before names the same record again without a search.
        if (auto named = named_.find(cls); named != named_.end()) {
            Byte(static_cast<uint8_t>(RecordType::ClassWithId));
            Int32(id);
            Int32(named->second);
        } else if (auto known = classes_.find(cls->name);
                   known != classes_.end() && (known->second.cls.get() == cls || known->second.cls->members == cls->members)) {
            named_.emplace(cls, known->second.objectId);
            Byte(static_cast<uint8_t>(RecordType::ClassWithId));
            Int32(id);
            Int32(known->second.objectId);
        } else {
            Byte(static_cast<uint8_t>(cls->isSystem() ? RecordType::SystemClassWithMembersAndTypes
                                                      : RecordType::ClassWithMembersAndTypes));
            Int32(id);
            String(cls->name);
            Length(cls->members.size());
            for (const Member& m : cls->members) String(m.name);
            for (const Member& m : cls->members) Byte(static_cast<uint8_t>(m.type.type));
            for (const Member& m : cls->members) TypeInfo(m.type);
            if (!cls->isSystem()) Int32(libraryId);
            if (known == classes_.end()) {
                classes_.emplace(cls->name, KnownClass{id, node->cls});
                named_.emplace(cls, id);
            }
        }

        for (size_t i = 0; i < cls->members.size(); ++i) {
            const Member& m = cls->members[i];
            const Value& v = node->values[i];
            if (m.type.type == BinaryType::Primitive) {
                Primitive(v, m.type.primitive, Where::Member(cls->name, m.name));
            } else if (v.isNull()) {
                Byte(static_cast<uint8_t>(RecordType::ObjectNull));
            } else {
                CheckKind(m, v, cls->name);
                WriteValue(v, m.type.type == BinaryType::Object, false, depth, Where::Member(cls->name, m.name));
            }
        }
    }

    // A value .NET could not put in the member as declared would make a file it cannot read.
    void CheckKind(const Member& m, const Value& v, const std::string& className) {
        const Node* n = v.object();
        bool fits = true;
        switch (m.type.type) {
        case BinaryType::String: fits = n && n->kind == NodeKind::String; break;
        case BinaryType::StringArray: fits = n && n->kind == NodeKind::StringArray; break;
        case BinaryType::PrimitiveArray:
            fits = n && n->kind == NodeKind::PrimitiveArray && n->element.primitive == m.type.primitive;
            break;
        case BinaryType::SystemClass:
        case BinaryType::Class: fits = n && n->kind != NodeKind::String; break;
        default: break;
        }
        if (!fits) Fail(className + "." + m.name + ": " + v.Describe() + " does not fit the member's declared type");
    }

    // A non-null value where a record goes: a member or an array element.
    void WriteValue(const Value& v, bool objectSlot, bool inObjectArray, size_t depth, Where where) {
        if (v.isPrimitive()) {
            if (!objectSlot) Fail(where.str() + ": a primitive value where an object belongs");
            if (PrimitiveSize(v.primitiveType()) == 0) Fail(where.str() + ": unsupported primitive type");
            Byte(static_cast<uint8_t>(RecordType::MemberPrimitiveTyped));
            Byte(static_cast<uint8_t>(v.primitiveType()));
            Raw(v.bits(), PrimitiveSize(v.primitiveType()));
            return;
        }
        const Node* node = v.object();
        if (node->kind == NodeKind::String) {
            auto [id, isNew] = Lookup(node);
            if (isNew) {
                Byte(static_cast<uint8_t>(RecordType::BinaryObjectString));
                Int32(id);
                String(node->text);
            } else {
                Byte(static_cast<uint8_t>(RecordType::MemberReference));
                Int32(id);
            }
            return;
        }
        // A struct is written in place, except in an array of objects, where it is boxed.
        if (node->kind == NodeKind::Class && node->valueType && !inObjectArray) {
            WriteClass(node, -Next(), depth + 1);
            return;
        }
        auto [id, isNew] = Lookup(node);
        if (isNew) queue_.push_back(node);
        Byte(static_cast<uint8_t>(RecordType::MemberReference));
        Int32(id);
    }

    void WriteElements(const Node* array, size_t depth) {
        size_t nulls = 0;
        auto flush = [&] {
            if (nulls == 1) {
                Byte(static_cast<uint8_t>(RecordType::ObjectNull));
            } else if (nulls > 1 && nulls < 256) {
                Byte(static_cast<uint8_t>(RecordType::ObjectNullMultiple256));
                Byte(static_cast<uint8_t>(nulls));
            } else if (nulls >= 256) {
                Byte(static_cast<uint8_t>(RecordType::ObjectNullMultiple));
                Length(nulls);
            }
            nulls = 0;
        };
        bool strings = array->kind == NodeKind::StringArray;
        bool objects = array->element.type == BinaryType::Object;
        for (const Value& v : array->values) {
            if (v.isNull()) {
                ++nulls;
                continue;
            }
            flush();
            if (strings && (!v.object() || v.object()->kind != NodeKind::String))
                Fail("an array of String holds " + v.Describe());
            WriteValue(v, objects, objects, depth, Where::Text("an array element"));
        }
        flush();
    }

    struct KnownClass {
        int32_t objectId;
        std::shared_ptr<const ClassInfo> cls;
    };

    const Graph& graph_;
    std::vector<uint8_t> out_;
    int32_t next_ = 1;
    const void* previous_ = nullptr;
    std::unordered_map<const Node*, int32_t> ids_;
    std::deque<const Node*> queue_;
    std::unordered_map<std::string, int32_t> libraries_;
    std::unordered_map<std::string, KnownClass> classes_;
    std::unordered_map<const ClassInfo*, int32_t> named_;  // kept alive by the graph
};

}  // namespace

std::optional<std::vector<uint8_t>> Write(const Graph& graph, std::string* error) {
    try {
        Writer writer(graph);
        return writer.Run();
    } catch (const Failure& f) {
        if (error) *error = f.message;
    } catch (const std::bad_alloc&) {
        if (error) *error = "out of memory while writing the stream";
    }
    return std::nullopt;
}

}  // namespace skarvel::nrbf
