/*
 * Builds the server's settings from one JSON file and stops at the first bad value. LoadConfig
 * reads and parses the file, then hands the result to ParseConfig, which starts from a Config
 * holding its defaults and overwrites only the settings the file gives. The small readers above it
 * check JSON types, while ranges are checked in ParseConfig after the reads. Errors leave as
 * std::runtime_error with the setting's name in the text, so a caller gets either a complete
 * Config or an exception.
 */
#include "backend/api/Config.h"

#include <fstream>
#include <stdexcept>

#include "backend/api/Validate.h"

namespace skarvel::backend::api {

namespace {

using nlohmann::json;

// Does not return, so callers may use the checked value on the next line. For key "boardRows" the
// text becomes "config: boardRows: must be 1 to 100".
[[noreturn]] void Bad(const std::string& key, const std::string& why) {
    throw std::runtime_error("config: " + key + ": " + why);
}

// Leaves `out` untouched when the key is missing or null, which is how the defaults in Config
// survive. The type of `out` picks the check at compile time. Bad throws a runtime_error, which is
// no json::exception, so it passes through the catch below without being wrapped twice.
template <class T>
void Read(const json& j, const char* key, T& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    try {
        // bool has to come first because it also counts as an integral type; in the next branch
        // true would be refused as a non-integer.
        if constexpr (std::is_same_v<T, bool>) {
            if (!it->is_boolean()) Bad(key, "must be true or false");
        } else if constexpr (std::is_integral_v<T>) {
            // A number written with a fraction is stored as floating point, so 20 passes and 20.0
            // is refused.
            if (!it->is_number_integer()) Bad(key, "must be an integer");
        } else if constexpr (std::is_floating_point_v<T>) {
            // Integers pass as well: 20 is fine for a double setting.
            if (!it->is_number()) Bad(key, "must be a number");
        } else if constexpr (std::is_same_v<T, std::string>) {
            if (!it->is_string()) Bad(key, "must be text");
        }
        out = it->get<T>();
    } catch (const json::exception& e) {
        Bad(key, e.what());
    }
}

// A missing key gives an empty list, but null is refused here, unlike in Read. One element that is
// not text rejects the whole list.
std::vector<std::string> Texts(const json& j, const char* key) {
    std::vector<std::string> out;
    auto it = j.find(key);
    if (it == j.end()) return out;
    if (!it->is_array()) Bad(key, "must be an array of texts");
    for (const auto& e : *it) {
        if (!e.is_string()) Bad(key, "must be an array of texts");
        out.push_back(e.get<std::string>());
    }
    return out;
}

// Returns a reference into `j`, so `j` must outlive its use. The empty array is static because the
// reference returned for a missing key must stay valid after the call.
const json& Array(const json& j, const char* key) {
    static const json empty = json::array();
    auto it = j.find(key);
    if (it == j.end()) return empty;
    if (!it->is_array()) Bad(key, "must be an array");
    return *it;
}

// `where` names the list in the error, since an entry without a usable id has no name of its own
// to report.
std::string Id(const json& e, const char* where) {
    std::string id;
    Read(e, "id", id);
    if (!IsIdentifier(id)) Bad(where, "each entry needs an \"id\" of letters, digits, '_', '-' or '.'");
    return id;
}

}  // namespace

// Scans in list order and returns null for an unknown id. The pointer goes into `levels`, so
// adding a level afterwards may leave it dangling.
const LevelInfo* Config::level(const std::string& id) const {
    for (const auto& l : levels)
        if (l.id == id) return &l;
    return nullptr;
}

Config ParseConfig(const json& j) {
    if (!j.is_object()) throw std::runtime_error("config: must be a JSON object");
    Config c;
    if (auto v = j.find("verification"); v != j.end() && !v->is_null()) {
        if (!v->is_object()) Bad("verification", "must be an object");
        VerifySettings& s = c.verify;
        Read(*v, "enabled", s.enabled);
        // Null has a meaning of its own here and must be caught before Read, which would take it
        // for a missing key and keep the default.
        if (auto g = v->find("graceSeconds"); g != v->end() && g->is_null()) s.graceSeconds = -1;  // never
        else Read(*v, "graceSeconds", s.graceSeconds);
        Read(*v, "maxSpeed", s.maxSpeed);
        Read(*v, "speedMargin", s.speedMargin);
        Read(*v, "speedWindow", s.speedWindow);
        Read(*v, "teleport", s.teleport);
        Read(*v, "groundTolerance", s.groundTolerance);
        Read(*v, "distanceSlack", s.distanceSlack);
        Read(*v, "finishSlack", s.finishSlack);
        Read(*v, "startSlack", s.startSlack);
        if (auto vs = v->find("vehicleSpeeds"); vs != v->end() && !vs->is_null()) {
            if (!vs->is_object()) Bad("verification.vehicleSpeeds", "must map vehicle ids to speeds");
            for (const auto& [id, speed] : vs->items()) {
                // The type test comes first because get<double>() on a non-number would throw a
                // json exception instead of the runtime_error that names the setting.
                if (!speed.is_number() || speed.get<double>() <= 0)
                    Bad("verification.vehicleSpeeds", "speeds must be positive numbers");
                s.vehicleSpeeds[id] = speed.get<double>();
            }
        }
        // Runs after the whole section is read, so it sees given values and remaining defaults
        // together. Zero is allowed for the margin and the slacks but not for the divisor-like
        // settings before them.
        if (s.maxSpeed <= 0 || s.speedWindow <= 0 || s.teleport <= 0 || s.speedMargin < 0 || s.groundTolerance < 0 ||
            s.distanceSlack < 0 || s.finishSlack < 0 || s.startSlack < 0)
            Bad("verification", "speeds, window and teleport must be positive, the margin and slacks not negative");
    }
    // Trailing slashes are dropped because Exchange::baseUrl returns this value as it stands. A
    // value made only of slashes ends up empty and so counts as not set.
    Read(j, "publicUrl", c.publicUrl);
    while (!c.publicUrl.empty() && c.publicUrl.back() == '/') c.publicUrl.pop_back();
    Read(j, "country", c.forceCountry);
    Read(j, "defaultCountry", c.defaultCountry);
    // An empty "country" means no forced country and skips the check; "defaultCountry" has no such
    // unset state and must always hold a valid code.
    if (!c.forceCountry.empty() && !IsCountry(c.forceCountry)) Bad("country", "must be two capital letters");
    if (!IsCountry(c.defaultCountry)) Bad("defaultCountry", "must be two capital letters");
    Read(j, "nickPrefix", c.nickPrefix);
    Read(j, "devAuth", c.devAuth);
    if (auto t = j.find("tls"); t != j.end()) {
        if (!t->is_object()) Bad("tls", "must be an object with cert and key");
        Read(*t, "cert", c.tlsCert);
        Read(*t, "key", c.tlsKey);
        // The two sides differ exactly when one of the paths is given without the other; both
        // empty passes and leaves TLS unset.
        if (c.tlsCert.empty() != c.tlsKey.empty()) Bad("tls", "needs both cert and key");
    }
    Read(j, "threads", c.threads);
    Read(j, "trustProxy", c.trustProxy);
    if (auto l = j.find("limits"); l != j.end() && l->is_object()) {
        Read(*l, "maxBodyBytes", c.maxBodyBytes);
        Read(*l, "maxGhostBytes", c.maxGhostBytes);
        Read(*l, "ratePerSecond", c.ratePerSecond);
        Read(*l, "rateBurst", c.rateBurst);
        Read(*l, "rateMaxKeys", c.rateMaxKeys);
        Read(*l, "profilesPerMinute", c.profilesPerMinute);
        Read(*l, "profileBurst", c.profileBurst);
        Read(*l, "maxConnections", c.maxConnections);
        Read(*l, "maxConnectionsPerAddress", c.maxConnectionsPerAddress);
        Read(*l, "writeTimeout", c.writeTimeout);
        // The defaults 50000, 10000 and 15 meet these bounds, so checking inside the section is
        // enough.
        if (c.rateMaxKeys < 16) Bad("limits.rateMaxKeys", "must be at least 16");
        if (c.maxConnections < 1) Bad("limits.maxConnections", "must be at least 1");
        if (c.writeTimeout <= 0) Bad("limits.writeTimeout", "must be more than 0 seconds");
    }
    if (auto r = j.find("rides"); r != j.end() && r->is_object()) {
        Read(*r, "maxTime", c.maxRideTime);
        Read(*r, "maxSpeed", c.maxSpeed);
        Read(*r, "timestampWindow", c.timestampWindow);
        Read(*r, "maxCoins", c.maxRideCoins);
        Read(*r, "upgradeMaxLevel", c.upgradeMaxLevel);
        // Tells an explicit 11 from the default 11, which the value alone cannot.
        c.upgradeMaxLevelSet = r->contains("upgradeMaxLevel");
    }
    Read(j, "coinsPerGem", c.coinsPerGem);
    Read(j, "initialJams", c.initialJams);
    Read(j, "initialCoins", c.initialCoins);
    Read(j, "boardRows", c.boardRows);
    Read(j, "friendRows", c.friendRows);
    Read(j, "coinDoublerUntil", c.coinDoublerUntil);
    if (c.coinsPerGem <= 0) Bad("coinsPerGem", "must be above 0");
    // boardRows is unsigned, so -1 in the file turns into a huge number and is refused by the
    // upper bound.
    if (c.boardRows == 0 || c.boardRows > 100) Bad("boardRows", "must be 1 to 100");
    if (auto f = j.find("friendReward"); f != j.end()) {
        if (!f->is_object()) Bad("friendReward", "must be an object");
        Read(*f, "onJoin", c.friendReward.onJoin);
        Read(*f, "perScore", c.friendReward.perScore);
        Read(*f, "perVehicle", c.friendReward.perVehicle);
        Read(*f, "max", c.friendReward.max);
        Read(*f, "perDay", c.friendReward.perDay);
        if (c.friendReward.onJoin < 0 || c.friendReward.perScore < 0 || c.friendReward.perVehicle < 0 ||
            c.friendReward.max < 0 || c.friendReward.perDay < 0)
            Bad("friendReward", "amounts must not be negative");
    }
    Read(j, "resetKeepDevices", c.resetKeepDevices);
    if (c.resetKeepDevices < 1 || c.resetKeepDevices > 100) Bad("resetKeepDevices", "must be 1 to 100");
    if (auto r = j.find("requestIds"); r != j.end()) {
        if (!r->is_object()) Bad("requestIds", "must be an object");
        Read(*r, "maxAge", c.requestIdMaxAge);
        Read(*r, "keep", c.requestIdKeep);
        if (c.requestIdMaxAge < 60) Bad("requestIds", "maxAge must be at least 60 seconds");
        if (c.requestIdKeep < 1 || c.requestIdKeep > 10000) Bad("requestIds", "keep must be 1 to 10000");
    }
    // contains() must come first, as operator[] on a const object needs the key to exist. An empty
    // list still counts as given: the flag is set while `levels` stays empty.
    c.levelsSet = j.contains("levels") && !j["levels"].is_null();
    for (const auto& e : Array(j, "levels")) {
        LevelInfo l;
        l.id = Id(e, "levels");
        Read(e, "world", l.world);
        Read(e, "length", l.length);
        // The length defaults to 0, so a level without one fails here as well.
        if (l.length <= 0) Bad("levels", "level " + l.id + " needs a \"length\" in metres above 0");
        // Without "price" the optional stays empty, which differs from a price of zero: that is
        // refused below.
        if (auto p = e.find("price"); p != e.end()) {
            int64_t g = 0, co = 0;
            Read(*p, "jams", g);
            Read(*p, "coins", co);
            // With both parts known not to be negative, the sum is 0 only when both are. 0 jams
            // and 500 coins pass and are stored as (0, 500).
            if (g < 0 || co < 0 || g + co == 0) Bad("levels", "price of " + l.id + " must be positive");
            l.price = std::make_pair(g, co);
        }
        // Must run before the push_back, or the level would find itself and be reported as a
        // duplicate.
        if (c.level(l.id)) Bad("levels", "level " + l.id + " is listed twice");
        c.levels.push_back(l);
    }
    if (auto v = j.find("vehicles"); v != j.end() && !v->is_null()) {
        // Set for an empty object too, so "no vehicles" can be told from "not configured"; null
        // counts as not configured.
        c.vehiclesSet = true;
        if (!v->is_object()) Bad("vehicles", "must be an object keyed by vehicle identifier");
        for (auto it = v->begin(); it != v->end(); ++it) {
            if (!IsIdentifier(it.key())) Bad("vehicles", "bad identifier " + it.key());
            VehicleInfo vi;
            Read(it.value(), "price", vi.price);
            Read(it.value(), "priceGems", vi.priceGems);
            Read(it.value(), "earlyAccessPrice", vi.earlyAccessPrice);
            c.vehicles[it.key()] = vi;
        }
    }
    if (auto cf = j.find("configuration"); cf != j.end()) {
        if (!cf->is_object()) Bad("configuration", "must be an object");
        // Goes through text to turn the json value into the ordered_json that Config holds.
        c.configuration = nlohmann::ordered_json::parse(cf->dump());
    }
    for (const auto& e : Array(j, "gifts")) {
        GiftInfo g;
        g.id = Id(e, "gifts");
        Read(e, "message", g.message);
        Read(e, "jams", g.jams);
        Read(e, "from", g.from);
        Read(e, "until", g.until);
        if (g.jams < 0) Bad("gifts", "jams must not be negative");
        c.gifts.push_back(g);
    }
    for (const auto& e : Array(j, "updates")) {
        UpdateInfo u;
        u.id = Id(e, "updates");
        u.changelog = Texts(e, "changelog");
        Read(e, "bonus", u.bonus);
        c.updates.push_back(u);
    }
    for (const auto& e : Array(j, "messages")) {
        MessageInfo m;
        m.id = Id(e, "messages");
        Read(e, "title", m.title);
        m.messages = Texts(e, "messages");
        std::string url;
        Read(e, "url", url);
        // An empty "url" is treated like a missing one, so a set optional holds a non-empty
        // address.
        if (!url.empty()) m.url = url;
        c.messages.push_back(m);
    }
    c.avatars = Texts(j, "avatars");
    // One bad name rejects the configuration as a whole; no entry is skipped silently.
    for (const auto& a : c.avatars)
        if (!IsFileName(a)) Bad("avatars", "bad picture file name " + a);
    return c;
}

// Both an unreadable file and broken JSON become runtime_error, so callers have one type to catch.
Config LoadConfig(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("config: cannot read " + path);
    json j;
    try {
        j = json::parse(in);
    } catch (const json::exception& e) {
        throw std::runtime_error("config: " + path + " is not valid JSON: " + e.what());
    }
    // Kept outside the try block, so a bad setting is not reported as invalid JSON.
    return ParseConfig(j);
}

}  // namespace skarvel::backend::api
