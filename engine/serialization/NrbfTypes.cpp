/*
 * Builds graph nodes laid out like serialized .NET objects, and reads such nodes back into C++
 * values. The Make functions and the two builders allocate nodes from a Graph and fill their
 * values by position, so the member order in each ClassInfo must match the indexes used when
 * writing. Reading goes by member name instead: RootObject checks the starting node, then an
 * ObjectReader finds members, converts them and keeps the first error. After an error Find returns
 * null, so a caller can make a run of reads and check ok() once at the end. Class descriptions are
 * cached for the whole process, while the string comparer and the empty string array are shared
 * within one graph.
 */
#include "engine/serialization/NrbfTypes.h"

#include <limits>
#include <map>
#include <mutex>
#include <unordered_set>

namespace skarvel::nrbf {

namespace {

constexpr std::string_view kListPrefix = "System.Collections.Generic.List`1";
constexpr std::string_view kDictionaryPrefix = "System.Collections.Generic.Dictionary`2";

// A string shorter than the prefix is no special case: substr clamps the length, and the
// comparison is then false.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The table sizes .NET's Dictionary grows through (HashHelpers.primes), then its rule for
// the primes beyond.
bool IsPrime(int64_t n) {
    if (n < 2) return false;
    if (n % 2 == 0) return n == 2;
    // Odd divisors up to the square root are enough, because a larger factor would pair with a
    // smaller one. The 64-bit d keeps d * d from overflowing for table sizes near the Int32 limit.
    for (int64_t d = 3; d * d <= n; d += 2)
        if (n % d == 0) return false;
    return true;
}

int64_t GetPrime(int64_t min) {
    static constexpr int64_t kPrimes[] = {
        3, 7, 11, 17, 23, 29, 37, 47, 59, 71, 89, 107, 131, 163, 197, 239, 293, 353, 431, 521, 631, 761, 919,
        1103, 1327, 1597, 1931, 2333, 2801, 3371, 4049, 4861, 5839, 7013, 8419, 10103, 12143, 14591,
        17519, 21023, 25229, 30293, 36353, 43627, 52361, 62851, 75431, 90523, 108631, 130363, 156437,
        187751, 225307, 270371, 324449, 389357, 467237, 560689, 672827, 807403, 968897, 1162687, 1395263,
        1674319, 2009191, 2411033, 2893249, 3471899, 4166287, 4999559, 5999471, 7199369};
    // The table must stay in ascending order, since the first entry that is large enough wins: a
    // min of 14 gives 17.
    for (int64_t p : kPrimes)
        if (p >= min) return p;
    // Setting the low bit starts the search at an odd number. Primes one above a multiple of 101
    // are skipped as .NET skips them; taking one would give a different size from the one .NET
    // computes.
    for (int64_t i = min | 1; i < std::numeric_limits<int32_t>::max(); i += 2)
        if (IsPrime(i) && (i - 1) % 101 != 0) return i;
    return min;
}

// Table size of a new dictionary after `count` additions.
int32_t HashSizeAfter(size_t count) {
    int64_t size = GetPrime(0);
    // The table grows when an addition finds it full, not when it becomes full. From the starting
    // size 3, three additions still give 3; the fourth (k = 3) asks for at least 6 and gets 7, and
    // the eighth (k = 7) asks for 14 and gets 17.
    for (size_t k = 0; k < count; ++k)
        if (static_cast<int64_t>(k) == size) size = GetPrime(2 * size);
    return static_cast<int32_t>(size);
}

// The description is made on the first call and then shared. MakeGuid writes by index, so _a, _b
// and _c must stay at 0 to 2, followed by the eight byte members _d to _k at 3 to 10.
std::shared_ptr<const ClassInfo> GuidClass() {
    static const auto cls = [] {
        auto c = std::make_shared<ClassInfo>();
        c->name = std::string(kGuidClass);
        c->members.push_back({"_a", MemberType::Primitive(PrimitiveType::Int32)});
        c->members.push_back({"_b", MemberType::Primitive(PrimitiveType::Int16)});
        c->members.push_back({"_c", MemberType::Primitive(PrimitiveType::Int16)});
        for (char m = 'd'; m <= 'k'; ++m)
            c->members.push_back({std::string("_") + m, MemberType::Primitive(PrimitiveType::Byte)});
        return std::shared_ptr<const ClassInfo>(c);
    }();
    return cls;
}

// MakeStringListWithNulls fills these members by index, so their order here is fixed: _items,
// _size, _version.
std::shared_ptr<const ClassInfo> ListClass() {
    static const auto cls = [] {
        auto c = std::make_shared<ClassInfo>();
        c->name = StringListClass();
        c->members.push_back({"_items", MemberType::StringArray()});
        c->members.push_back({"_size", MemberType::Primitive(PrimitiveType::Int32)});
        c->members.push_back({"_version", MemberType::Primitive(PrimitiveType::Int32)});
        return std::shared_ptr<const ClassInfo>(c);
    }();
    return cls;
}

// One comparer node serves the whole graph: the first dictionary creates and registers it, and
// later ones refer to the same object. Its class has no members, so there are no values to fill.
Node* Comparer(Graph& graph) {
    static const auto cls = [] {
        auto c = std::make_shared<ClassInfo>();
        c->name = StringComparerClass();
        return std::shared_ptr<const ClassInfo>(c);
    }();
    Node* n = graph.Shared("string comparer");
    if (!n) {
        n = graph.NewClass(cls);
        graph.SetShared("string comparer", n);
    }
    return n;
}

}  // namespace

// A type argument is the type name, a comma and its library. The class names below put it in
// square brackets, which keep that comma apart from the one between two arguments.
std::string SystemTypeArgument(std::string_view typeName) {
    return std::string(typeName) + ", " + std::string(kSystemLibrary);
}

std::string GameTypeArgument(std::string_view className) {
    return std::string(className) + ", " + std::string(kGameLibrary);
}

std::string StringListClass() { return std::string(kListPrefix) + "[[" + SystemTypeArgument("System.String") + "]]"; }

std::string StringComparerClass() {
    return "System.Collections.Generic.GenericEqualityComparer`1[[" + SystemTypeArgument("System.String") + "]]";
}

// The key type is fixed as String; valueArgument must already carry its library, as
// SystemTypeArgument and GameTypeArgument return it.
std::string StringDictionaryClass(std::string_view valueArgument) {
    return std::string(kDictionaryPrefix) + "[[" + SystemTypeArgument("System.String") + "],[" + std::string(valueArgument) + "]]";
}

std::string StringPairClass(std::string_view valueArgument) {
    return "System.Collections.Generic.KeyValuePair`2[[" + SystemTypeArgument("System.String") + "],[" +
           std::string(valueArgument) + "]]";
}

// Each factory pairs two descriptions of one type: the text that goes into the generic class names
// and the member type used for a pair's value. They must agree, or the class name would promise
// something other than what the pairs hold.
DictionaryValue DictionaryValue::Int32() {
    return {SystemTypeArgument("System.Int32"), MemberType::Primitive(PrimitiveType::Int32)};
}
DictionaryValue DictionaryValue::Int64() {
    return {SystemTypeArgument("System.Int64"), MemberType::Primitive(PrimitiveType::Int64)};
}
DictionaryValue DictionaryValue::Int32Array() {
    return {SystemTypeArgument("System.Int32[]"), MemberType::PrimitiveArray(PrimitiveType::Int32)};
}
DictionaryValue DictionaryValue::GameClass(std::string_view className) {
    return {GameTypeArgument(className), MemberType::Class(std::string(className), std::string(kGameLibrary))};
}

// ---- Building

int32_t DictionaryHashSize(size_t count) { return HashSizeAfter(count); }

// The bytes are taken in the order in which a Guid is printed, so the three leading numbers are
// assembled with the high byte first. ObjectReader::Guid is the exact inverse and must change
// together with this.
Value MakeGuid(Graph& graph, const Guid& guid) {
    Node* n = graph.NewClass(GuidClass(), true);
    const auto& b = guid.bytes;
    // Widening each byte to uint32_t first keeps a top byte of 0x80 or more from being shifted
    // into the sign bit of an int. Bytes 00 11 22 33 give 0x00112233.
    uint32_t a = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
    n->values[0] = Value::Int32(static_cast<int32_t>(a));
    n->values[1] = Value::Int16(static_cast<int16_t>(b[4] << 8 | b[5]));
    n->values[2] = Value::Int16(static_cast<int16_t>(b[6] << 8 | b[7]));
    for (size_t i = 0; i < 8; ++i) n->values[3 + i] = Value::Byte(b[8 + i]);
    return Value::Object(n);
}

// Wraps each string in a filled optional, so both kinds of list are laid out by the same code.
Node* MakeStringList(Graph& graph, const std::vector<std::string>& items) {
    return MakeStringListWithNulls(graph, std::vector<std::optional<std::string>>(items.begin(), items.end()));
}

// A list is two nodes: a string array holding the slots and a List object that points to it and
// says how many slots are in use.
Node* MakeStringListWithNulls(Graph& graph, const std::vector<std::optional<std::string>>& items) {
    Node* array = nullptr;
    if (items.empty()) {
        // New lists share one empty array.
        array = graph.Shared("empty string array");
        if (!array) {
            array = graph.NewStringArray(0);
            graph.SetShared("empty string array", array);
        }
    } else {
        // Copies the growth of a .NET List filled one item at a time: 4 slots first, then
        // doubling. Five items get 8 slots, and so do eight, while nine get 16. The spare slots
        // stay as NewStringArray made them, and _size tells readers to ignore them.
        size_t capacity = 4;
        while (capacity < items.size()) capacity *= 2;
        array = graph.NewStringArray(capacity);
        // A missing string writes nothing to its slot but still keeps its position and counts in
        // _size.
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i]) array->values[i] = Value::Object(graph.String(*items[i]));
    }
    Node* list = graph.NewClass(ListClass());
    list->values[0] = Value::Object(array);
    list->values[1] = Value::Int32(static_cast<int32_t>(items.size()));
    // Each Add on a .NET List raises _version by one, so a list built by additions alone has a
    // version equal to its size.
    list->values[2] = Value::Int32(static_cast<int32_t>(items.size()));
    return list;
}

