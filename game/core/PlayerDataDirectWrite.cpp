// Writes a PlayerDataRecord straight to the bytes the graph writer makes of it (which are the
// bytes .NET's BinaryFormatter writes), without building the object graph: the same records
// in the same order, the same object numbering with its gaps, equal strings written once.
#include "game/core/PlayerDataCodec.h"

#include "engine/serialization/NrbfTypes.h"

#include <cstring>
#include <deque>
#include <new>
#include <stdexcept>
#include <unordered_map>

namespace skarvel {

namespace {

using nrbf::BinaryType;
using nrbf::PrimitiveType;
using nrbf::RecordType;

// The values index the per-kind arrays in Layouts, and kKinds is their length. A kind also tells
// PairCount and WritePairs which map type lies behind a void pointer, so a new kind needs a case
// in each of them and in ValueOf.
enum Kind : uint8_t { kLevels, kInt32, kInt64, kScore, kKinds };

struct MemberLayout {
    std::string name;
    BinaryType type;
    // Goes into the stream only for Primitive and PrimitiveArray members; typeName does so only
    // for SystemClass and Class members.
    PrimitiveType primitive = PrimitiveType::None;
    std::string typeName;
    bool gameClass = false;  // a Class member: the game's library follows its name
};

// Class() tells two layouts apart by address, not by content, so a layout has to stay where it is
// for as long as a writer uses it.
struct ClassLayout {
    std::string name;
    std::vector<MemberLayout> members;
};

MemberLayout P(std::string name, PrimitiveType p) { return {std::move(name), BinaryType::Primitive, p, {}, false}; }
MemberLayout S(std::string name, std::string type) { return {std::move(name), BinaryType::SystemClass, PrimitiveType::None, std::move(type), false}; }
MemberLayout Str(std::string name) { return {std::move(name), BinaryType::String, PrimitiveType::None, {}, false}; }

nrbf::DictionaryValue ValueOf(int kind) {
    switch (kind) {
    case kLevels: return nrbf::DictionaryValue::Int32Array();
    case kInt32: return nrbf::DictionaryValue::Int32();
    case kInt64: return nrbf::DictionaryValue::Int64();
    default: return nrbf::DictionaryValue::GameClass("PlayerData+Score");
    }
}

struct Layouts {
    ClassLayout profile, guid, list, comparer, score;
    // An empty dictionary has no KeyValuePairs member, so one class name comes with two member
    // lists. The two are separate layouts, which lets Class() notice the difference.
    ClassLayout dictionary[kKinds], dictionaryWithTable[kKinds], pair[kKinds];
    std::string pairArrayElement[kKinds];

