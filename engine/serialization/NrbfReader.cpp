// Reads an MS-NRBF stream into a Graph. Every length and count is checked against the bytes
// left, and every allocation is charged against the memory budget of ReadLimits before it is
// made; references are resolved once the whole stream is read, since BinaryFormatter writes
// an object after the first reference to it.
#include "engine/serialization/Nrbf.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace skarvel::nrbf {

// .NET decodes strings with replacement characters, so a stray byte never makes a file
// unreadable; the same here, which also keeps every string we hand out valid UTF-8.
std::string DecodeUtf8(const uint8_t* s, size_t n) {
    // The UTF-8 encoding of U+FFFD.
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        // Runs of ASCII are copied in one append; the code below sees only bytes of 0x80 and
        // above.
        size_t ascii = i;
        while (ascii < n && s[ascii] < 0x80) ++ascii;
        if (ascii > i) {
            out.append(reinterpret_cast<const char*>(s + i), ascii - i);
            i = ascii;
            continue;
        }
        uint8_t b = s[i];
        // need is the number of continuation bytes after the lead byte b. lower and upper bound
        // the first of them, which is where overlong forms, surrogates and values above U+10FFFF
        // show. 0xC0 and 0xC1 could only start overlong forms and 0xF5 upwards only values out of
        // range, so they fall to the last branch, as does a stray continuation byte.
        int need = 0;
        uint8_t lower = 0x80, upper = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            if (b == 0xE0) lower = 0xA0;
            if (b == 0xED) upper = 0x9F;  // no UTF-16 surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            if (b == 0xF0) lower = 0x90;
            if (b == 0xF4) upper = 0x8F;
        } else {
            out += kReplacement;
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < need; ++k, ++j) {
            if (j >= n || s[j] < lower || s[j] > upper) {
                ok = false;
                break;
            }
            // The narrowed bounds apply to the first continuation byte alone; later ones may be
            // anything from 0x80 to 0xBF.
            lower = 0x80;
            upper = 0xBF;
        }
        if (ok) {
            out.append(reinterpret_cast<const char*>(s + i), j - i);
        } else {
            // The valid start of a broken sequence becomes one replacement: E2 82 41 gives U+FFFD
            // for E2 82 and then "A". In ED A0 80 the second byte already fails, so each of the
            // three bytes gets its own.
            out += kReplacement;  // the offending byte starts the next sequence
        }
        i = j;
    }
    return out;
}

namespace {

// Thrown by Reader::Fail and caught in Read, so it does not leave this file.
struct Failure {
    std::string message;
};

// Where a record was found, which decides what ReadRecord accepts: MessageEnd only at the top,
// primitives, references and single nulls only inside an object, runs of nulls only in an array.
enum class Context { Top, Member, Element };

// What one record amounts to for its holder. kind tells which field counts: node for Object, nulls
// for Null, reference for Reference, primitive for Primitive.
struct Item {
    enum class Kind { Object, Null, Reference, Primitive, End } kind = Kind::Null;
    Node* node = nullptr;
    size_t nulls = 1;
    int32_t reference = 0;
    Value primitive;
};

// A recursive-descent parser over one span, good for a single Run, which moves the graph out.
// ReadRecord dispatches on the record code, ReadClass and ReadArray call it back for the values
// they hold, and Place stores each result or queues a fixup. The first problem throws Failure, so
// no method has to return or check an error state.
class Reader {
public:
    Reader(std::span<const uint8_t> bytes, const ReadLimits& limits, ReadStats& stats)
        : data_(bytes), limits_(limits), budget_(limits.MemoryBudget(bytes.size())), stats_(stats) {}

