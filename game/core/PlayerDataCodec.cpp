#include "game/core/PlayerDataCodec.h"

#include "engine/serialization/AtomicFile.h"
#include "engine/serialization/CanonicalJson.h"
#include "engine/serialization/NrbfTypes.h"

namespace skarvel {

namespace {

using nrbf::Graph;
using nrbf::MemberType;
using nrbf::Node;
using nrbf::PrimitiveType;
using nrbf::Value;
using Json = nlohmann::ordered_json;

constexpr std::string_view kClass = "PlayerData";
constexpr std::string_view kScoreClass = "PlayerData+Score";

std::string Keyed(const std::string& where, const std::string& key) { return where + "[" + canonical::Quote(key) + "]"; }

// ---- NRBF

Node* ScoreNode(Graph& graph, const PlayerData::Score& s) {
    return nrbf::ObjectBuilder(graph, std::string(kScoreClass), nrbf::kGameLibrary)
        .Single("<Progress>k__BackingField", s.Progress)
        .Bool("<Completed>k__BackingField", s.Completed)
        .Int32("<Distance>k__BackingField", s.Distance)
        .Single("<Time>k__BackingField", s.Time)
        .Int32("<Rank>k__BackingField", s.Rank)
        .Bool("<Flag>k__BackingField", s.Flag)
        .Finish();
}

bool ReadScore(const Value& v, const std::string& where, nrbf::ObjectReader& outer, PlayerData::Score& out) {
    bool fine = true;
    const Node* node = outer.ToObject(v, where, kScoreClass, fine);
    if (!fine) return false;
    out = PlayerData::Score::NONE;
    if (!node) return true;  // a null score: the level is open
    nrbf::ObjectReader r(node, where);
    r.AcceptBackingFields();
    r.Single("Progress", out.Progress);
    r.Bool("Completed", out.Completed);
    r.Int32("Distance", out.Distance);
    r.Single("Time", out.Time);
    r.Int32("Rank", out.Rank);
    r.Bool("Flag", out.Flag);
    if (!r.ok()) {
        outer.Fail(r.error());
        return false;
    }
    return true;
}

// ---- JSON

std::string IntArrayText(const std::vector<int32_t>& values) {
    std::vector<std::string> parts;
    parts.reserve(values.size());
    for (int32_t v : values) parts.push_back(canonical::Int(v));
    return canonical::Array(parts);
}

std::string ScoreText(const PlayerData::Score& s) {
    return "{\"Progress\": " + canonical::Single(s.Progress) + ", \"Completed\": " + canonical::Bool(s.Completed) +
           ", \"Distance\": " + canonical::Int(s.Distance) + ", \"Time\": " + canonical::Single(s.Time) +
           ", \"Rank\": " + canonical::Int(s.Rank) + ", \"Flag\": " + canonical::Bool(s.Flag) + "}";
}

template <class V, class F>
canonical::Object MapObject(const StringMap<V>& map, F text) {
    canonical::Object o;
    for (const auto& [key, value] : map) o.Leaf(key, text(value));
    return o;
}

// A JSON object read member by member into a map; null reads as an empty map.
template <class V, class F>
void ReadMap(canonical::Fields& f, std::string_view name, StringMap<V>& out, F readValue) {
    const Json* v = f.Get(name);
    if (!v) return;
    out.clear();
    if (v->is_null()) return;
    std::string where = f.Where(name);
    if (!v->is_object()) return f.Fail(where + " must be an object or null");
    for (const auto& [key, value] : v->items()) {
        V parsed{};
        if (!readValue(value, Keyed(where, key), parsed)) return;
        out[key] = std::move(parsed);
    }
}

}  // namespace

std::optional<PlayerData> PlayerDataCodec::FromNrbf(std::span<const uint8_t> bytes, std::string* error) {
    std::string why;
    auto graph = nrbf::Read(bytes, &why);
    const Node* root = graph ? nrbf::RootObject(*graph, kClass, why) : nullptr;
    if (!root) {
        if (error) *error = why;
        return std::nullopt;
    }
    PlayerData d;
    nrbf::ObjectReader r(root, std::string(kClass));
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
    auto upgrades = [](StringMap<std::vector<int32_t>>& target, const char* name) {
        return [&target, name](const std::string& key, const Value& v, nrbf::ObjectReader& self) {
            std::vector<int32_t> levels;
            if (!self.ToInt32Array(v, Keyed(std::string(kClass) + "." + name, key), levels)) return false;
            target.emplace_back(key, std::move(levels));  // keys are unique: no search
            return true;
        };
    };
    r.Dictionary("equippedUpgradeLevels", upgrades(d.equippedUpgradeLevels, "equippedUpgradeLevels"));
    r.Dictionary("availableUpgradeLevels", upgrades(d.availableUpgradeLevels, "availableUpgradeLevels"));
    r.Dictionary("bestDistances", [&](const std::string& key, const Value& v, nrbf::ObjectReader& self) {
        int32_t n = 0;
        if (!self.ToInt32(v, Keyed("PlayerData.bestDistances", key), n)) return false;
        d.bestDistances.emplace_back(key, n);
        return true;
    });
    r.Dictionary("totalDistances", [&](const std::string& key, const Value& v, nrbf::ObjectReader& self) {
        int64_t n = 0;
        if (!self.ToInt64(v, Keyed("PlayerData.totalDistances", key), n)) return false;
        d.totalDistances.emplace_back(key, n);
        return true;
    });
    r.Dictionary("bestScores", [&](const std::string& key, const Value& v, nrbf::ObjectReader& self) {
        PlayerData::Score s;
        if (!ReadScore(v, Keyed("PlayerData.bestScores", key), self, s)) return false;
        d.bestScores.emplace_back(key, s);
        return true;
    });
    r.Int64("coinDoublerValidTimestamp", d.coinDoublerValidTimestamp);
    r.Int64("lastFreeGiftTimestamp", d.lastFreeGiftTimestamp);
    if (!r.ok()) {
        if (error) *error = r.error();
        return std::nullopt;
    }
    return d;
}

std::optional<std::vector<uint8_t>> PlayerDataCodec::ToNrbf(const PlayerData& d, std::string* error) {
    Graph g;
    auto dictionary = [&](nrbf::DictionaryValue value) {
        return MemberType::SystemClass(nrbf::StringDictionaryClass(value.argument));
    };
    auto upgrades = [&](const StringMap<std::vector<int32_t>>& map) {
        nrbf::DictionaryBuilder b(g, nrbf::DictionaryValue::Int32Array());
        for (const auto& [key, levels] : map) b.Add(key, Value::Object(nrbf::MakeInt32Array(g, levels)));
        return Value::Object(b.Finish());
    };
    nrbf::DictionaryBuilder distances(g, nrbf::DictionaryValue::Int32());
    for (const auto& [key, n] : d.bestDistances) distances.Add(key, Value::Int32(n));
    nrbf::DictionaryBuilder totals(g, nrbf::DictionaryValue::Int64());
    for (const auto& [key, n] : d.totalDistances) totals.Add(key, Value::Int64(n));
    // Every all-zero score is the one NONE object, as in the game.
    Node* none = nullptr;
    nrbf::DictionaryBuilder scores(g, nrbf::DictionaryValue::GameClass(kScoreClass));
    for (const auto& [key, s] : d.bestScores) {
        Node* node = nullptr;
        if (s.SameAs(PlayerData::Score::NONE)) {
            if (!none) none = ScoreNode(g, s);
            node = none;
        } else {
            node = ScoreNode(g, s);
        }
        scores.Add(key, Value::Object(node));
    }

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
                      Value::Object(nrbf::MakeStringList(g, d.unlockedVehicles)))
                 .Add("equippedUpgradeLevels", dictionary(nrbf::DictionaryValue::Int32Array()), upgrades(d.equippedUpgradeLevels))
                 .Add("availableUpgradeLevels", dictionary(nrbf::DictionaryValue::Int32Array()), upgrades(d.availableUpgradeLevels))
                 .Add("bestDistances", dictionary(nrbf::DictionaryValue::Int32()), Value::Object(distances.Finish()))
                 .Add("totalDistances", dictionary(nrbf::DictionaryValue::Int64()), Value::Object(totals.Finish()))
                 .Add("bestScores", dictionary(nrbf::DictionaryValue::GameClass(kScoreClass)), Value::Object(scores.Finish()))
                 .Int64("coinDoublerValidTimestamp", d.coinDoublerValidTimestamp)
                 .Int64("lastFreeGiftTimestamp", d.lastFreeGiftTimestamp)
                 .Finish();
    return nrbf::Write(g, error);
}