    Layouts() {
        using T = PrimitiveType;
        auto dict = [](int kind) { return nrbf::StringDictionaryClass(ValueOf(kind).argument); };
        // The members stand in the order in which WriteProfile writes the values. The stream has
        // no tags between values, so a change here needs the same change there.
        profile = {"PlayerData",
                   {S("guid", "System.Guid"), S("deviceUuid", "System.Guid"), P("playerId", T::Int64), Str("invite"), Str("nick"),
                    P("premium", T::Boolean), Str("country"), P("underage", T::Boolean), P("coins", T::Int32), P("jams", T::Int32),
                    S("unlockedVehicles", nrbf::StringListClass()), S("equippedUpgradeLevels", dict(kLevels)),
                    S("availableUpgradeLevels", dict(kLevels)), S("bestDistances", dict(kInt32)), S("totalDistances", dict(kInt64)),
                    S("bestScores", dict(kScore)), P("coinDoublerValidTimestamp", T::Int64), P("lastFreeGiftTimestamp", T::Int64)}};
        guid = {std::string(nrbf::kGuidClass), {P("_a", T::Int32), P("_b", T::Int16), P("_c", T::Int16)}};
        // Adds the eight one-byte members _d to _k, which take bytes 8 to 15 in GuidValue.
        for (char m = 'd'; m <= 'k'; ++m) guid.members.push_back(P(std::string("_") + m, T::Byte));
        list = {nrbf::StringListClass(),
                {{"_items", BinaryType::StringArray, T::None, {}, false}, P("_size", T::Int32), P("_version", T::Int32)}};
        comparer = {nrbf::StringComparerClass(), {}};
        // Same order as the values in the Score case of WriteWork.
        score = {"PlayerData+Score",
                 {P("<Progress>k__BackingField", T::Single), P("<Completed>k__BackingField", T::Boolean),
                  P("<Distance>k__BackingField", T::Int32), P("<Time>k__BackingField", T::Single),
                  P("<Rank>k__BackingField", T::Int32), P("<Flag>k__BackingField", T::Boolean)}};
        for (int k = 0; k < kKinds; ++k) {
            nrbf::DictionaryValue v = ValueOf(k);
            std::string pairName = nrbf::StringPairClass(v.argument);
            dictionary[k] = {dict(k), {P("Version", T::Int32), S("Comparer", nrbf::StringComparerClass()), P("HashSize", T::Int32)}};
            dictionaryWithTable[k] = dictionary[k];
            // KeyValuePairs has to come last, because WriteDictionary writes the same three values
            // for both layouts and then adds the pair array's reference only when there are
            // entries.
            dictionaryWithTable[k].members.push_back(S("KeyValuePairs", pairName + "[]"));
            pair[k] = {pairName,
                       {Str("key"), {"value", v.member.type, v.member.primitive, v.member.typeName, v.member.type == BinaryType::Class}}};
            pairArrayElement[k] = pairName;
        }
    }
};

// Built once, on the first call, and shared by every writer; the pointers kept in classes_ point
// into it.
const Layouts& TheLayouts() {
    static const Layouts layouts;
    return layouts;
}

// Writes one record, once: Run moves the buffer out and the numbering is never reset. Objects are
// written breadth first: a member holds a reference, and the object itself waits in queue_ until
// those queued before it are done. Strings and structs are the exception and stand in place. The
// record is held by reference, and its addresses serve as object identities, so it must outlive
// the writer and stay unchanged meanwhile.
class DirectWriter {
public:
    explicit DirectWriter(const PlayerDataRecord& r) : r_(r), s_(TheLayouts()) {}

    std::vector<uint8_t> Run() {
        out_.reserve(8192);
        strings_.reserve(64);
        // The root is looked up before anything else and so gets id 1; the library, met when the
        // profile's class is written, gets 2.
        int32_t rootId = Lookup(&r_);
        Byte(static_cast<uint8_t>(RecordType::SerializationHeader));
        I32(rootId);
        I32(-1);
        I32(1);
        I32(0);
        WriteProfile(rootId);
        while (!queue_.empty()) {
            // Copied before the pop, which destroys the queued element; writing it may then queue
            // more work behind the rest.
            Work w = queue_.front();
            queue_.pop_front();
            WriteWork(w);
        }
        Byte(static_cast<uint8_t>(RecordType::MessageEnd));
        return std::move(out_);
    }

private:
    // What is queued to be written after the current object.
    struct Work {
        // The kind decides which type WriteWork casts what back to, so the two must be set as a
        // matching pair.
        enum class Kind : uint8_t { List, Items, EmptyItems, Dictionary, Comparer, Pairs, Levels, Score } kind;
        // A value of the outer Kind enum, read only for Dictionary and Pairs work.
        int kindOfValue = 0;
        const void* what = nullptr;      // the record's part it is written from
        const void* identity = nullptr;  // which object it is: what, unless one part makes two objects
        int32_t id = 0;
    };

    // ---- numbering, as the graph writer does it

    int32_t Next() { return next_++; }

    // The id of an object held by reference; isNew on its first meeting.
    int32_t Lookup(const void* node, bool* isNew = nullptr) {
        if (node == previous_) {
            if (isNew) *isNew = false;
            return ids_.at(node);
        }
        int32_t counter = Next();
        // try_emplace keeps the first id when the node is already known, and the counter just
        // taken becomes a gap.
        auto [it, inserted] = ids_.try_emplace(node, counter);
        previous_ = node;
        if (isNew) *isNew = inserted;
        return it->second;
    }