    Graph Run() {
        size_t at = pos_;
        if (data_.empty()) Fail(0, "empty input, not an MS-NRBF stream");
        if (U8("the record type") != static_cast<uint8_t>(RecordType::SerializationHeader))
            Fail(at, "not an MS-NRBF stream: it does not start with a SerializationHeader record");
        int32_t rootId = I32("the header's root id");
        // Read to move past it; the value is not used.
        I32("the header's header id");
        int32_t major = I32("the header's major version");
        int32_t minor = I32("the header's minor version");
        if (major != 1 || minor != 0)
            Fail(at, "unsupported stream version " + std::to_string(major) + "." + std::to_string(minor));

        for (;;) {
            // Items at the top level are dropped because their nodes are already in objects_ under
            // their ids, where the fixups and the root lookup find them.
            Item item = ReadRecord(Context::Top, 0);
            if (item.kind == Item::Kind::End) break;
        }

        // objects_ is complete at this point, so a reference to a later object resolves just like
        // one to an earlier object, and cycles need no special treatment. The slots patched here
        // have been null until now.
        for (const Fixup& f : fixups_) {
            auto it = objects_.find(f.id);
            if (it == objects_.end())
                Fail(f.offset, "MemberReference to object " + std::to_string(f.id) + ", which the stream never defines");
            f.node->values[f.index] = Value::Object(it->second);
        }
        auto root = objects_.find(rootId);
        // The reported offset is 1 because the root id follows the one-byte record type at the
        // start.
        if (root == objects_.end())
            Fail(1, "the header names root object " + std::to_string(rootId) + ", which the stream never defines");
        graph_.root = root->second;
        // pos_ stands just past MessageEnd, so this is whatever follows the message.
        graph_.trailingBytes = data_.size() - pos_;
        return std::move(graph_);
    }

private:
    // A slot waiting for the object with this id. It holds node and index rather than a pointer to
    // the Value, so it does not depend on where the values vector keeps its storage. offset is for
    // the error message.
    struct Fixup {
        Node* node;
        size_t index;
        int32_t id;
        size_t offset;
    };

    // Being noreturn matters: callers run on after Fail without a return or break, among them
    // cases in ReadRecord's switch.
    [[noreturn]] void Fail(size_t at, const std::string& message) {
        throw Failure{"at byte " + std::to_string(at) + ": " + message};
    }

    void Need(size_t n, const char* what) {
        // pos_ never exceeds the data size, so the subtraction cannot wrap, whereas pos_ + n could
        // for a huge n.
        if (data_.size() - pos_ < n) Fail(pos_, std::string("the data ends inside ") + what);
    }

    size_t Remaining() const { return data_.size() - pos_; }

    // Books n bytes of memory about to be allocated for what; fails instead when the stream
    // would go over its budget.
    void Charge(size_t n, size_t at, const std::string& what) {
        // stats_.memory never exceeds budget_, so comparing against the difference cannot wrap.
        // The total only grows; nothing is credited back when temporaries are freed.
        if (n > budget_ - stats_.memory)
            Fail(at, what + " would take the memory used past " + std::to_string(budget_) +
                         " bytes, the most a stream of " + std::to_string(data_.size()) + " bytes may use");
        stats_.memory += n;
    }

    // Books one more node and what the graph keeps for it besides the node itself.
    void ChargeNode(size_t at) {
        // The node count has its own limit besides memory, and is tested first so that the message
        // names the limit that was hit.
        if (stats_.nodes >= limits_.maxNodes)
            Fail(at, "more than " + std::to_string(limits_.maxNodes) + " objects in one stream");
        ++stats_.nodes;
        Charge(sizeof(Node) + kNodeOverhead, at, "another object");
    }

    // Callers pass the full claimed length before they reserve or resize, so an oversized claim
    // fails here and not in the allocator.
    void ChargeSlots(size_t n, size_t at, const char* what) {
        Charge(n * sizeof(Value), at, std::string(what) + " of " + std::to_string(n) + " elements");
    }

    // Owning pointer, id map entry, metadata entry.
    static constexpr size_t kNodeOverhead = 64;

    // Assembles n bytes, at most 8, with the lowest byte first whatever the host's byte order: 2C
    // 01 gives 0x2C + (0x01 << 8) = 300. On failure pos_ has not moved.
    uint64_t Raw(size_t n, const char* what) {
        Need(n, what);
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) v |= uint64_t{data_[pos_ + i]} << (8 * i);
        pos_ += n;
        return v;
    }

    uint8_t U8(const char* what) { return static_cast<uint8_t>(Raw(1, what)); }
    int32_t I32(const char* what) { return static_cast<int32_t>(static_cast<uint32_t>(Raw(4, what))); }

    // Lengths and counts are signed in the stream. Refusing negatives here lets callers cast to
    // size_t without -1 turning into a huge number.
    int32_t Count(const char* what) {
        size_t at = pos_;
        int32_t n = I32(what);
        if (n < 0) Fail(at, std::string(what) + " is negative (" + std::to_string(n) + ")");
        return n;
    }

