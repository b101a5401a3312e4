#include "game/core/PlayerDataCodec.h"

#include "engine/serialization/RecordCodec.h"

namespace skarvel {

namespace {

using nrbf::Graph;
using nrbf::MemberType;
using nrbf::Node;
using nrbf::Value;
using records::Json;

constexpr std::string_view kClass = "PlayerData";
constexpr std::string_view kScoreClass = "PlayerData+Score";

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

bool ReadScore(nrbf::ObjectReader& outer, const Value& v, const std::string& where, PlayerData::Score& out) {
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

std::string ScoreText(const PlayerData::Score& s) {
    return "{\"Progress\": " + canonical::Single(s.Progress) + ", \"Completed\": " + canonical::Bool(s.Completed) +
           ", \"Distance\": " + canonical::Int(s.Distance) + ", \"Time\": " + canonical::Single(s.Time) +
           ", \"Rank\": " + canonical::Int(s.Rank) + ", \"Flag\": " + canonical::Bool(s.Flag) + "}";
}

}  // namespace

std::optional<PlayerData> PlayerDataCodec::FromNrbf(std::span<const uint8_t> bytes, std::string* error) {
    return records::FromNrbf<PlayerData>(bytes, kClass, error, [](nrbf::ObjectReader& r, PlayerData& d, const Node&) {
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
        records::ReadDictionary(r, kClass, "equippedUpgradeLevels", d.equippedUpgradeLevels, &nrbf::ObjectReader::ToInt32Array);
        records::ReadDictionary(r, kClass, "availableUpgradeLevels", d.availableUpgradeLevels, &nrbf::ObjectReader::ToInt32Array);
        records::ReadDictionary(r, kClass, "bestDistances", d.bestDistances, &nrbf::ObjectReader::ToInt32);
        records::ReadDictionary(r, kClass, "totalDistances", d.totalDistances, &nrbf::ObjectReader::ToInt64);
        records::ReadDictionary(r, kClass, "bestScores", d.bestScores, ReadScore);
        r.Int64("coinDoublerValidTimestamp", d.coinDoublerValidTimestamp);
        r.Int64("lastFreeGiftTimestamp", d.lastFreeGiftTimestamp);
    });
}

std::optional<std::vector<uint8_t>> PlayerDataCodec::ToNrbf(const PlayerData& d, std::string* error) {
    Graph g;
    auto upgrades = [&](const StringMap<std::vector<int32_t>>& map) {
        return records::Dictionary(g, nrbf::DictionaryValue::Int32Array(), map, [&](const std::vector<int32_t>& levels) {
            return Value::Object(nrbf::MakeInt32Array(g, levels));
        });
    };
    // Every all-zero score is the one NONE object, as in the game.
    Node* none = nullptr;
    auto score = [&](const PlayerData::Score& s) {
        if (!s.SameAs(PlayerData::Score::NONE)) return Value::Object(ScoreNode(g, s));
        if (!none) none = ScoreNode(g, s);
        return Value::Object(none);
    };
    const auto scores = nrbf::DictionaryValue::GameClass(kScoreClass);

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
                 .Add("equippedUpgradeLevels", records::DictionaryMember(nrbf::DictionaryValue::Int32Array()),
                      upgrades(d.equippedUpgradeLevels))
                 .Add("availableUpgradeLevels", records::DictionaryMember(nrbf::DictionaryValue::Int32Array()),
                      upgrades(d.availableUpgradeLevels))
                 .Add("bestDistances", records::DictionaryMember(nrbf::DictionaryValue::Int32()),
                      records::Dictionary(g, nrbf::DictionaryValue::Int32(), d.bestDistances, Value::Int32))
                 .Add("totalDistances", records::DictionaryMember(nrbf::DictionaryValue::Int64()),
                      records::Dictionary(g, nrbf::DictionaryValue::Int64(), d.totalDistances, Value::Int64))
                 .Add("bestScores", records::DictionaryMember(scores), records::Dictionary(g, scores, d.bestScores, score))
                 .Int64("coinDoublerValidTimestamp", d.coinDoublerValidTimestamp)
                 .Int64("lastFreeGiftTimestamp", d.lastFreeGiftTimestamp)
                 .Finish();
    return nrbf::Write(g, error);
}

std::optional<PlayerData> PlayerDataCodec::Load(const std::string& path, std::string* error) {
    return records::Load(path, error, &PlayerDataCodec::FromNrbf);
}

bool PlayerDataCodec::Save(const std::string& path, const PlayerData& data, std::string* error) {
    return records::Save(path, ToNrbf(data, error), error);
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
    o.Leaf("unlockedVehicles", records::ArrayText(d.unlockedVehicles, canonical::Quote));
    auto levels = [](const std::vector<int32_t>& v) { return records::ArrayText(v, canonical::Int); };
    o.Child("equippedUpgradeLevels", records::MapObject(d.equippedUpgradeLevels, levels));
    o.Child("availableUpgradeLevels", records::MapObject(d.availableUpgradeLevels, levels));
    o.Child("bestDistances", records::MapObject(d.bestDistances, canonical::Int));
    o.Child("totalDistances", records::MapObject(d.totalDistances, canonical::Int));
    o.Child("bestScores", records::MapObject(d.bestScores, ScoreText));
    o.Leaf("coinDoublerValidTimestamp", canonical::Int(d.coinDoublerValidTimestamp));
    o.Leaf("lastFreeGiftTimestamp", canonical::Int(d.lastFreeGiftTimestamp));
    return o.Render() + "\n";
}

std::optional<PlayerData> PlayerDataCodec::FromJson(const Json& json, std::string* error) {
    return records::FromJson<PlayerData>(json, kClass, error, [](canonical::Fields& f, PlayerData& d) {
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
        records::ReadArray(f, "unlockedVehicles", [&](const Json& e, const std::string& where) {
            std::optional<std::string> s;
            if (!f.ToString(e, where, s)) return false;
            if (s) d.unlockedVehicles.push_back(*s);
            return true;
        });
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
        records::ReadMap(f, "equippedUpgradeLevels", d.equippedUpgradeLevels, levels);
        records::ReadMap(f, "availableUpgradeLevels", d.availableUpgradeLevels, levels);
        records::ReadMap(f, "bestDistances", d.bestDistances,
                         [&f](const Json& v, const std::string& where, int32_t& out) { return f.ToInt32(v, where, out); });
        records::ReadMap(f, "totalDistances", d.totalDistances,
                         [&f](const Json& v, const std::string& where, int64_t& out) { return f.ToInt64(v, where, out); });
        records::ReadMap(f, "bestScores", d.bestScores, [&f](const Json& v, const std::string& where, PlayerData::Score& out) {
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
    });
}

std::optional<PlayerData> PlayerDataCodec::FromJson(std::string_view text, std::string* error) {
    return records::FromJsonText(text, error, &PlayerDataCodec::FromJson);
}

}  // namespace skarvel