std::optional<PlayerData> PlayerDataCodec::Load(const std::string& path, std::string* error) {
    auto bytes = ReadFileBytes(path, error);
    if (!bytes) return std::nullopt;
    std::string why;
    auto data = FromNrbf(*bytes, &why);
    if (!data && error) *error = path + ": " + why;
    return data;
}

bool PlayerDataCodec::Save(const std::string& path, const PlayerData& data, std::string* error) {
    auto bytes = ToNrbf(data, error);
    return bytes && WriteFileAtomically(path, *bytes, error);
}

std::string PlayerDataCodec::ToJson(const PlayerData& d) {
    canonical::Object o;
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
    std::vector<std::string> vehicles;
    for (const auto& v : d.unlockedVehicles) vehicles.push_back(canonical::Quote(v));
    o.Leaf("unlockedVehicles", canonical::Array(vehicles));
    o.Child("equippedUpgradeLevels", MapObject(d.equippedUpgradeLevels, IntArrayText));
    o.Child("availableUpgradeLevels", MapObject(d.availableUpgradeLevels, IntArrayText));
    o.Child("bestDistances", MapObject(d.bestDistances, [](int32_t n) { return canonical::Int(n); }));
    o.Child("totalDistances", MapObject(d.totalDistances, [](int64_t n) { return canonical::Int(n); }));
    o.Child("bestScores", MapObject(d.bestScores, ScoreText));
    o.Leaf("coinDoublerValidTimestamp", canonical::Int(d.coinDoublerValidTimestamp));
    o.Leaf("lastFreeGiftTimestamp", canonical::Int(d.lastFreeGiftTimestamp));
    return o.Render() + "\n";
}