Node* MakeInt32Array(Graph& graph, const std::vector<int32_t>& values) {
    Node* n = graph.NewPrimitiveArray(PrimitiveType::Int32, values.size());
    for (size_t i = 0; i < values.size(); ++i) n->values[i] = Value::Int32(values[i]);
    return n;
}

Node* MakeSingleArray(Graph& graph, const std::vector<float>& values) {
    Node* n = graph.NewPrimitiveArray(PrimitiveType::Single, values.size());
    for (size_t i = 0; i < values.size(); ++i) n->values[i] = Value::Single(values[i]);
    return n;
}

DictionaryBuilder::DictionaryBuilder(Graph& graph, DictionaryValue value) : graph_(graph), value_(std::move(value)) {}

// Pairs keep the order of the calls. Keys are not compared here, so the caller must add each one
// once: ObjectReader::Dictionary refuses a repeated key.
void DictionaryBuilder::Add(std::string_view key, Value value) { pairs_.emplace_back(graph_.String(key), value); }

namespace {

// The class descriptions of a Dictionary<string, V>, with and without its table, and of its
// pairs: made once per value type, since every profile writes the same few.
struct DictionaryClasses {
    std::shared_ptr<const ClassInfo> empty, withTable, pair;
    // Names the pair class itself, without the [] that the KeyValuePairs member carries in its
    // type.
    MemberType pairArrayElement;
};

// Returns a reference that outlives the lock: entries are never removed, and each is held through
// a pointer, so later insertions do not move it.
const DictionaryClasses& ClassesOf(const DictionaryValue& value) {
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<DictionaryClasses>> made;
    const MemberType& m = value.member;
    // The key covers the argument text and the member's type, primitive, type name and library, so
    // two value types differing in one of these get separate descriptions.
    std::string key = value.argument + '\n' + std::to_string(static_cast<int>(m.type)) + ' ' +
                      std::to_string(static_cast<int>(m.primitive)) + ' ' + m.typeName + '\n' + m.library;
    // Held through both lookup and construction, so two threads asking for the same value type
    // cannot build it twice or see it half made.
    std::lock_guard<std::mutex> hold(lock);
    auto& slot = made[key];
    if (!slot) {
        auto c = std::make_unique<DictionaryClasses>();
        auto dict = std::make_shared<ClassInfo>();
        dict->name = StringDictionaryClass(value.argument);
        dict->members.push_back({"Version", MemberType::Primitive(PrimitiveType::Int32)});
        dict->members.push_back({"Comparer", MemberType::SystemClass(StringComparerClass())});
        dict->members.push_back({"HashSize", MemberType::Primitive(PrimitiveType::Int32)});
        std::string pairClass = StringPairClass(value.argument);
        // Copied once the three common members are in place, so Version, Comparer and HashSize
        // have the same indexes in both forms and KeyValuePairs lands at index 3.
        auto table = std::make_shared<ClassInfo>(*dict);
        table->members.push_back({"KeyValuePairs", MemberType::SystemClass(pairClass + "[]")});
        auto pair = std::make_shared<ClassInfo>();
        pair->name = pairClass;
        pair->members.push_back({"key", MemberType::String()});
        pair->members.push_back({"value", value.member});
        c->empty = dict;
        c->withTable = table;
        c->pair = pair;
        c->pairArrayElement = MemberType::SystemClass(pairClass);
        slot = std::move(c);
    }
    return *slot;
}

}  // namespace