    // Writes the library record on the first call and only returns its id afterwards. It has to be
    // called before the first byte of a class record, or the library record would land in the
    // middle of it.
    int32_t Library() {
        if (library_ != 0) return library_;
        library_ = Next();
        // The library now counts as the object met last, so a repeat of the one before it takes a
        // new number.
        previous_ = &library_;
        Byte(static_cast<uint8_t>(RecordType::BinaryLibrary));
        I32(library_);
        String(nrbf::kGameLibrary);
        return library_;
    }

    // The one string object of each text.
    const void* StringNode(const std::string& text) {
        // The key is a view into the record's own text, not a copy. Equal texts at different
        // addresses all yield the address of the first one, which Lookup then numbers as a single
        // object.
        auto [it, inserted] = strings_.try_emplace(std::string_view(text), nullptr);
        if (inserted) it->second = &text;
        return it->second;
    }

    // ---- bytes

    void Byte(uint8_t b) { out_.push_back(b); }
    // Shifts put the low byte first whatever the byte order of the machine; I32, I64 and F32 all
    // go through here.
    void U32(uint32_t v) {
        uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
        out_.insert(out_.end(), b, b + 4);
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void I16(int16_t v) {
        auto u = static_cast<uint16_t>(v);
        Byte(static_cast<uint8_t>(u));
        Byte(static_cast<uint8_t>(u >> 8));
    }
    void I64(int64_t v) {
        auto u = static_cast<uint64_t>(v);
        U32(static_cast<uint32_t>(u));
        U32(static_cast<uint32_t>(u >> 32));
    }
    void F32(float f) {
        uint32_t bits;
        // Copies the bit pattern, so negative zero and NaN payloads are not normalised.
        std::memcpy(&bits, &f, sizeof bits);
        U32(bits);
    }
    // The length goes first, seven bits to a byte, low bits first, with the top bit set while more
    // follow. A length of 300 gives AC 02: the low seven bits are 0x2C, plus 0x80, and 300 >> 7 is
    // 2. The length counts bytes, not characters.
    void String(std::string_view s) {
        if (s.size() > 0x7FFFFFFF) throw std::length_error("a string longer than 2 GiB");
        auto n = static_cast<uint32_t>(s.size());
        while (n >= 0x80) {
            Byte(static_cast<uint8_t>(n | 0x80));
            n >>= 7;
        }
        Byte(static_cast<uint8_t>(n));
        out_.insert(out_.end(), s.begin(), s.end());
    }

    // The class record of an object: in full the first time its name is met, a ClassWithId
    // naming that first record when the member list is the same, in full again otherwise.
    void Class(const ClassLayout& c, int32_t id, bool game) {
        // Both library calls come before any byte of the class record. The loop covers a system
        // class with a game class as member, such as the score pair, whose own library stays 0.
        int32_t library = game ? Library() : 0;
        for (const MemberLayout& m : c.members)
            if (m.gameClass) Library();
        for (const auto& [layout, firstId] : classes_) {
            if (layout->name != c.name) continue;
            if (layout == &c) {
                Byte(static_cast<uint8_t>(RecordType::ClassWithId));
                I32(id);
                I32(firstId);
                return;
            }
            // If the first dictionary of a kind is empty and the next two have entries, both of
            // those are written in full, since classes_ still holds only the empty one's layout
            // under that name.
            FullClass(c, id, game, library);  // same name, other members: the first stays the one named
            return;
        }
        FullClass(c, id, game, library);
        classes_.emplace_back(&c, id);
    }

    void FullClass(const ClassLayout& c, int32_t id, bool game, int32_t library) {
        Byte(static_cast<uint8_t>(game ? RecordType::ClassWithMembersAndTypes : RecordType::SystemClassWithMembersAndTypes));
        I32(id);
        String(c.name);
        I32(static_cast<int32_t>(c.members.size()));
        // Three passes, because the format wants all the names, then all the type bytes, then the
        // extra type details of those members that have any.
        for (const MemberLayout& m : c.members) String(m.name);
        for (const MemberLayout& m : c.members) Byte(static_cast<uint8_t>(m.type));
        for (const MemberLayout& m : c.members) {
            switch (m.type) {
            case BinaryType::Primitive:
            case BinaryType::PrimitiveArray: Byte(static_cast<uint8_t>(m.primitive)); break;
            case BinaryType::SystemClass: String(m.typeName); break;
            case BinaryType::Class:
                String(m.typeName);
                // Uses the field and not the parameter, which is 0 when the class being written is
                // a system class.
                I32(library_);
                break;
            default: break;
            }
        }
        if (game) I32(library);
    }

    // ---- values

    void Text(const std::optional<std::string>& s) {
        if (!s) return Byte(static_cast<uint8_t>(RecordType::ObjectNull));
        TextValue(*s);
    }

    // The first meeting of a text writes the string itself in place; later ones write a reference
    // to its id. This holds across the whole record, so a dictionary key can refer to a nick
    // written earlier.
    void TextValue(const std::string& s) {
        bool isNew = false;
        int32_t id = Lookup(StringNode(s), &isNew);
        if (isNew) {
            Byte(static_cast<uint8_t>(RecordType::BinaryObjectString));
            I32(id);
            String(s);
        } else {
            Byte(static_cast<uint8_t>(RecordType::MemberReference));
            I32(id);
        }
    }

    // A reference to an object written later, queued on its first meeting.
    void Reference(Work w) {
        bool isNew = false;
        if (!w.identity) w.identity = w.what;
        w.id = Lookup(w.identity, &isNew);
        if (isNew) queue_.push_back(w);
        Byte(static_cast<uint8_t>(RecordType::MemberReference));
        I32(w.id);
    }

    void GuidValue(const Guid& g) {
        // A struct stored in place gets a negative id. The number comes from the shared counter
        // but skips Lookup, so the object met last stays the same. The guids become -3 and -4, and
        // the second one names -3 as its class record.
        Class(s_.guid, -Next(), false);
        const auto& b = g.bytes;
        // The first three fields are read high byte first and written low byte first: bytes 00 11
        // 22 33 make _a 0x00112233, which goes out as 33 22 11 00. The casts to uint32_t keep the
        // shift by 24 out of the sign bit of an int.
        I32(static_cast<int32_t>(uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3]));
        I16(static_cast<int16_t>(b[4] << 8 | b[5]));
        I16(static_cast<int16_t>(b[6] << 8 | b[7]));
        for (int i = 8; i < 16; ++i) Byte(b[i]);
    }