    std::string Str(const char* what) {
        size_t at = pos_;
        uint64_t length = 0;
        // The length comes in groups of seven bits, lowest first, with the high bit meaning that
        // another byte follows: AC 02 is 0x2C + (2 << 7) = 44 + 256 = 300. The shift reaches 35
        // only after five bytes that all asked for more.
        for (int shift = 0;; shift += 7) {
            if (shift == 35) Fail(at, std::string("the length of ") + what + " has more than five bytes");
            uint8_t b = U8("a string length");
            length |= uint64_t{b & 0x7Fu} << shift;
            if (!(b & 0x80)) break;
        }
        // Five groups can carry 35 bits, more than the 31 a non-negative Int32 length has.
        if (length > 0x7FFFFFFF) Fail(at, std::string("the length of ") + what + " is out of range");
        // Checked before the charge and the decoding, so DecodeUtf8 stays within the data.
        if (length > Remaining())
            Fail(at, std::string(what) + " claims " + std::to_string(length) + " bytes, but only " +
                         std::to_string(Remaining()) + " remain");
        Charge(static_cast<size_t>(length), at, what);
        std::string s = DecodeUtf8(data_.data() + pos_, static_cast<size_t>(length));
        // Replacement characters take three bytes where the file had one.
        if (s.size() > length) Charge(s.size() - static_cast<size_t>(length), at, what);
        pos_ += static_cast<size_t>(length);
        return s;
    }

    PrimitiveType Primitive(const char* what) {
        size_t at = pos_;
        uint8_t code = U8(what);
        auto t = static_cast<PrimitiveType>(code);
        // Size 0 covers unknown codes as well as Char and Decimal. Callers rely on a nonzero size
        // afterwards; ReadArray divides by it.
        if (PrimitiveSize(t) == 0) Fail(at, "primitive type " + std::to_string(code) + " is not supported");
        return t;
    }

    Value ReadPrimitive(PrimitiveType t) { return Value::FromBits(t, Raw(PrimitiveSize(t), PrimitiveTypeName(t))); }

    // Strings, classes and arrays share one id space, so an id used by one kind cannot be used
    // again by another.
    void Register(int32_t id, Node* node, size_t at) {
        if (!objects_.emplace(id, node).second) Fail(at, "object id " + std::to_string(id) + " is used twice");
        node->id = id;
    }

    // Reads the extra data that follows a type code. Primitive types carry a type code of their
    // own, class types a name, and the remaining types nothing, so they leave the stream position
    // alone.
    MemberType ReadMemberTypeInfo(BinaryType type, const char* what) {
        MemberType m;
        m.type = type;
        switch (type) {
        case BinaryType::Primitive:
        case BinaryType::PrimitiveArray: m.primitive = Primitive(what); break;
        case BinaryType::SystemClass: m.typeName = Str("a class name"); break;
        case BinaryType::Class: {
            m.typeName = Str("a class name");
            auto lib = libraries_.find(I32("a library id"));
            // An unknown library id leaves library empty and reading goes on. ReadClass is
            // stricter about the library of the class itself.
            if (lib != libraries_.end()) m.library = lib->second;
            break;
        }
        default: break;
        }
        return m;
    }

    BinaryType ReadBinaryType() {
        size_t at = pos_;
        uint8_t code = U8("a member type");
        if (code > static_cast<uint8_t>(BinaryType::PrimitiveArray))
            Fail(at, "unknown member type " + std::to_string(code));
        return static_cast<BinaryType>(code);
    }