// Four added pairs give Version 4, HashSize 7 and an array of four pairs. With no pairs the class
// without a table is used and HashSize is 0, as for a .NET dictionary that never allocated its
// buckets.
Node* DictionaryBuilder::Finish() {
    const DictionaryClasses& classes = ClassesOf(value_);
    Node* dict = graph_.NewClass(pairs_.empty() ? classes.empty : classes.withTable);
    dict->values[0] = Value::Int32(static_cast<int32_t>(pairs_.size()));
    dict->values[1] = Value::Object(Comparer(graph_));
    dict->values[2] = Value::Int32(pairs_.empty() ? 0 : HashSizeAfter(pairs_.size()));
    // The class for an empty dictionary has no fourth member, so values[3] may be written only
    // when there are pairs.
    if (!pairs_.empty()) {
        Node* array = graph_.NewObjectArray(classes.pairArrayElement, pairs_.size());
        for (size_t i = 0; i < pairs_.size(); ++i) {
            // KeyValuePair is a struct in .NET, hence the value type flag.
            Node* p = graph_.NewClass(classes.pair, true);
            p->values[0] = Value::Object(pairs_[i].first);
            p->values[1] = pairs_[i].second;
            array->values[i] = Value::Object(p);
        }
        dict->values[3] = Value::Object(array);
    }
    return dict;
}