    template <class Map>
    void DictionaryMember(const Map& map, int kind) {
        if (!map) return Byte(static_cast<uint8_t>(RecordType::ObjectNull));
        // The map's type is lost here, so kind must be the one that PairCount and WritePairs cast
        // back to this exact type.
        Reference({Work::Kind::Dictionary, kind, &*map});
    }

    void WriteProfile(int32_t id) {
        Class(s_.profile, id, true);
        GuidValue(r_.guid);
        GuidValue(r_.deviceUuid);
        I64(r_.playerId);
        Text(r_.invite);
        Text(r_.nick);
        Byte(r_.premium ? 1 : 0);
        Text(r_.country);
        Byte(r_.underage ? 1 : 0);
        I32(r_.coins);
        I32(r_.jams);
        if (r_.unlockedVehicles) Reference({Work::Kind::List, 0, &*r_.unlockedVehicles});
        else Byte(static_cast<uint8_t>(RecordType::ObjectNull));
        DictionaryMember(r_.equippedUpgradeLevels, kLevels);
        DictionaryMember(r_.availableUpgradeLevels, kLevels);
        DictionaryMember(r_.bestDistances, kInt32);
        DictionaryMember(r_.totalDistances, kInt64);
        DictionaryMember(r_.bestScores, kScore);
        I64(r_.coinDoublerValidTimestamp);
        I64(r_.lastFreeGiftTimestamp);
    }

    using Items = std::vector<std::optional<std::string>>;