    Item ReadRecord(Context ctx, size_t depth) {
        // Every nested object passes through here with depth one higher, so this bounds the
        // recursion and with it the stack. With the default of 64, a record at depth 65 fails.
        if (depth > limits_.maxDepth) Fail(pos_, "objects nested more than " + std::to_string(limits_.maxDepth) + " deep");
        // Loops only for BinaryLibrary, which may precede the record wanted but yields no value
        // itself. Every other case returns or fails.
        for (;;) {
            size_t at = pos_;
            uint8_t code = U8("a record");
            Item item;
            switch (static_cast<RecordType>(code)) {
            case RecordType::BinaryLibrary: {
                int32_t id = I32("a library id");
                std::string name = Str("a library name");
                if (!libraries_.emplace(id, std::move(name)).second)
                    Fail(at, "library id " + std::to_string(id) + " is defined twice");
                continue;
            }
            case RecordType::ClassWithId:
            case RecordType::SystemClassWithMembersAndTypes:
            case RecordType::ClassWithMembersAndTypes:
                item.kind = Item::Kind::Object;
                // A class written inside another object rather than at the top level is taken to
                // be a struct and marked valueType.
                item.node = ReadClass(static_cast<RecordType>(code), at, ctx != Context::Top, depth);
                return item;
            case RecordType::BinaryObjectString: {
                int32_t id = I32("a string's object id");
                item.kind = Item::Kind::Object;
                // Charged before the node is made; Str then charges the text separately.
                ChargeNode(at);
                item.node = graph_.NewString(Str("a string"));
                Register(id, item.node, at);
                return item;
            }
            case RecordType::ArraySinglePrimitive:
            case RecordType::ArraySingleObject:
            case RecordType::ArraySingleString:
            case RecordType::BinaryArray:
                item.kind = Item::Kind::Object;
                item.node = ReadArray(static_cast<RecordType>(code), at, depth);
                return item;
            case RecordType::MemberPrimitiveTyped: {
                if (ctx == Context::Top) Fail(at, "a primitive value outside any object");
                PrimitiveType t = Primitive("a primitive type");
                item.kind = Item::Kind::Primitive;
                item.primitive = ReadPrimitive(t);
                return item;
            }
            case RecordType::MemberReference:
                if (ctx == Context::Top) Fail(at, "a MemberReference outside any object");
                item.kind = Item::Kind::Reference;
                item.reference = I32("a referenced object id");
                // A reference makes no node, so the fixup it will need is charged here; otherwise
                // references would go uncounted.
                Charge(sizeof(Fixup), at, "a MemberReference");
                return item;
            case RecordType::ObjectNull:
                if (ctx == Context::Top) Fail(at, "an ObjectNull outside any object");
                item.kind = Item::Kind::Null;
                return item;
            case RecordType::ObjectNullMultiple256:
            case RecordType::ObjectNullMultiple: {
                // A member holds one value, so a run makes sense only where there are successive
                // slots to fill.
                if (ctx != Context::Element) Fail(at, "a run of nulls outside an array");
                item.kind = Item::Kind::Null;
                // The two records differ only in the width of the count: one byte here, four in
                // the other.
                if (static_cast<RecordType>(code) == RecordType::ObjectNullMultiple256) {
                    item.nulls = U8("a null count");
                } else {
                    item.nulls = static_cast<size_t>(Count("a null count"));
                }
                // With zero excluded, each item ReadArray gets fills at least one slot.
                if (item.nulls == 0) Fail(at, "a run of zero nulls");
                return item;
            }
            case RecordType::MessageEnd:
                if (ctx != Context::Top) Fail(at, "MessageEnd inside an object");
                item.kind = Item::Kind::End;
                return item;
            case RecordType::SerializationHeader:
                Fail(at, "a second SerializationHeader");
            case RecordType::SystemClassWithMembers:
            case RecordType::ClassWithMembers:
                Fail(at, "class records without member types (record type " + std::to_string(code) + ") are not supported");
            default:
                Fail(at, "unknown record type " + std::to_string(code));
            }
        }
    }