// The class description is built up along with the object, so each builder has its own ClassInfo
// and nothing here is cached.
ObjectBuilder::ObjectBuilder(Graph& graph, std::string className, std::string_view library)
    : graph_(graph), cls_(std::make_shared<ClassInfo>()) {
    cls_->name = std::move(className);
    cls_->library = std::string(library);
}

// Member and value are appended together, which keeps cls_->members and values_ the same length
// and in the same order; Finish relies on that. Returning the builder allows chained calls.
ObjectBuilder& ObjectBuilder::Add(std::string name, MemberType type, Value value) {
    cls_->members.push_back({std::move(name), std::move(type)});
    values_.push_back(value);
    return *this;
}

ObjectBuilder& ObjectBuilder::Bool(std::string name, bool v) {
    return Add(std::move(name), MemberType::Primitive(PrimitiveType::Boolean), Value::Boolean(v));
}
ObjectBuilder& ObjectBuilder::Int32(std::string name, int32_t v) {
    return Add(std::move(name), MemberType::Primitive(PrimitiveType::Int32), Value::Int32(v));
}
ObjectBuilder& ObjectBuilder::Int64(std::string name, int64_t v) {
    return Add(std::move(name), MemberType::Primitive(PrimitiveType::Int64), Value::Int64(v));
}
ObjectBuilder& ObjectBuilder::Single(std::string name, float v) {
    return Add(std::move(name), MemberType::Primitive(PrimitiveType::Single), Value::Single(v));
}
// An absent string still records its member, with a null value, so the class has the same shape
// either way.
ObjectBuilder& ObjectBuilder::String(std::string name, const std::optional<std::string>& v) {
    return Add(std::move(name), MemberType::String(), v ? Value::Object(graph_.String(*v)) : Value::Null());
}
ObjectBuilder& ObjectBuilder::Guid(std::string name, const skarvel::Guid& v) {
    return Add(std::move(name), MemberType::SystemClass(std::string(kGuidClass)), MakeGuid(graph_, v));
}

