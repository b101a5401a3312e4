// Reads a profile stream straight into a PlayerDataRecord, without building the object graph,
// when it is laid out as .NET's BinaryFormatter writes the game's PlayerData: the classes it
// holds with exactly their member lists. Anything else makes it give up (nullopt), and the
// graph reader takes the stream instead; so this reader never explains a failure, and builds
// no text on its way.
//
// The bounds of the graph reader hold here too: every length is checked against the bytes
// left before anything is allocated for it (a run of nulls may not stretch an array past
// them), so memory stays in proportion to the input, and the objects are counted against the
// same cap.
#include "game/core/PlayerDataCodec.h"

#include "engine/serialization/NrbfTypes.h"

#include <algorithm>
#include <cstring>

namespace skarvel {

namespace {

using nrbf::BinaryType;
using nrbf::PrimitiveType;
using nrbf::RecordType;

// Carries no message, because the graph reader supplies the explanation. Throwing it lets a helper
// at any depth abandon the whole read; FromNrbfDirect turns it into nullopt.
struct GiveUp {};

// The dictionaries' value kinds.
enum Kind : uint8_t { kLevels, kInt32, kInt64, kScore, kKinds };

// Tells ObjectRecord how to read the values of a matched class. Several known classes can share a
// shape, as the dictionaries do, and then kind tells them apart.
enum class Shape : uint8_t { Profile, Guid, List, Comparer, Dictionary, Pair, Score };

// Describes a member as the stream declares it: name, type byte, and then the extra information
// for that type, which is a primitive code or a class name.
struct ExpectedMember {
    std::string name;
    BinaryType type;
    PrimitiveType primitive = PrimitiveType::None;
    std::string typeName;  // SystemClass and Class members
};

// One class layout this reader accepts. A record in the stream matches on name, member count and
// the game flag first, and then on its members in order.
struct ExpectedClass {
    Shape shape;
    uint8_t kind = 0;      // Dictionary and Pair
    bool withTable = false;  // Dictionary: has KeyValuePairs
    bool game = false;     // a class of the game's library (record type 5)
    std::string name;
    std::vector<ExpectedMember> members;
};

// Maps a kind to the library's description of that value type, from which class names and member
// types are derived. The default branch serves kScore.
nrbf::DictionaryValue ValueOf(uint8_t kind) {
    switch (kind) {
    case kLevels: return nrbf::DictionaryValue::Int32Array();
    case kInt32: return nrbf::DictionaryValue::Int32();
    case kInt64: return nrbf::DictionaryValue::Int64();
    default: return nrbf::DictionaryValue::GameClass("PlayerData+Score");
    }
}

ExpectedMember Prim(std::string name, PrimitiveType p) { return {std::move(name), BinaryType::Primitive, p, {}}; }
ExpectedMember Sys(std::string name, std::string type) { return {std::move(name), BinaryType::SystemClass, PrimitiveType::None, std::move(type)}; }

// Lists 17 layouts: profile, GUID, string list, comparer and score, plus three for each of the
// four dictionary kinds. A class that isn't here sends the stream to the graph reader.
std::vector<ExpectedClass> MakeKnown() {
    std::vector<ExpectedClass> k;
    using P = PrimitiveType;
    ExpectedClass profile{Shape::Profile, 0, false, true, "PlayerData", {}};
    auto dict = [](uint8_t kind) { return nrbf::StringDictionaryClass(ValueOf(kind).argument); };
    // This is the order in which the stream holds the values, and the Profile case of ObjectRecord
    // reads them in that same sequence. A member added or moved here must be added or moved there
    // too, or the values after it are read from the wrong bytes.
    profile.members = {Sys("guid", "System.Guid"),
                       Sys("deviceUuid", "System.Guid"),
                       Prim("playerId", P::Int64),
                       {"invite", BinaryType::String, P::None, {}},
                       {"nick", BinaryType::String, P::None, {}},
                       Prim("premium", P::Boolean),
                       {"country", BinaryType::String, P::None, {}},
                       Prim("underage", P::Boolean),
                       Prim("coins", P::Int32),
                       Prim("jams", P::Int32),
                       Sys("unlockedVehicles", nrbf::StringListClass()),
                       Sys("equippedUpgradeLevels", dict(kLevels)),
                       Sys("availableUpgradeLevels", dict(kLevels)),
                       Sys("bestDistances", dict(kInt32)),
                       Sys("totalDistances", dict(kInt64)),
                       Sys("bestScores", dict(kScore)),
                       Prim("coinDoublerValidTimestamp", P::Int64),
                       Prim("lastFreeGiftTimestamp", P::Int64)};
    k.push_back(std::move(profile));

    ExpectedClass guid{Shape::Guid, 0, false, false, std::string(nrbf::kGuidClass), {}};
    guid.members = {Prim("_a", P::Int32), Prim("_b", P::Int16), Prim("_c", P::Int16)};
    // Runs from _d to _k, eight single bytes. With the 4, 2 and 2 bytes of _a, _b and _c that
    // makes the 16 bytes of a GUID.
    for (char m = 'd'; m <= 'k'; ++m) guid.members.push_back(Prim(std::string("_") + m, P::Byte));
    k.push_back(std::move(guid));

    k.push_back({Shape::List, 0, false, false, nrbf::StringListClass(),
                 {{"_items", BinaryType::StringArray, P::None, {}}, Prim("_size", P::Int32), Prim("_version", P::Int32)}});
    k.push_back({Shape::Comparer, 0, false, false, nrbf::StringComparerClass(), {}});
    // Adds each dictionary twice under one name, with three members and with four. .NET leaves out
    // KeyValuePairs when the dictionary has no table, so both forms occur, and the member count
    // tells them apart.
    for (uint8_t kind = 0; kind < kKinds; ++kind) {
        nrbf::DictionaryValue value = ValueOf(kind);
        std::string pair = nrbf::StringPairClass(value.argument);
        std::vector<ExpectedMember> members = {Prim("Version", P::Int32), Sys("Comparer", nrbf::StringComparerClass()),
                                               Prim("HashSize", P::Int32)};
        // Copies members instead of moving them, because the next lines extend the same list for
        // the form with a table.
        k.push_back({Shape::Dictionary, kind, false, false, dict(kind), members});
        members.push_back(Sys("KeyValuePairs", pair + "[]"));
        k.push_back({Shape::Dictionary, kind, true, false, dict(kind), members});
        // The value's type comes from the kind's description, so the four pair classes differ only
        // there and in their names.
        k.push_back({Shape::Pair, kind, false, false, pair,
                     {{"key", BinaryType::String, P::None, {}},
                      {"value", value.member.type, value.member.primitive, value.member.typeName}}});
    }
    k.push_back({Shape::Score, 0, false, true, "PlayerData+Score",
                 {Prim("<Progress>k__BackingField", P::Single), Prim("<Completed>k__BackingField", P::Boolean),
                  Prim("<Distance>k__BackingField", P::Int32), Prim("<Time>k__BackingField", P::Single),
                  Prim("<Rank>k__BackingField", P::Int32), Prim("<Flag>k__BackingField", P::Boolean)}});
    return k;
}

// Built on first use and not changed afterwards, so references to its entries stay valid;
// metadata_ keeps pointers to them.
const std::vector<ExpectedClass>& Known() {
    static const std::vector<ExpectedClass> known = MakeKnown();
    return known;
}

// One object of the stream, by id. Which fields mean something depends on kind.
struct Obj {
    // None marks an id that no object has taken yet. Define relies on it to find duplicates, and
    // Run to find references that lead nowhere.
    enum class Kind : uint8_t { None, String, Profile, List, Comparer, Dictionary, StringArray, Int32Array, PairArray, Score };
    Kind kind = Kind::None;
    uint8_t valueKind = 0;  // Dictionary, PairArray
    uint32_t a = 0;         // String: arena offset; List: items id; Dictionary: pairs id; arrays: first slot; Score: index
    uint32_t b = 0;         // String: length; List: size; arrays: length
    int32_t c = 0;          // Dictionary: HashSize; List: size as read
};

// A member or element value: null (id 0) or the id of an object; in-place values elsewhere.
struct Pair {
    int32_t key = 0;
    int32_t ref = 0;    // Levels and Score values
    int64_t number = 0; // Int32 and Int64 values
};

// The profile as first read. Strings and containers are held as ids, with 0 for null, because the
// objects they refer to may come later in the stream; Build looks them up once everything has been
// read.
struct ProfileFields {
    Guid guid, deviceUuid;
    int64_t playerId = 0;
    int32_t invite = 0, nick = 0, country = 0;
    bool premium = false, underage = false;
    int32_t coins = 0, jams = 0;
    int32_t containers[6] = {};  // unlockedVehicles, then the five dictionaries
    int64_t coinDoubler = 0, lastFreeGift = 0;
};

// Works in two steps: Run reads the records into flat tables indexed by id, then Build follows the
// ids and makes the record. The split is needed because a reference may point forward. An instance
// reads one stream, once, and the input bytes must outlive it, since strings and integer arrays
// are read in place.
class DirectReader {
public:
    DirectReader(std::span<const uint8_t> bytes, const nrbf::ReadLimits& limits)
        : d_(bytes.data()), n_(bytes.size()), maxNodes_(limits.maxNodes), budget_(limits.MemoryBudget(bytes.size())) {}

