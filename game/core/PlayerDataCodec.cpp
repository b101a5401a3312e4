/*
 * Converts a player profile between memory, NRBF bytes and canonical JSON text.
 * PlayerDataRecordCodec works on PlayerDataRecord, which can tell null from empty; PlayerDataCodec
 * wraps it, calling Of before writing and ToPlayerData after reading, so the game never handles
 * those nulls. Reading NRBF tries the direct reader first and falls back to the object graph,
 * while writing goes to the direct writer. The member list is repeated in the record conversions,
 * the graph reader and writer, and the JSON reader and writer, so a new member has to be added to
 * them together.
 */
#include "game/core/PlayerDataCodec.h"

#include "engine/serialization/RecordCodec.h"

namespace skarvel {

namespace {

using nrbf::Graph;
using nrbf::MemberType;
using nrbf::Node;
using nrbf::Value;
using records::Json;

// Names the root class in NRBF and also stands as the "type" entry of the JSON, so changing it
// changes both formats.
constexpr std::string_view kClass = "PlayerData";
constexpr std::string_view kScoreClass = "PlayerData+Score";

// ---- NRBF

Node* ScoreNode(Graph& graph, const PlayerData::Score& s) {
    // One class description for every score of every file.
    static const std::shared_ptr<const nrbf::ClassInfo> cls = [] {
        // The scratch graph exists only to let the builder produce a class description; its zero
        // values are thrown away. The shared pointer keeps the description alive after scratch is
        // gone, and the static makes this run once per process.
        Graph scratch;
        return nrbf::ObjectBuilder(scratch, std::string(kScoreClass), nrbf::kGameLibrary)
            .Single("<Progress>k__BackingField", 0)
            .Bool("<Completed>k__BackingField", false)
            .Int32("<Distance>k__BackingField", 0)
            .Single("<Time>k__BackingField", 0)
            .Int32("<Rank>k__BackingField", 0)
            .Bool("<Flag>k__BackingField", false)
            .Finish()
            ->cls;
    }();
    // The node shares the static description instead of building its own, so a score costs only
    // its values here.
    Node* n = graph.NewClass(cls);
    // Values are matched to members by position, so this order must follow the builder calls
    // above. Swapping Distance and Rank, both Int32, would raise no type error and would silently
    // exchange the two numbers.
    n->values = {Value::Single(s.Progress), Value::Boolean(s.Completed), Value::Int32(s.Distance),
                 Value::Single(s.Time),     Value::Int32(s.Rank),        Value::Boolean(s.Flag)};
    return n;
}

// Reads one value of bestScores. False means failure, with the error held by outer; true with an
// empty out means the file stores a null score. Keeping the two apart lets a null survive into the
// record.
bool ReadScore(nrbf::ObjectReader& outer, const Value& v, const std::string& where, std::optional<PlayerData::Score>& out) {
    bool fine = true;
    const Node* node = outer.ToObject(v, where, kScoreClass, fine);
    // A null node can mean either a failed conversion or a real null, so the flag has to be tested
    // before the pointer.
    if (!fine) return false;
    out.reset();
    if (!node) return true;
    // Starting from NONE gives a member that the file lacks its default value.
    PlayerData::Score s = PlayerData::Score::NONE;
    nrbf::ObjectReader r(node, where);
    // Lets the plain names used below match the "<Progress>k__BackingField" style of names as
    // well.
    r.AcceptBackingFields();
    r.Single("Progress", s.Progress);
    r.Bool("Completed", s.Completed);
    r.Int32("Distance", s.Distance);
    r.Single("Time", s.Time);
    r.Int32("Rank", s.Rank);
    r.Bool("Flag", s.Flag);
    if (!r.ok()) {
        // The nested reader keeps its own error, which would be lost with it when this function
        // returns, so it is handed to the outer reader that the caller checks.
        outer.Fail(r.error());
        return false;
    }
    out = s;
    return true;
}

// Reads one upgrade array. Null gives an empty optional, while an array of length 0 gives a
// present, empty vector. The numbers are collected in a local first, so a failed read leaves out
// null and not half filled.
bool ReadLevels(nrbf::ObjectReader& r, const Value& v, const std::string& where, std::optional<std::vector<int32_t>>& out) {
    out.reset();
    if (v.isNull()) return true;
    std::vector<int32_t> levels;
    if (!r.ToInt32Array(v, where, levels)) return false;
    out = std::move(levels);
    return true;
}

// ---- JSON

std::string ScoreText(const PlayerData::Score& s) {
    // Writes the score on one line. The names here are the ones that the bestScores reader in
    // FromJson asks for, so a rename has to be made in both places.
    return "{\"Progress\": " + canonical::Single(s.Progress) + ", \"Completed\": " + canonical::Bool(s.Completed) +
           ", \"Distance\": " + canonical::Int(s.Distance) + ", \"Time\": " + canonical::Single(s.Time) +
           ", \"Rank\": " + canonical::Int(s.Rank) + ", \"Flag\": " + canonical::Bool(s.Flag) + "}";
}

// Calls text only when there is a value; the formatter passed in therefore never has to deal with
// the outer null itself.
template <class T, class Text>
std::string OrNull(const std::optional<T>& v, Text text) {
    return v ? text(*v) : std::string("null");
}

// A map member: null, or an object of its entries.
template <class V, class Text>
void MapMember(canonical::Object& o, std::string_view name, const PlayerDataRecord::Map<V>& map, Text text) {
    // Tests whether the map is present, not whether it has entries: an empty map still goes to
    // MapObject and stays distinct from null.
    if (map) {
        o.Child(std::string(name), records::MapObject(*map, text));
    } else {
        o.Leaf(std::string(name), "null");
    }
}

// Takes the defaults of the game for the nulls of a map.
template <class V, class W, class Convert>
StringMap<W> Defaulted(const PlayerDataRecord::Map<V>& map, Convert convert) {
    // A null map leaves this empty. Otherwise the entries keep their order, and convert decides
    // what a null value becomes.
    StringMap<W> out;
    if (map) {
        out.reserve(map->size());
        for (const auto& [key, value] : *map) out.emplace_back(key, convert(value));  // keys are unique already
    }
    return out;
}

// Wraps a plain map in the optional that the record expects. An empty map comes out as present and
// empty, never as null.
template <class V>
PlayerDataRecord::Map<V> Present(const StringMap<V>& map) {
    return map;
}

}  // namespace

// ---- the file's own form

PlayerDataRecord PlayerDataRecord::Of(const PlayerData& d) {
    // Builds the record for writing. Containers are set even when they are empty, because leaving
    // one unset would write a null where the game has an empty container.
    PlayerDataRecord r;
    r.guid = d.guid;
    r.deviceUuid = d.deviceUuid;
    r.playerId = d.playerId;
    r.invite = d.invite;
    r.nick = d.nick;
    r.premium = d.premium;
    r.country = d.country;
    r.underage = d.underage;
    r.coins = d.coins;
    r.jams = d.jams;
    // Constructs the list from the range, turning each string into a present optional. With no
    // vehicles this still yields a present list of length 0.
    r.unlockedVehicles.emplace(d.unlockedVehicles.begin(), d.unlockedVehicles.end());
    auto levels = [](const StringMap<std::vector<int32_t>>& map) {
        // The value type changes from a vector to an optional vector, so the map can't be copied
        // whole and is rebuilt pair by pair.
        StringMap<std::optional<std::vector<int32_t>>> out;
        out.reserve(map.size());
        for (const auto& [key, value] : map) out.emplace_back(key, value);  // keys are unique already
        return out;
    };
    r.equippedUpgradeLevels = levels(d.equippedUpgradeLevels);
    r.availableUpgradeLevels = levels(d.availableUpgradeLevels);
    r.bestDistances = Present(d.bestDistances);
    r.totalDistances = Present(d.totalDistances);
    // Must come before the loop: it makes the map present even if there are no scores, and the
    // lines below dereference it.
    r.bestScores.emplace();
    r.bestScores->reserve(d.bestScores.size());
    for (const auto& [key, value] : d.bestScores) r.bestScores->emplace_back(key, value);
    r.coinDoublerValidTimestamp = d.coinDoublerValidTimestamp;
    r.lastFreeGiftTimestamp = d.lastFreeGiftTimestamp;
    return r;
}

// This direction loses information: after it, a null container and an empty one look the same.
// Converting a record to PlayerData and back with Of can therefore give a different record, which
// is why tools that must preserve the file stay on PlayerDataRecord.
PlayerData PlayerDataRecord::ToPlayerData() const {
    PlayerData d;
    d.guid = guid;
    d.deviceUuid = deviceUuid;
    d.playerId = playerId;
    d.invite = invite;
    d.nick = nick;
    d.premium = premium;
    d.country = country;
    d.underage = underage;
    d.coins = coins;
    d.jams = jams;
    // Null items are skipped, so later ones move up: "a", null, "b" becomes "a", "b".
    if (unlockedVehicles)
        for (const auto& v : *unlockedVehicles)
            if (v) d.unlockedVehicles.push_back(*v);
    auto levels = [](const std::optional<std::vector<int32_t>>& v) { return v.value_or(std::vector<int32_t>{}); };
    // The result type appears only in the return type of Defaulted, where it can't be deduced, so
    // the template arguments are spelled out.
    d.equippedUpgradeLevels = Defaulted<std::optional<std::vector<int32_t>>, std::vector<int32_t>>(equippedUpgradeLevels, levels);
    d.availableUpgradeLevels = Defaulted<std::optional<std::vector<int32_t>>, std::vector<int32_t>>(availableUpgradeLevels, levels);
    d.bestDistances = bestDistances.value_or(StringMap<int32_t>{});
    d.totalDistances = totalDistances.value_or(StringMap<int64_t>{});
    // A level whose score is null keeps its key and gets NONE. Dropping the entry instead would
    // lose the fact that the level is open.
    d.bestScores = Defaulted<std::optional<PlayerData::Score>, PlayerData::Score>(
        bestScores, [](const std::optional<PlayerData::Score>& s) { return s.value_or(PlayerData::Score::NONE); });
    d.coinDoublerValidTimestamp = coinDoublerValidTimestamp;
    d.lastFreeGiftTimestamp = lastFreeGiftTimestamp;
    return d;
}

std::optional<PlayerDataRecord> PlayerDataRecordCodec::FromNrbf(std::span<const uint8_t> bytes, std::string* error) {
    // The direct reader reports no reason when it gives up, so error is left alone here. The graph
    // reader then starts again from the first byte and either succeeds or supplies the message; a
    // damaged file is thus parsed twice.
    if (auto record = FromNrbfDirect(bytes)) return record;
    return FromNrbfGraph(bytes, error);
}

std::optional<PlayerDataRecord> PlayerDataRecordCodec::FromNrbfGraph(std::span<const uint8_t> bytes, std::string* error) {
    // Fills the record member by member. Each dictionary is given a function that converts one
    // value: ReadLevels and ReadScore for values that may be null, and the reader's own ToInt32
    // and ToInt64 for plain numbers.
    return records::FromNrbf<PlayerDataRecord>(bytes, kClass, error, [](nrbf::ObjectReader& r, PlayerDataRecord& d, const Node&) {
        r.Guid("guid", d.guid);
        r.Guid("deviceUuid", d.deviceUuid);
        r.Int64("playerId", d.playerId);
        r.String("invite", d.invite);
        r.String("nick", d.nick);
        r.Bool("premium", d.premium);
        r.String("country", d.country);
        r.Bool("underage", d.underage);
        r.Int32("coins", d.coins);
        r.Int32("jams", d.jams);
        r.StringList("unlockedVehicles", d.unlockedVehicles);
        records::ReadDictionary(r, kClass, "equippedUpgradeLevels", d.equippedUpgradeLevels, ReadLevels);
        records::ReadDictionary(r, kClass, "availableUpgradeLevels", d.availableUpgradeLevels, ReadLevels);
        records::ReadDictionary(r, kClass, "bestDistances", d.bestDistances, &nrbf::ObjectReader::ToInt32);
        records::ReadDictionary(r, kClass, "totalDistances", d.totalDistances, &nrbf::ObjectReader::ToInt64);
        records::ReadDictionary(r, kClass, "bestScores", d.bestScores, ReadScore);
        r.Int64("coinDoublerValidTimestamp", d.coinDoublerValidTimestamp);
        r.Int64("lastFreeGiftTimestamp", d.lastFreeGiftTimestamp);
    });
}

std::optional<std::vector<uint8_t>> PlayerDataRecordCodec::ToNrbf(const PlayerDataRecord& d, std::string* error) {
    // The graph writer below has to yield the same bytes, so a change to the format belongs in
    // both writers.
    return ToNrbfDirect(d, error);
}

std::optional<std::vector<uint8_t>> PlayerDataRecordCodec::ToNrbfGraph(const PlayerDataRecord& d, std::string* error) {
    // Owns the nodes made below, so they need to stay within this call until Write has turned them
    // into bytes.
    Graph g;
    // Keeps three cases apart: a null map becomes a null member, a null array becomes a null value
    // under its key, and an empty array becomes an array object of length 0.
    auto upgrades = [&](const PlayerDataRecord::Map<std::optional<std::vector<int32_t>>>& map) {
        if (!map) return Value::Null();
        return records::Dictionary(g, nrbf::DictionaryValue::Int32Array(), *map, [&](const std::optional<std::vector<int32_t>>& levels) {
            return levels ? Value::Object(nrbf::MakeInt32Array(g, *levels)) : Value::Null();
        });
    };
    // Every all-zero score is the one NONE object, as in the game.
    Node* none = nullptr;
    // Creates the shared NONE node when it is first needed and reuses it afterwards. With two
    // all-zero scores and one with Distance 120, the graph gets two score nodes, and both zero
    // entries point to the same one. The pointer is local to the call because the node belongs to
    // this graph.
    auto score = [&](const std::optional<PlayerData::Score>& s) {
        if (!s) return Value::Null();
        if (!s->SameAs(PlayerData::Score::NONE)) return Value::Object(ScoreNode(g, *s));
        if (!none) none = ScoreNode(g, *s);
        return Value::Object(none);
    };
    // Used both for the declared type of the bestScores member and for the dictionary built under
    // it, so the two can't disagree.
    const auto scores = nrbf::DictionaryValue::GameClass(kScoreClass);
    // Does for the number and score maps what upgrades does for the arrays: a null map becomes a
    // null member, and make converts one value.
    auto map = [&](const auto& m, const nrbf::DictionaryValue& kind, auto make) {
        return m ? records::Dictionary(g, kind, *m, make) : Value::Null();
    };

    // The order of these calls is the order of the members in the written class. The direct reader
    // compares names position by position, so a reordered profile would no longer match it and
    // would be read through the graph.
    g.root = nrbf::ObjectBuilder(g, std::string(kClass), nrbf::kGameLibrary)
                 .Guid("guid", d.guid)
                 .Guid("deviceUuid", d.deviceUuid)
                 .Int64("playerId", d.playerId)
                 .String("invite", d.invite)
                 .String("nick", d.nick)
                 .Bool("premium", d.premium)
                 .String("country", d.country)
                 .Bool("underage", d.underage)
                 .Int32("coins", d.coins)
                 .Int32("jams", d.jams)
                 .Add("unlockedVehicles", MemberType::SystemClass(nrbf::StringListClass()),
                      d.unlockedVehicles ? Value::Object(nrbf::MakeStringListWithNulls(g, *d.unlockedVehicles)) : Value::Null())
                 .Add("equippedUpgradeLevels", records::DictionaryMember(nrbf::DictionaryValue::Int32Array()),
                      upgrades(d.equippedUpgradeLevels))
                 .Add("availableUpgradeLevels", records::DictionaryMember(nrbf::DictionaryValue::Int32Array()),
                      upgrades(d.availableUpgradeLevels))
                 .Add("bestDistances", records::DictionaryMember(nrbf::DictionaryValue::Int32()),
                      map(d.bestDistances, nrbf::DictionaryValue::Int32(), Value::Int32))
                 .Add("totalDistances", records::DictionaryMember(nrbf::DictionaryValue::Int64()),
                      map(d.totalDistances, nrbf::DictionaryValue::Int64(), Value::Int64))
                 .Add("bestScores", records::DictionaryMember(scores), map(d.bestScores, scores, score))
                 .Int64("coinDoublerValidTimestamp", d.coinDoublerValidTimestamp)
                 .Int64("lastFreeGiftTimestamp", d.lastFreeGiftTimestamp)
                 .Finish();
    return nrbf::Write(g, error);
}

// Entries appear in the order of these calls, which keeps the text the same for equal records.
std::string PlayerDataRecordCodec::ToJson(const PlayerDataRecord& d) {
    canonical::Object o;
    // Quote takes text that is always there, such as the class name or a GUID; String takes an
    // optional and is used for the members that may be null.
    o.Leaf("type", canonical::Quote(kClass));
    o.Leaf("guid", canonical::Quote(d.guid.ToString()));
    o.Leaf("deviceUuid", canonical::Quote(d.deviceUuid.ToString()));
    o.Leaf("playerId", canonical::Int(d.playerId));
    o.Leaf("invite", canonical::String(d.invite));
    o.Leaf("nick", canonical::String(d.nick));
    o.Leaf("premium", canonical::Bool(d.premium));
    o.Leaf("country", canonical::String(d.country));
    o.Leaf("underage", canonical::Bool(d.underage));
    o.Leaf("coins", canonical::Int(d.coins));
    o.Leaf("jams", canonical::Int(d.jams));
    // Null can occur at two levels: OrNull handles a missing list, and canonical::String handles a
    // missing item inside it.
    o.Leaf("unlockedVehicles", OrNull(d.unlockedVehicles, [](const std::vector<std::optional<std::string>>& items) {
               return records::ArrayText(items, [](const std::optional<std::string>& s) { return canonical::String(s); });
           }));
    auto levels = [](const std::optional<std::vector<int32_t>>& v) {
        return OrNull(v, [](const std::vector<int32_t>& l) { return records::ArrayText(l, canonical::Int); });
    };
    MapMember(o, "equippedUpgradeLevels", d.equippedUpgradeLevels, levels);
    MapMember(o, "availableUpgradeLevels", d.availableUpgradeLevels, levels);
    MapMember(o, "bestDistances", d.bestDistances, canonical::Int);
    MapMember(o, "totalDistances", d.totalDistances, canonical::Int);
    // The map itself may be null, which MapMember handles, and so may a single score, which OrNull
    // handles here.
    MapMember(o, "bestScores", d.bestScores, [](const std::optional<PlayerData::Score>& s) { return OrNull(s, ScoreText); });
    o.Leaf("coinDoublerValidTimestamp", canonical::Int(d.coinDoublerValidTimestamp));
    o.Leaf("lastFreeGiftTimestamp", canonical::Int(d.lastFreeGiftTimestamp));
    return o.Render() + "\n";
}

std::optional<PlayerDataRecord> PlayerDataRecordCodec::FromJson(const Json& json, std::string* error) {
    // The lambda reads the members of the profile, and records::FromJson is given the expected
    // class name to go with it. Errors are gathered in f, so most calls here need no check of
    // their own.
    return records::FromJson<PlayerDataRecord>(json, kClass, error, [](canonical::Fields& f, PlayerDataRecord& d) {
        f.Guid("guid", d.guid);
        f.Guid("deviceUuid", d.deviceUuid);
        f.Int64("playerId", d.playerId);
        f.String("invite", d.invite);
        f.String("nick", d.nick);
        f.Bool("premium", d.premium);
        f.String("country", d.country);
        f.Bool("underage", d.underage);
        f.Int32("coins", d.coins);
        f.Int32("jams", d.jams);
        // Items are gathered outside the record and moved in only if ReadArray reports the list as
        // present; otherwise the member keeps its null.
        std::vector<std::optional<std::string>> vehicles;
        bool present = records::ReadArray(f, "unlockedVehicles", [&](const Json& e, const std::string& where) {
            std::optional<std::string> s;
            if (!f.ToString(e, where, s)) return false;
            vehicles.push_back(std::move(s));
            return true;
        });
        if (present) d.unlockedVehicles = std::move(vehicles);
        // The JSON counterpart of ReadLevels. It captures f so that a wrong value is reported with
        // its place in the document.
        auto levels = [&f](const Json& v, const std::string& where, std::optional<std::vector<int32_t>>& out) {
            out.reset();
            if (v.is_null()) return true;
            if (!v.is_array()) {
                f.Fail(where + " must be an array of integers or null");
                return false;
            }
            std::vector<int32_t> read;
            for (const Json& e : v) {
                int32_t n = 0;
                // One bad number rejects the whole array, and out stays null because read is only
                // moved into it after the loop.
                if (!f.ToInt32(e, where, n)) return false;
                read.push_back(n);
            }
            out = std::move(read);
            return true;
        };
        records::ReadMap(f, "equippedUpgradeLevels", d.equippedUpgradeLevels, levels);
        records::ReadMap(f, "availableUpgradeLevels", d.availableUpgradeLevels, levels);
        records::ReadMap(f, "bestDistances", d.bestDistances,
                         [&f](const Json& v, const std::string& where, int32_t& out) { return f.ToInt32(v, where, out); });
        records::ReadMap(f, "totalDistances", d.totalDistances,
                         [&f](const Json& v, const std::string& where, int64_t& out) { return f.ToInt64(v, where, out); });
        records::ReadMap(f, "bestScores", d.bestScores,
                         [&f](const Json& v, const std::string& where, std::optional<PlayerData::Score>& out) {
                             out.reset();
                             if (v.is_null()) return true;
                             PlayerData::Score score = PlayerData::Score::NONE;
                             // A score is an object of its own and gets its own Fields, with where
                             // as the prefix that locates it in messages.
                             canonical::Fields s(v, where);
                             s.Single("Progress", score.Progress);
                             s.Bool("Completed", score.Completed);
                             s.Int32("Distance", score.Distance);
                             s.Single("Time", score.Time);
                             s.Int32("Rank", score.Rank);
                             s.Bool("Flag", score.Flag);
                             // Comes after the six reads, since it closes the object once its
                             // members have been taken.
                             s.Done();
                             if (!s.ok()) {
                                 // The error sits in the nested Fields and has to be passed to f
                                 // before s goes out of scope, or the failure would carry no
                                 // message.
                                 f.Fail(s.error());
                                 return false;
                             }
                             out = score;
                             return true;
                         });
        f.Int64("coinDoublerValidTimestamp", d.coinDoublerValidTimestamp);
        f.Int64("lastFreeGiftTimestamp", d.lastFreeGiftTimestamp);
    });
}

std::optional<PlayerDataRecord> PlayerDataRecordCodec::FromJson(std::string_view text, std::string* error) {
    // Parses the text and hands the tree to the overload above, so both entry points obey the same
    // rules.
    return records::FromJsonText(text, error, &PlayerDataRecordCodec::FromJson);
}

// ---- the game's profile, through the file's form

std::optional<PlayerData> PlayerDataCodec::FromNrbf(std::span<const uint8_t> bytes, std::string* error) {
    auto record = PlayerDataRecordCodec::FromNrbf(bytes, error);
    if (!record) return std::nullopt;
    // From here on nulls are replaced by defaults; a caller that needs them must use
    // PlayerDataRecordCodec instead.
    return record->ToPlayerData();
}

std::optional<std::vector<uint8_t>> PlayerDataCodec::ToNrbf(const PlayerData& d, std::string* error) {
    // Of makes every container present, so a profile saved by the game contains no null
    // containers, even if the file it was loaded from did.
    return PlayerDataRecordCodec::ToNrbf(PlayerDataRecord::Of(d), error);
}

std::optional<PlayerData> PlayerDataCodec::Load(const std::string& path, std::string* error) {
    return records::Load(path, error, &PlayerDataCodec::FromNrbf);
}

bool PlayerDataCodec::Save(const std::string& path, const PlayerData& data, std::string* error) {
    // The profile is encoded in full before records::Save is called, so Save receives either
    // complete bytes or nullopt, with the reason for a failure in error.
    return records::Save(path, ToNrbf(data, error), error);
}

std::string PlayerDataCodec::ToJson(const PlayerData& d) { return PlayerDataRecordCodec::ToJson(PlayerDataRecord::Of(d)); }

std::optional<PlayerData> PlayerDataCodec::FromJson(const Json& json, std::string* error) {
    auto record = PlayerDataRecordCodec::FromJson(json, error);
    if (!record) return std::nullopt;
    // A null in the JSON gets the same default as a null in the NRBF file, since both pass through
    // ToPlayerData.
    return record->ToPlayerData();
}

std::optional<PlayerData> PlayerDataCodec::FromJson(std::string_view text, std::string* error) {
    // Passes the overload that takes parsed JSON; text and tree therefore give the same profile.
    return records::FromJsonText(text, error, &PlayerDataCodec::FromJson);
}

}  // namespace skarvel