// Call this last and once: the values are moved out of the builder, and the node is given the same
// ClassInfo that a further Add would extend.
Node* ObjectBuilder::Finish(bool valueType) {
    Node* n = graph_.NewClass(cls_, valueType);
    n->values = std::move(values_);
    return n;
}

// ---- Reading

const Node* RootObject(const Graph& graph, std::string_view className, std::string& error) {
    const Node* root = graph.root;
    // The name must match in full, unlike the prefix test used for lists and dictionaries. The
    // error text is written on failure alone; with no root it says that the stream holds nothing.
    if (!root || root->kind != NodeKind::Class || !root->cls || root->cls->name != className) {
        error = "the stream holds " + (root ? root->Describe() : std::string("nothing")) + ", not an object of class " +
                std::string(className);
        return nullptr;
    }
    return root;
}

// A null node gives false, so callers can pass the result of object() without testing it first.
bool IsPrimitiveArray(const Node* node, PrimitiveType type) {
    if (!node) return false;
    // Such an array can appear in two forms: as a primitive array, or as a general array whose
    // element type is declared primitive. Both are accepted.
    bool array = node->kind == NodeKind::PrimitiveArray ||
                 (node->kind == NodeKind::ObjectArray && node->element.type == BinaryType::Primitive);
    return array && node->element.primitive == type;
}

ObjectReader::ObjectReader(const Node* node, std::string what) : node_(node), what_(std::move(what)) {}

// The first message is kept, because it names the original cause; later ones are dropped.
void ObjectReader::Fail(const std::string& message) {
    if (error_.empty()) error_ = message;
}

std::string ObjectReader::Where(std::string_view name) const { return what_ + "." + std::string(name); }

// Null means that the member is absent, that there is no node, or that an earlier read failed. The
// readers built on this then leave their output untouched, so a caller's default survives.
const Value* ObjectReader::Find(std::string_view name) {
    if (!ok() || !node_) return nullptr;
    // C# stores an auto-property in a field with a generated name, so Health is looked up as
    // <Health>k__BackingField first. The plain name is still tried afterwards, which covers
    // ordinary fields in the same class.
    if (backingFields_) {
        if (const Value* v = node_->Find("<" + std::string(name) + ">k__BackingField")) return v;
    }
    return node_->Find(name);
}

void ObjectReader::Bool(std::string_view name, bool& out) {
    const Value* v = Find(name);
    if (!v) return;
    if (auto b = v->boolean()) out = *b;
    else Fail(Where(name) + " is " + v->Describe() + ", expected a Boolean");
}