    PlayerDataRecord Run() {
        // The stream header: record type 0, the root's id, a header id that is ignored, then
        // version 1.0 as two integers.
        if (U8() != 0) throw GiveUp{};
        int32_t rootId = I32();
        I32();
        if (I32() != 1 || I32() != 0) throw GiveUp{};
        while (ReadTop()) {
        }
        // References can be checked only now, after the last record. This also covers ids that
        // Build never follows, such as a dictionary's comparer.
        for (int32_t id : references_)
            if (Get(id).kind == Obj::Kind::None) throw GiveUp{};
        // The root has to be the profile itself; a profile that is merely contained in another
        // object isn't accepted.
        if (rootId <= 0 || Get(rootId).kind != Obj::Kind::Profile) throw GiveUp{};
        return Build();
    }

private:
    // ---- bytes

    void Need(size_t k) const {
        // Relies on p_ never passing n_, so the subtraction can't wrap. Testing p_ + k against n_
        // instead could overflow for a huge k.
        if (n_ - p_ < k) throw GiveUp{};
    }
    size_t Remaining() const { return n_ - p_; }
    uint8_t U8() {
        Need(1);
        return d_[p_++];
    }
    uint32_t U32() {
        Need(4);
        // Assembles the value from low byte to high, so the result doesn't depend on the byte
        // order of the machine: 01 02 00 00 gives 1 + 2 * 256 = 513.
        uint32_t v = uint32_t{d_[p_]} | uint32_t{d_[p_ + 1]} << 8 | uint32_t{d_[p_ + 2]} << 16 | uint32_t{d_[p_ + 3]} << 24;
        p_ += 4;
        return v;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    int16_t I16() {
        Need(2);
        auto v = static_cast<uint16_t>(d_[p_] | d_[p_ + 1] << 8);
        p_ += 2;
        return static_cast<int16_t>(v);
    }
    int64_t I64() {
        // Two separate statements, because the low half comes first in the stream and the operands
        // of a single expression could be evaluated in either order.
        uint64_t lo = U32();
        uint64_t hi = U32();
        return static_cast<int64_t>(lo | hi << 32);
    }
    float F32() {
        uint32_t bits = U32();
        float f;
        // Copies the bit pattern, so the float is exactly the one stored, including the sign of a
        // zero.
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    int32_t Count() {
        int32_t n = I32();
        // Lengths are signed in the stream. A negative one must be stopped before callers cast it
        // to size_t, where it would become enormous.
        if (n < 0) throw GiveUp{};
        return n;
    }
    // A length-prefixed string, as the bytes of the stream.
    std::string_view Raw() {
        size_t length = 0;
        // Each byte gives seven bits of the length, lowest first, and its top bit says whether
        // another follows. AC 02 gives 44 + 2 * 128 = 300. The check at shift 35 allows five bytes
        // at most.
        for (int shift = 0;; shift += 7) {
            if (shift == 35) throw GiveUp{};
            uint8_t b = U8();
            length |= size_t{b & 0x7Fu} << shift;
            if (!(b & 0x80)) break;
        }
        Need(length);
        // The view points into the input and copies nothing, so a class name can be compared
        // without an allocation.
        std::string_view s(reinterpret_cast<const char*>(d_ + p_), length);
        p_ += length;
        return s;
    }

    // ---- objects

    Obj Get(int32_t id) const {
        // An id outside the table yields an empty Obj, so callers need only test the kind. The
        // result is a copy and isn't affected when the table grows.
        if (id <= 0 || static_cast<size_t>(id) >= objs_.size()) return Obj{};
        return objs_[static_cast<size_t>(id)];
    }

    // Books memory for what this reader and the record it makes will hold, against the graph
    // reader's budget for an input of this size.
    void Charge(size_t bytes) {
        // Compares against what is left of the budget instead of adding first, so a large request
        // can't overflow the sum. It also keeps charged_ from exceeding budget_.
        if (bytes > budget_ - charged_) throw GiveUp{};
        charged_ += bytes;
    }
    // An object, its table slot and what the record may make of it (a string, a vector).
    static constexpr size_t kObjectCost = sizeof(Obj) * 2 + 64;
    // An array slot or pair, and the record's entry for it.
    static constexpr size_t kSlotCost = 64;

    // A new object under id; ids are the writer's counter, so each costs a byte of input at
    // least and the table stays in proportion to it.
    Obj& Define(int32_t id) {
        Count1();
        if (id <= 0 || static_cast<size_t>(id) > n_) throw GiveUp{};
        // At least doubles the table, so rising ids don't cause a resize each time: with 8 slots,
        // id 9 gives 16 and id 40 gives 41. Growth can move the table, so the returned reference
        // is good only until the next Define.
        if (static_cast<size_t>(id) >= objs_.size()) objs_.resize(std::max(static_cast<size_t>(id) + 1, objs_.size() * 2));
        Obj& o = objs_[static_cast<size_t>(id)];
        // The slot counts as free until the caller sets kind, which it must do before anything
        // else is read.
        if (o.kind != Obj::Kind::None) throw GiveUp{};
        return o;
    }

    // A value type in place: a negative id, never referenced, but still unique.
    void DefineValue(int32_t id) {
        Count1();
        // Widens the id before negating it, because the negation of the smallest int32_t doesn't
        // fit in 32 bits.
        if (id >= 0 || static_cast<size_t>(-static_cast<int64_t>(id)) > n_) throw GiveUp{};
        // The id is used with its sign removed, so -3 takes slot 3. This table is separate from
        // objs_, so object 3 and value -3 can both exist.
        auto slot = static_cast<size_t>(-static_cast<int64_t>(id));
        if (slot >= values_.size()) values_.resize(std::max(slot + 1, values_.size() * 2));
        if (values_[slot]) throw GiveUp{};
        values_[slot] = true;
    }

    void Count1() {
        // Counts objects and in-place values together against the one cap, before the tables grow
        // for them.
        if (++nodes_ > maxNodes_) throw GiveUp{};
        Charge(kObjectCost);
    }

    void Library() {
        int32_t id = I32();
        // The library's name is read past and not compared, so a file may use any name. Only the
        // id matters, as class records refer to it.
        Raw();
        if (std::find(libraries_.begin(), libraries_.end(), id) != libraries_.end()) throw GiveUp{};
        libraries_.push_back(id);
    }

    // A class record's description, matched against the known classes; its object id in id.
    const ExpectedClass& ClassRecord(uint8_t record, int32_t& id) {
        // Leaves the position at the first member value. It doesn't register the object: the
        // caller does so with Define or DefineValue, depending on whether it is an object or a
        // value in place.
        id = I32();
        if (record == static_cast<uint8_t>(RecordType::ClassWithId)) {
            // The short form names an earlier object whose class description applies here too, so
            // no names or types follow.
            int32_t meta = I32();
            for (const auto& [metaId, cls] : metadata_)
                if (metaId == meta) return *cls;
            throw GiveUp{};
        }
        std::string_view name = Raw();
        int32_t count = Count();
        // 18 is the size of the two local arrays and the member count of the profile, the largest
        // known class. The test must come before the loops that fill the arrays.
        if (count > 18) throw GiveUp{};
        std::string_view names[18];
        uint8_t types[18];
        // The format groups the description by kind of information: the names, then the type
        // bytes, then the extra information. They need separate loops.
        for (int32_t i = 0; i < count; ++i) names[i] = Raw();
        for (int32_t i = 0; i < count; ++i) types[i] = U8();
        const ExpectedClass* match = nullptr;
        for (const ExpectedClass& c : Known())
            if (c.name == name && c.members.size() == static_cast<size_t>(count) &&
                c.game == (record == static_cast<uint8_t>(RecordType::ClassWithMembersAndTypes))) {
                match = &c;
                break;
            }
        if (!match) throw GiveUp{};
        // Reads the extra information while checking it. Types that carry none, such as String,
        // must consume nothing here, or the position would no longer fit the next member.
        for (int32_t i = 0; i < count; ++i) {
            const ExpectedMember& m = match->members[static_cast<size_t>(i)];
            if (names[i] != m.name || types[i] != static_cast<uint8_t>(m.type)) throw GiveUp{};
            switch (m.type) {
            case BinaryType::Primitive:
            case BinaryType::PrimitiveArray:
                if (U8() != static_cast<uint8_t>(m.primitive)) throw GiveUp{};
                break;
            case BinaryType::SystemClass:
                if (Raw() != m.typeName) throw GiveUp{};
                break;
            case BinaryType::Class:
                if (Raw() != m.typeName) throw GiveUp{};
                I32();  // the library: whichever the file names
                break;
            default: break;
            }
        }
        if (match->game) {
            int32_t library = I32();
            // The library record has to come before the class that refers to it.
            if (std::find(libraries_.begin(), libraries_.end(), library) == libraries_.end()) throw GiveUp{};
        }
        // Keeps the description under this object's id for later short records. An id that already
        // has an entry keeps the first one.
        if (std::none_of(metadata_.begin(), metadata_.end(), [&](const auto& e) { return e.first == id; }))
            metadata_.emplace_back(id, match);
        return *match;
    }

    // A string written in full: its object, with the text in the arena.
    int32_t StringRecord() {
        int32_t id = I32();
        std::string_view raw = Raw();
        Obj& o = Define(id);
        o.kind = Obj::Kind::String;
        // Stores an offset and not a pointer, because the arena can move when later strings are
        // appended.
        o.a = static_cast<uint32_t>(arena_.size());
        // Pure ASCII is the same before and after decoding and is appended directly; other text
        // goes through the decoder. The length is taken from the arena afterwards, since decoded
        // text may differ in length from the raw bytes.
        bool ascii = std::all_of(raw.begin(), raw.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
        if (ascii) arena_.append(raw);
        else arena_ += nrbf::DecodeUtf8(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
        Charge(2 * (arena_.size() - o.a));  // the arena's copy and the record's
        o.b = static_cast<uint32_t>(arena_.size() - o.a);
        return id;
    }

    // A member or element that holds an object: null, a reference, or a string in full.
    // Element context also takes runs of nulls, their length in nulls.
    int32_t Ref(size_t* nulls = nullptr) {
        // Repeats only to get past library records, which may stand before the actual value.
        for (;;) {
            uint8_t record = U8();
            switch (static_cast<RecordType>(record)) {
            case RecordType::ObjectNull: return 0;
            case RecordType::MemberReference: {
                int32_t id = I32();
                if (id <= 0) throw GiveUp{};
                // Remembered and not looked up, because the object may not have been read yet; Run
                // checks the whole list at the end.
                references_.push_back(id);
                return id;
            }
            case RecordType::BinaryObjectString: return StringRecord();
            case RecordType::ObjectNullMultiple256:
            case RecordType::ObjectNullMultiple:
                // A run of nulls makes sense only among array elements. A single member passes no
                // counter, so a run there makes the reader give up.
                if (!nulls) throw GiveUp{};
                *nulls = record == static_cast<uint8_t>(RecordType::ObjectNullMultiple256) ? U8() : static_cast<size_t>(Count());
                // A run of zero would fill no slot. For a plain null or a reference the counter
                // isn't touched and keeps the caller's 1.
                if (*nulls == 0) throw GiveUp{};
                return 0;
            case RecordType::BinaryLibrary: Library(); continue;
            default: throw GiveUp{};
            }
        }
    }

    Guid GuidInPlace() {
        uint8_t record = U8();
        while (record == static_cast<uint8_t>(RecordType::BinaryLibrary)) {
            Library();
            record = U8();
        }
        if (record != static_cast<uint8_t>(RecordType::ClassWithId) &&
            record != static_cast<uint8_t>(RecordType::SystemClassWithMembersAndTypes))
            throw GiveUp{};
        int32_t id = 0;
        // The class is checked before the id is registered, so no other value type is taken for a
        // GUID.
        if (ClassRecord(record, id).shape != Shape::Guid) throw GiveUp{};
        DefineValue(id);
        auto a = static_cast<uint32_t>(I32());
        auto b = static_cast<uint16_t>(I16());
        auto c = static_cast<uint16_t>(I16());
        Guid g;
        // The stream holds the first three parts as little-endian numbers, while Guid keeps the
        // high byte first. For _a the stream bytes 04 03 02 01 make 0x01020304, stored as 01 02 03
        // 04. The last eight are single bytes and keep their order.
        g.bytes[0] = static_cast<uint8_t>(a >> 24);
        g.bytes[1] = static_cast<uint8_t>(a >> 16);
        g.bytes[2] = static_cast<uint8_t>(a >> 8);
        g.bytes[3] = static_cast<uint8_t>(a);
        g.bytes[4] = static_cast<uint8_t>(b >> 8);
        g.bytes[5] = static_cast<uint8_t>(b);
        g.bytes[6] = static_cast<uint8_t>(c >> 8);
        g.bytes[7] = static_cast<uint8_t>(c);
        for (int i = 0; i < 8; ++i) g.bytes[8 + i] = U8();
        return g;
    }

    // One record at the top level; false at MessageEnd.
    bool ReadTop() {
        uint8_t record = U8();
        // Objects, arrays and strings may come in any order at this level. The result of the
        // helpers isn't needed here, because they enter what they read into the tables.
        switch (static_cast<RecordType>(record)) {
        case RecordType::BinaryLibrary: Library(); return true;
        case RecordType::MessageEnd: return false;
        case RecordType::BinaryObjectString: StringRecord(); return true;
        case RecordType::ClassWithId:
        case RecordType::SystemClassWithMembersAndTypes:
        case RecordType::ClassWithMembersAndTypes: ObjectRecord(record); return true;
        case RecordType::ArraySingleString: StringArray(); return true;
        case RecordType::ArraySinglePrimitive: Int32Array(); return true;
        case RecordType::BinaryArray: PairArray(); return true;
        default: throw GiveUp{};
        }
    }

    void ObjectRecord(uint8_t record) {
        int32_t id = 0;
        const ExpectedClass& cls = ClassRecord(record, id);
        switch (cls.shape) {
        case Shape::Profile: {
            Obj& o = Define(id);
            o.kind = Obj::Kind::Profile;
            // There is one profile_, so a second profile would overwrite the first; the reader
            // gives up instead.
            if (haveProfile_) throw GiveUp{};
            haveProfile_ = true;
            ProfileFields& f = profile_;
            f.guid = GuidInPlace();
            f.deviceUuid = GuidInPlace();
            f.playerId = I64();
            f.invite = Ref();
            f.nick = Ref();
            f.premium = U8() != 0;
            f.country = Ref();
            f.underage = U8() != 0;
            f.coins = I32();
            f.jams = I32();
            // Fills the ids in member order: the vehicle list at index 0, then the dictionaries
            // from equippedUpgradeLevels at 1 to bestScores at 5. Build uses the same indexes.
            for (int32_t& c : f.containers) c = Ref();
            f.coinDoubler = I64();
            f.lastFreeGift = I64();
            return;
        }
        case Shape::List: {
            // Ref is called before Define, because a string written in place defines an object of
            // its own and can move the table, which would leave an earlier reference dangling.
            int32_t items = Ref();
            int32_t size = I32();
            I32();
            Obj& o = Define(id);
            o.kind = Obj::Kind::List;
            o.a = static_cast<uint32_t>(items);
            // Kept as read, possibly negative; List checks it against the array, which may not
            // have been read yet.
            o.c = size;
            return;
        }
        case Shape::Comparer: Define(id).kind = Obj::Kind::Comparer; return;
        case Shape::Dictionary: {
            I32();
            Ref();  // the comparer: checked to exist, else unused
            int32_t hashSize = I32();
            // The form without a table has no such member in the stream, so nothing may be read
            // for it, and 0 stands for the missing id.
            int32_t pairs = cls.withTable ? Ref() : 0;
            Obj& o = Define(id);
            o.kind = Obj::Kind::Dictionary;
            o.valueKind = cls.kind;
            o.a = static_cast<uint32_t>(pairs);
            o.c = hashSize;
            return;
        }
        case Shape::Score: {
            PlayerData::Score s = PlayerData::Score::NONE;
            s.Progress = F32();
            s.Completed = U8() != 0;
            s.Distance = I32();
            s.Time = F32();
            s.Rank = I32();
            s.Flag = U8() != 0;
            Obj& o = Define(id);
            o.kind = Obj::Kind::Score;
            // The score itself goes into its own table and the object holds the index, which keeps
            // Obj small. Entries that share one score refer to the same index.
            o.a = static_cast<uint32_t>(scores_.size());
            scores_.push_back(s);
            return;
        }
        default: throw GiveUp{};  // value types only in place
        }
    }

    void StringArray() {
        int32_t id = I32();
        auto length = static_cast<size_t>(Count());
        // Limits the length by the bytes left, even though a run of nulls could describe more
        // elements than it takes bytes.
        if (length > Remaining()) throw GiveUp{};
        Charge(length * kSlotCost);
        // The object is filled in before the elements are read, because a string among them calls
        // Define and can invalidate o.
        Obj& o = Define(id);
        o.kind = Obj::Kind::StringArray;
        o.a = static_cast<uint32_t>(slots_.size());
        o.b = static_cast<uint32_t>(length);
        size_t filled = 0;
        // Advances by the number of slots each record covers. For length 5, a string, a run of
        // three nulls and a reference bring filled to 1, 4 and 5. A run that goes beyond the end
        // is refused.
        while (filled < length) {
            size_t nulls = 1;
            int32_t ref = Ref(&nulls);
            if (nulls > length - filled) throw GiveUp{};
            slots_.insert(slots_.end(), nulls, ref);
            filled += nulls;
        }
    }

    void Int32Array() {
        int32_t id = I32();
        auto length = static_cast<size_t>(Count());
        // Divides the bytes left by 4 instead of multiplying the length, so the comparison can't
        // overflow.
        if (U8() != static_cast<uint8_t>(PrimitiveType::Int32) || length > Remaining() / 4) throw GiveUp{};
        Charge(length * sizeof(int32_t));
        Obj& o = Define(id);
        o.kind = Obj::Kind::Int32Array;
        // Here a is a position in the input, not an index into a table. The integers stay where
        // they are, and Build decodes them when an entry refers to them.
        o.a = static_cast<uint32_t>(p_);
        o.b = static_cast<uint32_t>(length);
        p_ += length * 4;
    }

    void PairArray() {
        int32_t id = I32();
        uint8_t arrayType = U8();
        int32_t rank = I32();
        auto length = static_cast<size_t>(Count());
        // Accepts only a plain one-dimensional array whose elements are of a system class. Other
        // array types carry further fields that aren't read here.
        if (arrayType != 0 || rank != 1 || U8() != static_cast<uint8_t>(BinaryType::SystemClass)) throw GiveUp{};
        std::string_view element = Raw();
        // kKinds is one past the last real kind and serves as "not found".
        uint8_t kind = kKinds;
        for (const ExpectedClass& c : Known())
            if (c.shape == Shape::Pair && c.name == element) kind = c.kind;
        if (kind == kKinds || length > Remaining()) throw GiveUp{};
        Charge(length * kSlotCost);
        Obj& o = Define(id);
        o.kind = Obj::Kind::PairArray;
        o.valueKind = kind;
        o.a = static_cast<uint32_t>(pairs_.size());
        o.b = static_cast<uint32_t>(length);
        // Pairs are value types and are written inside the array, one record after another. A pair
        // adds only strings and libraries to the tables, so the entries of this array stay next to
        // each other in pairs_.
        for (size_t i = 0; i < length; ++i) {
            uint8_t record = U8();
            while (record == static_cast<uint8_t>(RecordType::BinaryLibrary)) {
                Library();
                record = U8();
            }
            if (record != static_cast<uint8_t>(RecordType::ClassWithId) &&
                record != static_cast<uint8_t>(RecordType::SystemClassWithMembersAndTypes))
                throw GiveUp{};
            int32_t pairId = 0;
            const ExpectedClass& cls = ClassRecord(record, pairId);
            // A short class record could name any earlier class, so each pair is checked to be of
            // the array's own kind.
            if (cls.shape != Shape::Pair || cls.kind != kind) throw GiveUp{};
            DefineValue(pairId);
            Pair pair;
            pair.key = Ref();
            // Numbers stand in the pair itself; arrays and scores are separate objects, for which
            // only the id is kept.
            if (kind == kInt32) pair.number = I32();
            else if (kind == kInt64) pair.number = I64();
            else pair.ref = Ref();
            pairs_.push_back(pair);
        }
    }

    // ---- the record

    std::optional<std::string> Text(int32_t ref) {
        // Null gives nullopt, which differs from an empty string, an object of length 0.
        if (ref == 0) return std::nullopt;
        const Obj& o = Get(ref);
        if (o.kind != Obj::Kind::String) throw GiveUp{};
        return std::string(arena_, o.a, o.b);
    }

    std::optional<std::vector<std::optional<std::string>>> List(int32_t ref) {
        if (ref == 0) return std::nullopt;
        const Obj& list = Get(ref);
        if (list.kind != Obj::Kind::List) throw GiveUp{};
        size_t length = 0, first = 0;
        // A list without an array is taken to have length 0, so it passes only with a size of 0
        // and then gives a present, empty list.
        if (list.a != 0) {
            const Obj& items = Get(static_cast<int32_t>(list.a));
            if (items.kind != Obj::Kind::StringArray) throw GiveUp{};
            length = items.b;
            first = items.a;
        }
        // The array can be longer than the list, as .NET lists keep spare capacity: with four
        // slots and a size of 3, the fourth is ignored. The size must not exceed the array, since
        // the loop below reads that many slots.
        if (list.c < 0 || static_cast<size_t>(list.c) > length) throw GiveUp{};
        std::vector<std::optional<std::string>> out;
        out.reserve(static_cast<size_t>(list.c));
        for (size_t i = 0; i < static_cast<size_t>(list.c); ++i) out.push_back(Text(slots_[first + i]));
        return out;
    }

    // The pairs of a dictionary of the given kind, each key once; value(pair) converts one.
    template <class V, class Value>
    std::optional<StringMap<V>> Dictionary(int32_t ref, uint8_t kind, Value value) {
        if (ref == 0) return std::nullopt;
        const Obj& dict = Get(ref);
        if (dict.kind != Obj::Kind::Dictionary || dict.valueKind != kind || dict.c < 0) throw GiveUp{};
        StringMap<V> out;
        if (dict.c == 0) return out;  // no table: read as empty whatever follows
        const Obj& array = Get(static_cast<int32_t>(dict.a));
        if (array.kind != Obj::Kind::PairArray || array.valueKind != kind) throw GiveUp{};
        // keys_ is a member so that its memory is reused from one dictionary to the next. Its
        // views point into arena_, which doesn't grow once Build has started.
        keys_.clear();
        out.reserve(array.b);
        for (size_t i = array.a; i < array.a + array.b; ++i) {
            const Pair& pair = pairs_[i];
            const Obj& key = Get(pair.key);
            if (key.kind != Obj::Kind::String) throw GiveUp{};
            std::string_view text(arena_.data() + key.a, key.b);
            keys_.push_back(text);
            out.emplace_back(std::string(text), value(pair));
        }
        // Sorts the separate list of keys, so that out keeps the order of the stream. Equal keys
        // end up side by side: a, b, a becomes a, a, b, and the reader gives up.
        std::sort(keys_.begin(), keys_.end());
        if (std::adjacent_find(keys_.begin(), keys_.end()) != keys_.end()) throw GiveUp{};
        return out;
    }

    // Runs after the whole stream has been read, so ids can be followed in any direction. A
    // reference to an object of the wrong kind is discovered here and still makes the reader give
    // up.
    PlayerDataRecord Build() {
        const ProfileFields& f = profile_;
        PlayerDataRecord r;
        r.guid = f.guid;
        r.deviceUuid = f.deviceUuid;
        r.playerId = f.playerId;
        r.invite = Text(f.invite);
        r.nick = Text(f.nick);
        r.premium = f.premium;
        r.country = Text(f.country);
        r.underage = f.underage;
        r.coins = f.coins;
        r.jams = f.jams;
        r.unlockedVehicles = List(f.containers[0]);
        auto levels = [this](const Pair& p) -> std::optional<std::vector<int32_t>> {
            if (p.ref == 0) return std::nullopt;
            const Obj& a = Get(p.ref);
            if (a.kind != Obj::Kind::Int32Array) throw GiveUp{};
            std::vector<int32_t> v(a.b);
            for (size_t i = 0; i < a.b; ++i) {
                // Element i starts 4 * i bytes after the array's position: for an array at 100,
                // element 2 is at 108. Int32Array has already checked that the whole array lies
                // within the input.
                const uint8_t* e = d_ + a.a + 4 * i;
                v[i] = static_cast<int32_t>(uint32_t{e[0]} | uint32_t{e[1]} << 8 | uint32_t{e[2]} << 16 | uint32_t{e[3]} << 24);
            }
            return v;
        };
        r.equippedUpgradeLevels = Dictionary<std::optional<std::vector<int32_t>>>(f.containers[1], kLevels, levels);
        r.availableUpgradeLevels = Dictionary<std::optional<std::vector<int32_t>>>(f.containers[2], kLevels, levels);
        // The number was widened from 32 bits when it was read, so narrowing it gives back the
        // same value.
        r.bestDistances = Dictionary<int32_t>(f.containers[3], kInt32, [](const Pair& p) { return static_cast<int32_t>(p.number); });
        r.totalDistances = Dictionary<int64_t>(f.containers[4], kInt64, [](const Pair& p) { return p.number; });
        r.bestScores = Dictionary<std::optional<PlayerData::Score>>(
            f.containers[5], kScore, [this](const Pair& p) -> std::optional<PlayerData::Score> {
                if (p.ref == 0) return std::nullopt;
                const Obj& s = Get(p.ref);
                if (s.kind != Obj::Kind::Score) throw GiveUp{};
                // Returns a copy, so entries that shared one score object in the file become
                // independent values in the record.
                return scores_[s.a];
            });
        r.coinDoublerValidTimestamp = f.coinDoubler;
        r.lastFreeGiftTimestamp = f.lastFreeGift;
        return r;
    }

    const uint8_t* d_;
    size_t n_;
    // The next byte to read. Need is called before it moves, which keeps it at or below n_.
    size_t p_ = 0;
    size_t maxNodes_;
    size_t budget_;
    size_t charged_ = 0;
    size_t nodes_ = 0;
    // Indexed by object id; slot 0 stays unused because 0 means null.
    std::vector<Obj> objs_;
    std::vector<bool> values_;
    std::vector<int32_t> libraries_;
    // Object ids with the class each was described by, for the short class records. It is searched
    // in order, which suits the few known classes.
    std::vector<std::pair<int32_t, const ExpectedClass*>> metadata_;
    std::vector<int32_t> references_;
    // Elements of the string arrays, one array after another; an array's Obj holds its first index
    // and its length.
    std::vector<int32_t> slots_;
    std::vector<Pair> pairs_;
    std::vector<PlayerData::Score> scores_;
    std::vector<std::string_view> keys_;
    // Holds the text of the strings end to end, without separators, so a string is found only by
    // the offset and length in its Obj.
    std::string arena_;
    bool haveProfile_ = false;
    ProfileFields profile_;
};

}  // namespace

std::optional<PlayerDataRecord> PlayerDataRecordCodec::FromNrbfDirect(std::span<const uint8_t> bytes, const nrbf::ReadLimits& limits) {
    try {
        DirectReader reader(bytes, limits);
        return reader.Run();
    } catch (const GiveUp&) {
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace skarvel