    Node* ReadClass(RecordType type, size_t at, bool inPlace, size_t depth) {
        int32_t id = I32("an object id");
        std::shared_ptr<const ClassInfo> cls;
        if (type == RecordType::ClassWithId) {
            int32_t metadataId = I32("a metadata id");
            // Only classes already read can be named, so unlike a MemberReference this needs no
            // fixup. The ClassInfo is shared between the instances, not copied.
            auto it = metadata_.find(metadataId);
            if (it == metadata_.end())
                Fail(at, "ClassWithId names the class of object " + std::to_string(metadataId) + ", which has not been read");
            cls = it->second;
        } else {
            auto info = std::make_shared<ClassInfo>();
            info->name = Str("a class name");
            size_t countAt = pos_;
            int32_t count = Count("a member count");
            // Each member name takes at least its length byte, so a count above the bytes left
            // cannot be true. This stops it before the resize.
            if (static_cast<size_t>(count) > Remaining())
                Fail(countAt, "member count " + std::to_string(count) + " is larger than the data left");
            Charge(sizeof(ClassInfo) + static_cast<size_t>(count) * sizeof(Member), countAt,
                   "a class of " + std::to_string(count) + " members");
            info->members.resize(static_cast<size_t>(count));
            for (Member& m : info->members) m.name = Str("a member name");
            std::vector<BinaryType> types(info->members.size());
            // The stream stores all names, then all type codes, then the extra data of the types
            // that have any, so three separate passes are needed. Reading a code and its extra
            // data together would lose the position.
            for (BinaryType& t : types) t = ReadBinaryType();
            for (size_t i = 0; i < types.size(); ++i)
                info->members[i].type = ReadMemberTypeInfo(types[i], "a member's primitive type");
            // The library id comes last and only in this record type. System classes keep library
            // empty, which is what isSystem tests.
            if (type == RecordType::ClassWithMembersAndTypes) {
                size_t libAt = pos_;
                int32_t libraryId = I32("a library id");
                auto lib = libraries_.find(libraryId);
                if (lib == libraries_.end())
                    Fail(libAt, "class " + info->name + " names library " + std::to_string(libraryId) +
                                    ", which the stream has not defined");
                info->library = lib->second;
            }
            cls = info;
        }
        // Done before the members are read, so that an object nested in this one can already name
        // its class by this id. A ClassWithId object is entered under its own id too, so later
        // records may name either.
        if (metadata_.count(id) == 0) metadata_.emplace(id, cls);
        ChargeNode(at);
        ChargeSlots(cls->members.size(), at, "an object");
        Node* node = graph_.NewClass(cls, inPlace);
        Register(id, node, at);
        for (size_t i = 0; i < cls->members.size(); ++i) {
            const MemberType& mt = cls->members[i].type;
            // Primitive members are bare bytes without a record code, since the class already
            // gives their type. Passing them to ReadRecord would take the value's first byte for a
            // code.
            if (mt.type == BinaryType::Primitive) {
                node->values[i] = ReadPrimitive(mt.primitive);
                continue;
            }
            size_t valueAt = pos_;
            // valueAt is taken before the call, so an unresolved reference is reported at the
            // start of its record.
            Item item = ReadRecord(Context::Member, depth + 1);
            Place(node, i, item, valueAt);
        }
        return node;
    }

    // Stores an item in an existing slot. Null needs no work because slots start null, and a
    // reference leaves its slot null until Run resolves it.
    void Place(Node* node, size_t index, const Item& item, size_t at) {
        switch (item.kind) {
        case Item::Kind::Object: node->values[index] = Value::Object(item.node); break;
        case Item::Kind::Primitive: node->values[index] = item.primitive; break;
        case Item::Kind::Reference: fixups_.push_back({node, index, item.reference, at}); break;
        default: break;  // null
        }
    }