// Takes a value rather than a member name, so it also serves values that did not come from Find,
// such as those a Dictionary callback receives. On failure out is unchanged.
bool ObjectReader::ToInt32(const Value& v, const std::string& where, int32_t& out) {
    auto i = v.integer();
    if (!i) {
        Fail(where + " is " + v.Describe() + ", expected an Int32");
        return false;
    }
    // The integer may be wider than the target, so the range is checked before the cast:
    // 3000000000 is reported as an error instead of wrapping to a negative number.
    if (*i < std::numeric_limits<int32_t>::min() || *i > std::numeric_limits<int32_t>::max()) {
        Fail(where + " is " + v.Describe() + ", out of the Int32 range");
        return false;
    }
    out = static_cast<int32_t>(*i);
    return true;
}

bool ObjectReader::ToInt64(const Value& v, const std::string& where, int64_t& out) {
    auto i = v.integer();
    if (!i) {
        Fail(where + " is " + v.Describe() + ", expected an Int64");
        return false;
    }
    out = *i;
    return true;
}

void ObjectReader::Int32(std::string_view name, int32_t& out) {
    if (const Value* v = Find(name)) ToInt32(*v, Where(name), out);
}

void ObjectReader::Int64(std::string_view name, int64_t& out) {
    if (const Value* v = Find(name)) ToInt64(*v, Where(name), out);
}

void ObjectReader::Single(std::string_view name, float& out) {
    const Value* v = Find(name);
    if (!v) return;
    if (auto f = v->single()) out = *f;
    else Fail(Where(name) + " is " + v->Describe() + ", expected a Single");
}

// A null value and a missing member differ: null resets out, while a missing member leaves it as
// it was.
void ObjectReader::String(std::string_view name, std::optional<std::string>& out) {
    const Value* v = Find(name);
    if (!v) return;
    if (v->isNull()) {
        out.reset();
    } else if (v->object() && v->object()->kind == NodeKind::String) {
        out = v->object()->text;
    } else {
        Fail(Where(name) + " is " + v->Describe() + ", expected a String");
    }
}

// Reverses MakeGuid. The result is assembled in a local and assigned at the end, so a failure
// leaves out unchanged.
void ObjectReader::Guid(std::string_view name, skarvel::Guid& out) {
    const Value* v = Find(name);
    if (!v) return;
    bool fine = true;
    // ToObject returns null both for a null value and for a wrong class. The flag tells them
    // apart: a wrong class has already been reported, while null still needs its own message.
    const Node* g = ToObject(*v, Where(name), kGuidClass, fine);
    if (!fine) return;
    if (!g) {
        Fail(Where(name) + " is null, expected a System.Guid");
        return;
    }
    // The nested reader extends the path, so an error names the inner member, as in player.id._a.
    // Its errors are its own and must be passed on to this reader below.
    ObjectReader r(g, Where(name));
    int64_t a = 0, b = 0, c = 0;
    int64_t bytes[8] = {};
    if (const Value* x = r.Find("_a")) r.ToInt64(*x, r.Where("_a"), a);
    if (const Value* x = r.Find("_b")) r.ToInt64(*x, r.Where("_b"), b);
    if (const Value* x = r.Find("_c")) r.ToInt64(*x, r.Where("_c"), c);
    // Yields _d to _k, the names that GuidClass gives the last eight bytes. A member that is
    // absent leaves its zero in place.
    for (int i = 0; i < 8; ++i) {
        std::string m = std::string("_") + static_cast<char>('d' + i);
        if (const Value* x = r.Find(m)) r.ToInt64(*x, r.Where(m), bytes[i]);
    }
    if (!r.ok()) return Fail(r.error());
    skarvel::Guid result;
    auto ua = static_cast<uint32_t>(a);
    result.bytes[0] = static_cast<uint8_t>(ua >> 24);
    result.bytes[1] = static_cast<uint8_t>(ua >> 16);
    result.bytes[2] = static_cast<uint8_t>(ua >> 8);
    result.bytes[3] = static_cast<uint8_t>(ua);
    // Narrowing to 16 unsigned bits before the shift drops the sign extension: a stored -2 becomes
    // 0xFFFE, which gives the bytes FF and FE.
    result.bytes[4] = static_cast<uint8_t>(static_cast<uint16_t>(b) >> 8);
    result.bytes[5] = static_cast<uint8_t>(b);
    result.bytes[6] = static_cast<uint8_t>(static_cast<uint16_t>(c) >> 8);
    result.bytes[7] = static_cast<uint8_t>(c);
    for (int i = 0; i < 8; ++i) result.bytes[8 + i] = static_cast<uint8_t>(bytes[i]);
    out = result;
}

