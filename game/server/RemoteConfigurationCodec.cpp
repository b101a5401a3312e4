#include "game/server/RemoteConfigurationCodec.h"

#include "engine/serialization/AtomicFile.h"
#include "engine/serialization/CanonicalJson.h"
#include "engine/serialization/NrbfTypes.h"

namespace skarvel {

namespace {

using Json = nlohmann::ordered_json;
constexpr std::string_view kClass = "RemoteConfiguration";

}  // namespace

std::optional<RemoteConfiguration> RemoteConfigurationCodec::FromNrbf(std::span<const uint8_t> bytes, std::string* error) {
    std::string why;
    auto graph = nrbf::Read(bytes, &why);
    const nrbf::Node* root = graph ? nrbf::RootObject(*graph, kClass, why) : nullptr;
    if (!root) {
        if (error) *error = why;
        return std::nullopt;
    }
    RemoteConfiguration c;
    nrbf::ObjectReader r(root, std::string(kClass));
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
    if (const nrbf::Value* v = root->Find("levelCoins"); v && !v->isNull()) {
        StringMap<int32_t> coins;
        r.Dictionary("levelCoins", [&](const std::string& key, const nrbf::Value& value, nrbf::ObjectReader& self) {
            int32_t n = 0;
            if (!self.ToInt32(value, "RemoteConfiguration.levelCoins[" + canonical::Quote(key) + "]", n)) return false;
            coins.emplace_back(key, n);
            return true;
        });
        c.levelCoins = std::move(coins);
    }
    if (!r.ok()) {
        if (error) *error = r.error();
        return std::nullopt;
    }
    return c;
}

std::optional<std::vector<uint8_t>> RemoteConfigurationCodec::ToNrbf(const RemoteConfiguration& c, std::string* error) {
    nrbf::Graph g;
    nrbf::Value levelCoins;
    if (c.levelCoins) {
        nrbf::DictionaryBuilder b(g, nrbf::DictionaryValue::Int32());
        for (const auto& [level, coins] : *c.levelCoins) b.Add(level, nrbf::Value::Int32(coins));
        levelCoins = nrbf::Value::Object(b.Finish());
    }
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
                 .Add("levelCoins",
                      nrbf::MemberType::SystemClass(nrbf::StringDictionaryClass(nrbf::DictionaryValue::Int32().argument)),
                      levelCoins)
                 .Finish();
    return nrbf::Write(g, error);
}

std::optional<RemoteConfiguration> RemoteConfigurationCodec::Load(const std::string& path, std::string* error) {
    auto bytes = ReadFileBytes(path, error);
    if (!bytes) return std::nullopt;
    std::string why;
    auto data = FromNrbf(*bytes, &why);
    if (!data && error) *error = path + ": " + why;
    return data;
}

bool RemoteConfigurationCodec::Save(const std::string& path, const RemoteConfiguration& data, std::string* error) {
    auto bytes = ToNrbf(data, error);
    return bytes && WriteFileAtomically(path, *bytes, error);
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
    if (c.levelCoins) {
        canonical::Object coins;
        for (const auto& [level, n] : *c.levelCoins) coins.Leaf(level, canonical::Int(n));
        o.Child("levelCoins", std::move(coins));
    } else {
        o.Leaf("levelCoins", "null");
    }
    return o.Render() + "\n";
}

std::optional<RemoteConfiguration> RemoteConfigurationCodec::FromJson(const Json& json, std::string* error) {
    canonical::Fields f(json, std::string(kClass));
    if (const Json* type = f.Get("type"); type && (!type->is_string() || *type != kClass))
        f.Fail("member \"type\" must be \"RemoteConfiguration\"");
    RemoteConfiguration c;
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
    if (const Json* v = f.Get("levelCoins"); v && !v->is_null()) {
        if (!v->is_object()) {
            f.Fail("RemoteConfiguration.levelCoins must be an object or null");
        } else {
            StringMap<int32_t> coins;
            for (const auto& [level, n] : v->items()) {
                int32_t x = 0;
                if (!f.ToInt32(n, "RemoteConfiguration.levelCoins[" + canonical::Quote(level) + "]", x)) break;
                coins[level] = x;
            }
            c.levelCoins = std::move(coins);
        }
    }
    f.Done();
    if (!f.ok()) {
        if (error) *error = f.error();
        return std::nullopt;
    }
    return c;
}

std::optional<RemoteConfiguration> RemoteConfigurationCodec::FromJson(std::string_view text, std::string* error) {
    auto json = canonical::Parse(text, error);
    if (!json) return std::nullopt;
    return FromJson(*json, error);
}

}  // namespace skarvel