    void WriteWork(const Work& w) {
        switch (w.kind) {
        case Work::Kind::List: {
            const auto& items = *static_cast<const Items*>(w.what);
            Class(s_.list, w.id, false);
            // New lists share one empty item array.
            if (items.empty()) Reference({Work::Kind::EmptyItems, 0, &emptyItems_});
            else Reference({Work::Kind::Items, 0, w.what, static_cast<const char*>(w.what) + 1});  // the list's item array
            // _size and then _version: the version equals the size, as in a list filled by that
            // many Add calls.
            I32(static_cast<int32_t>(items.size()));
            I32(static_cast<int32_t>(items.size()));
            return;
        }
        case Work::Kind::EmptyItems:
            Byte(static_cast<uint8_t>(RecordType::ArraySingleString));
            I32(w.id);
            I32(0);
            return;
        case Work::Kind::Items: {
            const auto& items = *static_cast<const Items*>(w.what);
            // The array is as long as the capacity of a .NET list grown by adding: 4, then doubled
            // until the items fit. Five items give 8, with three nulls at the end.
            size_t capacity = 4;
            while (capacity < items.size()) capacity *= 2;
            // Capacities are powers of two, so the largest one let through is 2^30. The throw
            // abandons the whole buffer, including the list object already written.
            if (capacity > 0x7FFFFFFF) throw std::length_error("a list longer than the stream can hold");
            Byte(static_cast<uint8_t>(RecordType::ArraySingleString));
            I32(w.id);
            I32(static_cast<int32_t>(capacity));
            size_t nulls = 0;
            for (const auto& item : items) {
                if (!item) {
                    ++nulls;
                    continue;
                }
                // The nulls gathered so far have to go out before the next text, or the items
                // would shift position.
                Nulls(nulls);
                TextValue(*item);
            }
            // Null items at the end and the unused capacity form one run: five items with the last
            // one null leave 1 + 3 = 4 nulls in a single record.
            nulls += capacity - items.size();
            Nulls(nulls);
            return;
        }
        case Work::Kind::Comparer: Class(s_.comparer, w.id, false); return;
        case Work::Kind::Dictionary: WriteDictionary(w); return;
        case Work::Kind::Pairs: WritePairs(w); return;
        case Work::Kind::Levels: {
            const auto& levels = *static_cast<const std::vector<int32_t>*>(w.what);
            Byte(static_cast<uint8_t>(RecordType::ArraySinglePrimitive));
            I32(w.id);
            I32(static_cast<int32_t>(levels.size()));
            Byte(static_cast<uint8_t>(PrimitiveType::Int32));
            for (int32_t v : levels) I32(v);
            return;
        }
        case Work::Kind::Score: {
            const auto& s = *static_cast<const PlayerData::Score*>(w.what);
            Class(s_.score, w.id, true);
            F32(s.Progress);
            Byte(s.Completed ? 1 : 0);
            I32(s.Distance);
            F32(s.Time);
            I32(s.Rank);
            Byte(s.Flag ? 1 : 0);
            return;
        }
        }
    }

    // Writes a run in its shortest record and resets the caller's count. One null takes 1 byte, 2
    // to 255 take 2 bytes, and from 256 on 5 bytes; a run of zero writes nothing.
    void Nulls(size_t& nulls) {
        if (nulls == 1) {
            Byte(static_cast<uint8_t>(RecordType::ObjectNull));
        } else if (nulls > 1 && nulls < 256) {
            Byte(static_cast<uint8_t>(RecordType::ObjectNullMultiple256));
            Byte(static_cast<uint8_t>(nulls));
        } else if (nulls >= 256) {
            Byte(static_cast<uint8_t>(RecordType::ObjectNullMultiple));
            I32(static_cast<int32_t>(nulls));
        }
        nulls = 0;
    }

    size_t PairCount(const Work& w) const {
        switch (w.kindOfValue) {
        case kLevels: return static_cast<const StringMap<std::optional<std::vector<int32_t>>>*>(w.what)->size();
        case kInt32: return static_cast<const StringMap<int32_t>*>(w.what)->size();
        case kInt64: return static_cast<const StringMap<int64_t>*>(w.what)->size();
        default: return static_cast<const StringMap<std::optional<PlayerData::Score>>*>(w.what)->size();
        }
    }