void ObjectReader::SingleArray(std::string_view name, std::optional<std::vector<float>>& out) {
    const Value* v = Find(name);
    if (!v) return;
    if (v->isNull()) {
        out.reset();
        return;
    }
    const Node* n = v->object();
    if (!IsPrimitiveArray(n, PrimitiveType::Single)) {
        Fail(Where(name) + " is " + v->Describe() + ", expected an array of Single");
        return;
    }
    std::vector<float> values;
    values.reserve(n->values.size());
    // The element type was checked above, and the dereference relies on each element of such an
    // array holding a Single.
    for (const Value& e : n->values) values.push_back(*e.single());
    out = std::move(values);
}

// Null counts as an empty array and succeeds, whereas SingleArray reports null as an absent
// optional. out is cleared first, so it is also empty after a failure.
bool ObjectReader::ToInt32Array(const Value& v, const std::string& where, std::vector<int32_t>& out) {
    out.clear();
    if (v.isNull()) return true;
    const Node* n = v.object();
    if (!IsPrimitiveArray(n, PrimitiveType::Int32)) {
        Fail(where + " is " + v.Describe() + ", expected an array of Int32");
        return false;
    }
    out.reserve(n->values.size());
    for (const Value& e : n->values) out.push_back(static_cast<int32_t>(*e.integer()));
    return true;
}

// Check fine before the pointer: null with fine true means a null value, and null with fine false
// means that an error was recorded.
const Node* ObjectReader::ToObject(const Value& v, const std::string& where, std::string_view className, bool& fine) {
    fine = true;
    if (v.isNull()) return nullptr;
    const Node* n = v.object();
    if (!n || n->kind != NodeKind::Class || !n->cls || n->cls->name != className) {
        Fail(where + " is " + v.Describe() + ", expected an object of class " + std::string(className));
        fine = false;
        return nullptr;
    }
    return n;
}

void ObjectReader::StringList(std::string_view name, std::vector<std::string>& out) {
    // The overload below leaves items unset both for a missing member and for a null one. Testing
    // here first lets a missing member keep the caller's list, while null clears it.
    if (!Find(name)) return;
    std::optional<std::vector<std::optional<std::string>>> items;
    StringList(name, items);
    out.clear();
    if (!items) return;
    for (auto& item : *items)
        if (item) out.push_back(std::move(*item));  // a null item holds nothing to keep
}