    Node* ReadArray(RecordType type, size_t at, size_t depth) {
        int32_t id = I32("an array's object id");
        Node* node = nullptr;
        size_t length = 0;
        MemberType element;
        if (type == RecordType::BinaryArray) {
            size_t kindAt = pos_;
            uint8_t arrayType = U8("an array type");
            int32_t rank = I32("an array rank");
            // For the accepted forms a single length follows, which is why one Count is enough
            // below.
            if ((arrayType != 0 && arrayType != 1) || rank != 1)
                Fail(kindAt, "only single-dimension arrays without lower bounds are supported (array type " +
                                 std::to_string(arrayType) + ", rank " + std::to_string(rank) + ")");
            length = static_cast<size_t>(Count("an array length"));
            element = ReadMemberTypeInfo(ReadBinaryType(), "an array's primitive type");
        } else {
            length = static_cast<size_t>(Count("an array length"));
            // These records imply their element type; only the primitive one still has a type code
            // to read.
            if (type == RecordType::ArraySinglePrimitive) element = MemberType::Primitive(Primitive("an array's primitive type"));
            else if (type == RecordType::ArraySingleString) element = MemberType::String();
            else element.type = BinaryType::Object;
        }
        if (element.type == BinaryType::Primitive) {
            size_t size = PrimitiveSize(element.primitive);
            // Dividing the bytes left avoids a product that could overflow. Ten Int32 values with
            // 39 bytes left fail, as 39 / 4 is 9.
            if (length > Remaining() / size)
                Fail(at, "an array of " + std::to_string(length) + " " + PrimitiveTypeName(element.primitive) +
                             " values is larger than the data left");
            ChargeNode(at);
            ChargeSlots(length, at, "an array");
            // Made empty and filled by push_back, so the elements are not first written as zeros.
            node = graph_.NewPrimitiveArray(element.primitive, 0);
            // Keeps this apart from an ArraySinglePrimitive with the same contents: the kind is
            // ObjectArray although the elements are primitives. Code that looks at such a node has
            // to check element.type.
            if (type == RecordType::BinaryArray) {
                node->kind = NodeKind::ObjectArray;
                node->element = element;
            }
            Register(id, node, at);
            node->values.reserve(length);
            for (size_t i = 0; i < length; ++i) node->values.push_back(ReadPrimitive(element.primitive));
            return node;
        }

        // Null runs let a few bytes fill a long array, so the whole length is charged now.
        ChargeNode(at);
        ChargeSlots(length, at, "an array");
        node = type == RecordType::ArraySingleString ? graph_.NewStringArray(0) : graph_.NewObjectArray(element, 0);
        Register(id, node, at);
        // Reserving the charged length at once keeps the vector from growing past what was booked.
        node->values.reserve(length);
        while (node->values.size() < length) {
            size_t itemAt = pos_;
            Item item = ReadRecord(Context::Element, depth + 1);
            if (type == RecordType::ArraySingleString && item.kind == Item::Kind::Object && item.node->kind != NodeKind::String)
                Fail(itemAt, "an ArraySingleString holds " + item.node->Describe());
            if (item.kind == Item::Kind::Null) {
                // In an array of 10 with 7 slots filled, a run of 3 just fits and a run of 4
                // fails.
                if (item.nulls > length - node->values.size())
                    Fail(itemAt, "a run of " + std::to_string(item.nulls) + " nulls goes past the end of its array");
                node->values.resize(node->values.size() + item.nulls);
                continue;
            }
            // The slot must exist before Place, which writes to it by index or records that index
            // in a fixup.
            node->values.emplace_back();
            Place(node, node->values.size() - 1, item, itemAt);
        }
        return node;
    }

    std::span<const uint8_t> data_;
    ReadLimits limits_;
    // Fixed at construction from the input size; Charge measures the running total against it.
    size_t budget_;
    // Refers to storage outside the Reader, so the figures remain after a Failure has destroyed
    // it.
    ReadStats& stats_;
    // Next byte to read, never beyond the end of data_. It moves only forward, in Raw and Str.
    size_t pos_ = 0;
    Graph graph_;
    std::unordered_map<int32_t, Node*> objects_;
    // Class descriptions by the id of an object that has the class, for ClassWithId to look up.
    std::unordered_map<int32_t, std::shared_ptr<const ClassInfo>> metadata_;
    std::unordered_map<int32_t, std::string> libraries_;
    std::vector<Fixup> fixups_;
};

}  // namespace

size_t ReadLimits::MemoryBudget(size_t inputBytes) const {
    // Both the product and the sum stop at SIZE_MAX instead of wrapping to a small budget, and the
    // max keeps a zero rate from dividing by zero. With the defaults, 1000 bytes of input give
    // 262144 + 48000 = 310144.
    size_t perByte = inputBytes > SIZE_MAX / std::max<size_t>(memoryPerInputByte, 1) ? SIZE_MAX : inputBytes * memoryPerInputByte;
    return perByte > SIZE_MAX - memoryBase ? SIZE_MAX : memoryBase + perByte;
}

std::optional<Graph> Read(std::span<const uint8_t> bytes, std::string* error, const ReadLimits& limits, ReadStats* stats) {
    ReadStats own;
    ReadStats& counted = stats ? *stats : own;
    // Cleared first because Charge and ChargeNode count up from these figures; leftovers from an
    // earlier read would use up this one's budget.
    counted = {};
    try {
        Reader reader(bytes, limits, counted);
        return reader.Run();
    } catch (const Failure& f) {
        // error is written only on failure and may be null. The partly built graph has gone with
        // the Reader by now, so a failed read hands out no nodes.
        if (error) *error = f.message;
    } catch (const std::bad_alloc&) {
        if (error) *error = "out of memory while reading the stream";
    }
    return std::nullopt;
}

}  // namespace skarvel::nrbf