    void WriteDictionary(const Work& w) {
        size_t count = PairCount(w);
        int k = w.kindOfValue;
        Class(count == 0 ? s_.dictionary[k] : s_.dictionaryWithTable[k], w.id, false);
        // The Version member: the entry count, as if each key had been added once.
        I32(static_cast<int32_t>(count));
        // All dictionaries refer to the same comparer object, so it is queued by the first one
        // only.
        Reference({Work::Kind::Comparer, 0, &comparer_});
        I32(count == 0 ? 0 : nrbf::DictionaryHashSize(count));
        // As with a list's items, the address one byte into the map gives the pair array its own
        // id, while what still points to the map for WritePairs.
        if (count > 0) Reference({Work::Kind::Pairs, k, w.what, static_cast<const char*>(w.what) + 1});  // its pair array
    }

    void WritePairs(const Work& w) {
        int k = w.kindOfValue;
        const void* map = w.what;
        size_t count = PairCount(w);
        Byte(static_cast<uint8_t>(RecordType::BinaryArray));
        I32(w.id);
        // Array type 0 is a plain single-dimension array; the rank of 1, the length and the
        // element type follow.
        Byte(0);
        I32(1);
        I32(static_cast<int32_t>(count));
        Byte(static_cast<uint8_t>(BinaryType::SystemClass));
        String(s_.pairArrayElement[k]);
        // Pairs are structs and stand in place with negative ids, in the map's own order. The key
        // comes before the value, as in the pair layout; level arrays and scores are only
        // referenced here and follow from the queue.
        auto pairs = [&](const auto& m, auto value) {
            for (const auto& [key, v] : m) {
                Class(s_.pair[k], -Next(), false);
                TextValue(key);
                value(v);
            }
        };
        switch (k) {
        case kLevels:
            pairs(*static_cast<const StringMap<std::optional<std::vector<int32_t>>>*>(map), [&](const std::optional<std::vector<int32_t>>& v) {
                if (!v) return Byte(static_cast<uint8_t>(RecordType::ObjectNull));
                Reference({Work::Kind::Levels, 0, &*v});
            });
            return;
        case kInt32: pairs(*static_cast<const StringMap<int32_t>*>(map), [&](int32_t v) { I32(v); }); return;
        case kInt64: pairs(*static_cast<const StringMap<int64_t>*>(map), [&](int64_t v) { I64(v); }); return;
        default:
            pairs(*static_cast<const StringMap<std::optional<PlayerData::Score>>*>(map), [&](const std::optional<PlayerData::Score>& v) {
                if (!v) return Byte(static_cast<uint8_t>(RecordType::ObjectNull));
                // Every all-zero score is the one NONE object, as in the game.
                if (v->SameAs(PlayerData::Score::NONE)) return Reference({Work::Kind::Score, 0, &none_});
                Reference({Work::Kind::Score, 0, &*v});
            });
            return;
        }
    }

    const PlayerDataRecord& r_;
    const Layouts& s_;
    std::vector<uint8_t> out_;
    int32_t next_ = 1;
    int32_t library_ = 0;
    const void* previous_ = nullptr;
    std::unordered_map<const void*, int32_t> ids_;
    // The views point into the record's strings, and the values are the addresses that stand for
    // those texts in ids_.
    std::unordered_map<std::string_view, const void*> strings_;
    // The first layout written under each class name, with the id of the object that carried it.
    std::vector<std::pair<const ClassLayout*, int32_t>> classes_;
    std::deque<Work> queue_;
    // This and comparer_ lend only their addresses, as identities for objects that have no part in
    // the record; their values are not read. none_ lends its address too, but its fields are
    // written out as the shared score.
    char emptyItems_ = 0;
    char comparer_ = 0;
    PlayerData::Score none_ = PlayerData::Score::NONE;
};

}  // namespace

// Returns nullopt on a length error or when memory runs out, with the reason in error if the
// caller passed one; the partly written buffer is dropped. On success error is left untouched.
// Other exceptions pass through to the caller.
std::optional<std::vector<uint8_t>> PlayerDataRecordCodec::ToNrbfDirect(const PlayerDataRecord& record, std::string* error) {
    try {
        DirectWriter writer(record);
        return writer.Run();
    } catch (const std::length_error& e) {
        if (error) *error = e.what();
    } catch (const std::bad_alloc&) {
        if (error) *error = "out of memory while writing the stream";
    }
    return std::nullopt;
}

}  // namespace skarvel