std::optional<PlayerData> PlayerDataCodec::FromJson(const Json& json, std::string* error) {
    canonical::Fields f(json, std::string(kClass));
    if (const Json* type = f.Get("type"); type && (!type->is_string() || *type != kClass))
        f.Fail("member \"type\" must be \"PlayerData\"");
    PlayerData d;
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
    if (const Json* v = f.Get("unlockedVehicles"); v && !v->is_null()) {
        if (!v->is_array()) f.Fail("PlayerData.unlockedVehicles must be an array or null");
        else
            for (const Json& e : *v) {
                std::optional<std::string> s;
                if (!f.ToString(e, "PlayerData.unlockedVehicles item", s)) break;
                if (s) d.unlockedVehicles.push_back(*s);
            }
    }
    auto levels = [&f](const Json& v, const std::string& where, std::vector<int32_t>& out) {
        if (v.is_null()) return true;
        if (!v.is_array()) {
            f.Fail(where + " must be an array of integers or null");
            return false;
        }
        for (const Json& e : v) {
            int32_t n = 0;
            if (!f.ToInt32(e, where, n)) return false;
            out.push_back(n);
        }
        return true;
    };
    ReadMap(f, "equippedUpgradeLevels", d.equippedUpgradeLevels, levels);
    ReadMap(f, "availableUpgradeLevels", d.availableUpgradeLevels, levels);
    ReadMap(f, "bestDistances", d.bestDistances,
            [&f](const Json& v, const std::string& where, int32_t& out) { return f.ToInt32(v, where, out); });
    ReadMap(f, "totalDistances", d.totalDistances,
            [&f](const Json& v, const std::string& where, int64_t& out) { return f.ToInt64(v, where, out); });
    ReadMap(f, "bestScores", d.bestScores, [&f](const Json& v, const std::string& where, PlayerData::Score& out) {
        out = PlayerData::Score::NONE;
        if (v.is_null()) return true;
        canonical::Fields s(v, where);
        s.Single("Progress", out.Progress);
        s.Bool("Completed", out.Completed);
        s.Int32("Distance", out.Distance);
        s.Single("Time", out.Time);
        s.Int32("Rank", out.Rank);
        s.Bool("Flag", out.Flag);
        s.Done();
        if (!s.ok()) f.Fail(s.error());
        return s.ok();
    });
    f.Int64("coinDoublerValidTimestamp", d.coinDoublerValidTimestamp);
    f.Int64("lastFreeGiftTimestamp", d.lastFreeGiftTimestamp);
    f.Done();
    if (!f.ok()) {
        if (error) *error = f.error();
        return std::nullopt;
    }
    return d;
}

std::optional<PlayerData> PlayerDataCodec::FromJson(std::string_view text, std::string* error) {
    auto json = canonical::Parse(text, error);
    if (!json) return std::nullopt;
    return FromJson(*json, error);
}

}  // namespace skarvel