// out is reset as soon as the member is found, so after null or an error it holds nothing. The
// strings are gathered in a local, so a partly read list never reaches the caller.
void ObjectReader::StringList(std::string_view name, std::optional<std::vector<std::optional<std::string>>>& out) {
    const Value* v = Find(name);
    if (!v) return;
    out.reset();
    if (v->isNull()) return;
    const Node* list = v->object();
    std::string where = Where(name);
    if (!list || list->kind != NodeKind::Class || !StartsWith(list->cls->name, kListPrefix))
        return Fail(where + " is " + v->Describe() + ", expected a List");
    ObjectReader r(list, where);
    int32_t size = 0;
    r.Int32("_size", size);
    if (!r.ok()) return Fail(r.error());
    // An absent or null _items counts as an array of length 0, which the size check below accepts
    // only together with a _size of 0.
    const Value* items = list->Find("_items");
    const Node* array = items ? items->object() : nullptr;
    if (items && !items->isNull() && (!array || (array->kind != NodeKind::StringArray && array->kind != NodeKind::ObjectArray)))
        return Fail(where + "._items is " + items->Describe() + ", expected an array of String");
    size_t length = array ? array->values.size() : 0;
    // _size may be smaller than the array, since lists keep spare slots: 5 items in 8 slots is
    // normal. It must not be larger, and this check also keeps the loop from running when there is
    // no array.
    if (size < 0 || static_cast<size_t>(size) > length)
        return Fail(where + " has _size " + std::to_string(size) + " for " + std::to_string(length) + " items");
    std::vector<std::optional<std::string>> read;
    read.reserve(static_cast<size_t>(size));
    for (int32_t i = 0; i < size; ++i) {
        const Value& e = array->values[static_cast<size_t>(i)];
        if (e.isNull()) {
            read.emplace_back();
            continue;
        }
        if (!e.object() || e.object()->kind != NodeKind::String)
            return Fail(where + " item " + std::to_string(i) + " is " + e.Describe() + ", expected a String");
        read.emplace_back(e.object()->text);
    }
    out = std::move(read);
}

// Hands each pair to onPair in stored order, along with this reader so that the callback can
// record errors on it. Pairs are passed on while later ones are still unchecked, so a caller must
// test ok() before relying on what it collected. A missing or null dictionary makes no calls.
void ObjectReader::Dictionary(std::string_view name,
                              const std::function<bool(const std::string&, const Value&, ObjectReader&)>& onPair) {
    const Value* v = Find(name);
    if (!v || v->isNull()) return;
    const Node* dict = v->object();
    std::string where = Where(name);
    if (!dict || dict->kind != NodeKind::Class || !StartsWith(dict->cls->name, kDictionaryPrefix))
        return Fail(where + " is " + v->Describe() + ", expected a Dictionary");
    const Value* hashSize = dict->Find("HashSize");
    if (!hashSize) return Fail(where + " lacks the member HashSize");
    int32_t size = 0;
    if (!ToInt32(*hashSize, where + ".HashSize", size)) return;
    if (size < 0) return Fail(where + " has a negative HashSize");
    if (size == 0) return;  // no table: .NET reads it as empty whatever follows
    const Value* pairs = dict->Find("KeyValuePairs");
    const Node* array = pairs ? pairs->object() : nullptr;
    // The array kind is checked loosely, because the loop checks each element to be an object with
    // a key and a value.
    if (!array || (array->kind != NodeKind::ObjectArray && array->kind != NodeKind::StringArray))
        return Fail(where + " has a table but its KeyValuePairs is " + (pairs ? pairs->Describe() : std::string("missing")));
    std::unordered_set<std::string> seen;
    for (size_t i = 0; i < array->values.size(); ++i) {
        const Value& e = array->values[i];
        const Node* pair = e.object();
        std::string at = where + " pair " + std::to_string(i);
        if (!pair || pair->kind != NodeKind::Class) return Fail(at + " is " + e.Describe() + ", expected a KeyValuePair");
        const Value* key = pair->Find("key");
        const Value* value = pair->Find("value");
        if (!key || !value) return Fail(at + " lacks its key or value");
        if (!key->object() || key->object()->kind != NodeKind::String)
            return Fail(at + " has the key " + key->Describe() + ", expected a String");
        const std::string& text = key->object()->text;
        // insert reports false in second when the key is already present, so a repeated key is
        // refused before onPair sees it again.
        if (!seen.insert(text).second) return Fail(where + " has the key \"" + text + "\" twice");
        // A false result ends the walk without recording an error here; a callback that means
        // failure has to report it itself.
        if (!onPair(text, *value, *this)) return;
    }
}

}  // namespace skarvel::nrbf
