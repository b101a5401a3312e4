#include "game/server/RemoteConfigurationCodec.h"

#include "engine/serialization/RecordCodec.h"

namespace skarvel {

namespace {

using records::Json;
constexpr std::string_view kClass = "RemoteConfiguration";

}  // namespace

std::optional<RemoteConfiguration> RemoteConfigurationCodec::FromNrbf(std::span<const uint8_t> bytes, std::string* error) {
    return records::FromNrbf<RemoteConfiguration>(
        bytes, kClass, error, [](nrbf::ObjectReader& r, RemoteConfiguration& c, const nrbf::Node& root) {
            r.String("version", c.version);
            r.Int32("gemsInitial", c.gemsInitial);
            r.Int32("coinsInitial", c.coinsInitial);
            r.Int32("coinsPerGem", c.coinsPerGem);
            r.Int32("adsGameOverReward", c.adsGameOverReward);
            r.Int32("freeGiftInterval", c.freeGiftInterval);
            r.Int32("freeGift", c.freeGift);
            r.Bool("ratingAsk", c.ratingAsk);
            r.Int32("ratingThreshold", c.ratingThreshold);
            r.Int32("refuelGems", c.refuelGems);
            r.Bool("tutorialEnabled", c.tutorialEnabled);
            r.Bool("sneakPeek", c.sneakPeek);
            r.Bool("fuelDisabled", c.fuelDisabled);
            r.Int32("postRollInterval", c.postRollInterval);
            // A null dictionary is no budgets at all, not empty ones.
            if (const nrbf::Value* v = root.Find("levelCoins"); v && !v->isNull()) {
                StringMap<int32_t> coins;
                records::ReadDictionary(r, kClass, "levelCoins", coins, &nrbf::ObjectReader::ToInt32);
                c.levelCoins = std::move(coins);
            }
        });
}

std::optional<std::vector<uint8_t>> RemoteConfigurationCodec::ToNrbf(const RemoteConfiguration& c, std::string* error) {
    nrbf::Graph g;
    nrbf::Value levelCoins;
    if (c.levelCoins) levelCoins = records::Dictionary(g, nrbf::DictionaryValue::Int32(), *c.levelCoins, nrbf::Value::Int32);
    g.root = nrbf::ObjectBuilder(g, std::string(kClass), nrbf::kGameLibrary)
                 .String("version", c.version)
                 .Int32("gemsInitial", c.gemsInitial)
                 .Int32("coinsInitial", c.coinsInitial)
                 .Int32("coinsPerGem", c.coinsPerGem)
                 .Int32("adsGameOverReward", c.adsGameOverReward)
                 .Int32("freeGiftInterval", c.freeGiftInterval)
                 .Int32("freeGift", c.freeGift)
                 .Bool("ratingAsk", c.ratingAsk)
                 .Int32("ratingThreshold", c.ratingThreshold)
                 .Int32("refuelGems", c.refuelGems)
                 .Bool("tutorialEnabled", c.tutorialEnabled)
                 .Bool("sneakPeek", c.sneakPeek)
                 .Bool("fuelDisabled", c.fuelDisabled)
                 .Int32("postRollInterval", c.postRollInterval)
                 .Add("levelCoins", records::DictionaryMember(nrbf::DictionaryValue::Int32()), levelCoins)
                 .Finish();
    return nrbf::Write(g, error);
}

std::optional<RemoteConfiguration> RemoteConfigurationCodec::Load(const std::string& path, std::string* error) {
    return records::Load(path, error, &RemoteConfigurationCodec::FromNrbf);
}

bool RemoteConfigurationCodec::Save(const std::string& path, const RemoteConfiguration& data, std::string* error) {
    return records::Save(path, ToNrbf(data, error), error);
}

std::string RemoteConfigurationCodec::ToJson(const RemoteConfiguration& c) {
    canonical::Object o;
    o.Leaf("type", canonical::Quote(kClass));
    o.Leaf("version", canonical::String(c.version));
    o.Leaf("gemsInitial", canonical::Int(c.gemsInitial));
    o.Leaf("coinsInitial", canonical::Int(c.coinsInitial));
    o.Leaf("coinsPerGem", canonical::Int(c.coinsPerGem));
    o.Leaf("adsGameOverReward", canonical::Int(c.adsGameOverReward));
    o.Leaf("freeGiftInterval", canonical::Int(c.freeGiftInterval));
    o.Leaf("freeGift", canonical::Int(c.freeGift));
    o.Leaf("ratingAsk", canonical::Bool(c.ratingAsk));
    o.Leaf("ratingThreshold", canonical::Int(c.ratingThreshold));
    o.Leaf("refuelGems", canonical::Int(c.refuelGems));
    o.Leaf("tutorialEnabled", canonical::Bool(c.tutorialEnabled));
    o.Leaf("sneakPeek", canonical::Bool(c.sneakPeek));
    o.Leaf("fuelDisabled", canonical::Bool(c.fuelDisabled));
    o.Leaf("postRollInterval", canonical::Int(c.postRollInterval));
    if (c.levelCoins) o.Child("levelCoins", records::MapObject(*c.levelCoins, canonical::Int));
    else o.Leaf("levelCoins", "null");
    return o.Render() + "\n";
}

std::optional<RemoteConfiguration> RemoteConfigurationCodec::FromJson(const Json& json, std::string* error) {
    return records::FromJson<RemoteConfiguration>(json, kClass, error, [](canonical::Fields& f, RemoteConfiguration& c) {
        f.String("version", c.version);
        f.Int32("gemsInitial", c.gemsInitial);
        f.Int32("coinsInitial", c.coinsInitial);
        f.Int32("coinsPerGem", c.coinsPerGem);
        f.Int32("adsGameOverReward", c.adsGameOverReward);
        f.Int32("freeGiftInterval", c.freeGiftInterval);
        f.Int32("freeGift", c.freeGift);
        f.Bool("ratingAsk", c.ratingAsk);
        f.Int32("ratingThreshold", c.ratingThreshold);
        f.Int32("refuelGems", c.refuelGems);
        f.Bool("tutorialEnabled", c.tutorialEnabled);
        f.Bool("sneakPeek", c.sneakPeek);
        f.Bool("fuelDisabled", c.fuelDisabled);
        f.Int32("postRollInterval", c.postRollInterval);
        records::ReadMap(f, "levelCoins", c.levelCoins,
                         [&f](const Json& v, const std::string& where, int32_t& out) { return f.ToInt32(v, where, out); });
    });
}

std::optional<RemoteConfiguration> RemoteConfigurationCodec::FromJson(std::string_view text, std::string* error) {
    return records::FromJsonText(text, error, &RemoteConfigurationCodec::FromJson);
}

}  // namespace skarvel
