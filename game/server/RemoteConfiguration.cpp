#include "game/server/RemoteConfiguration.h"

#include "game/server/RemoteConfigurationCodec.h"

#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace skarvel {

namespace {

using Json = nlohmann::ordered_json;
constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

std::string Describe(const Json& v) {
    std::string s = v.dump();
    return s.size() > 40 ? s.substr(0, 40) + "..." : s;
}

// Lenient number reads: an integer, or a fractional number rounded half to even, or a bool
// as 1 or 0. A null leaves the field as it is.
bool LenientInt32(const Json& v, const char* key, int32_t& out, std::string& error) {
    if (v.is_null()) return true;
    int64_t n = 0;
    if (v.is_boolean()) {
        n = v.get<bool>() ? 1 : 0;
    } else if (v.is_number_unsigned()) {
        uint64_t u = v.get<uint64_t>();
        n = u > static_cast<uint64_t>(kInt32Max) ? kInt32Max + 1 : static_cast<int64_t>(u);
    } else if (v.is_number_integer()) {
        n = v.get<int64_t>();
    } else if (v.is_number_float()) {
        double d = std::nearbyint(v.get<double>());  // the default rounding mode: halves to even
        if (!(d >= static_cast<double>(kInt32Min) && d <= static_cast<double>(kInt32Max))) {
            error = std::string("configuration \"") + key + "\" is out of the Int32 range: " + Describe(v);
            return false;
        }
        n = static_cast<int64_t>(d);
    } else {
        error = std::string("configuration \"") + key + "\" must be a number, not " + Describe(v);
        return false;
    }
    if (n < kInt32Min || n > kInt32Max) {
        error = std::string("configuration \"") + key + "\" is out of the Int32 range: " + Describe(v);
        return false;
    }
    out = static_cast<int32_t>(n);
    return true;
}

bool LenientBool(const Json& v, const char* key, bool& out, std::string& error) {
    if (v.is_null()) return true;
    if (v.is_boolean()) out = v.get<bool>();
    else if (v.is_number()) out = v.get<double>() != 0.0;
    else {
        error = std::string("configuration \"") + key + "\" must be a bool, not " + Describe(v);
        return false;
    }
    return true;
}

bool ReadLevelCoins(const Json& v, std::optional<StringMap<int32_t>>& out, std::string& error) {
    if (v.is_null()) {
        out.reset();
        return true;
    }
    if (!v.is_object()) {
        error = "configuration \"levelCoins\" must be an object, not " + Describe(v);
        return false;
    }
    StringMap<int32_t> map;
    for (const auto& [level, coins] : v.items()) {
        bool fits = coins.is_number_integer() &&
                    (coins.is_number_unsigned() ? coins.get<uint64_t>() <= static_cast<uint64_t>(kInt32Max)
                                                : coins.get<int64_t>() >= kInt32Min && coins.get<int64_t>() <= kInt32Max);
        if (!fits) {
            error = "configuration \"levelCoins\" of \"" + level + "\" must be an Int32 integer, not " + Describe(coins);
            return false;
        }
        map[level] = static_cast<int32_t>(coins.get<int64_t>());
    }
    out = std::move(map);
    return true;
}

}  // namespace

int32_t RemoteConfiguration::GetLevelCoins(const std::string& level) const {
    if (!levelCoins) return 0;
    auto it = levelCoins->find(level);
    return it == levelCoins->end() ? 0 : it->second;
}

bool RemoteConfiguration::Apply(const Json& configuration, std::string* error) {
    std::string why;
    auto fail = [&] {
        if (error) *error = why;
        return false;
    };
    if (!configuration.is_object()) {
        why = "\"configuration\" must be an object, not " + Describe(configuration);
        return fail();
    }
    auto get = [&](const char* key) -> const Json* {
        auto it = configuration.find(key);
        return it == configuration.end() ? nullptr : &*it;
    };
    auto applyInt = [&](const char* key, int32_t& field) {
        const Json* v = get(key);
        return !v || LenientInt32(*v, key, field, why);
    };
    auto applyBool = [&](const char* key, bool& field) {
        const Json* v = get(key);
        return !v || LenientBool(*v, key, field, why);
    };
    if (!applyInt("adsGameOverReward", adsGameOverReward)) return fail();
    if (!applyInt("freeGiftInterval", freeGiftInterval)) return fail();
    if (!applyInt("freeGift", freeGift)) return fail();
    if (!applyBool("ratingAsk", ratingAsk)) return fail();
    if (!applyInt("ratingThreshold", ratingThreshold)) return fail();
    if (!applyInt("postRollInterval", postRollInterval)) return fail();
    if (!applyBool("tutorialEnabled", tutorialEnabled)) return fail();
    if (const Json* v = get("levelCoins"); v && !ReadLevelCoins(*v, levelCoins, why)) return fail();
    auto applyLink = [&](const char* key, std::optional<std::string>& field) {
        if (const Json* v = get(key)) {
            if (v->is_string() && !v->get<std::string>().empty()) field = v->get<std::string>();
            else field.reset();
        }
    };
    applyLink("supportMail", supportMail);
    applyLink("privacySite", privacySite);
    applyLink("storePage", storePage);
    return true;
}

bool RemoteConfiguration::IsCacheFor(std::string_view appVersion) const { return version && *version == appVersion; }

RemoteConfiguration RemoteConfiguration::LoadCache(const std::string& path, std::string_view appVersion,
                                                   std::string* problem) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (problem) *problem = "no cache file at " + path;
        return RemoteConfiguration();
    }
    std::string why;
    auto cached = RemoteConfigurationCodec::Load(path, &why);
    if (!cached) {
        if (problem) *problem = why;
        return RemoteConfiguration();
    }
    if (!cached->IsCacheFor(appVersion)) {
        if (problem)
            *problem = path + " was written by version " + (cached->version ? "\"" + *cached->version + "\"" : "(none)") +
                       ", not \"" + std::string(appVersion) + "\"";
        return RemoteConfiguration();
    }
    return *cached;
}

bool RemoteConfiguration::SaveCache(const std::string& path, std::string_view appVersion, std::string* error) {
    version = std::string(appVersion);
    return RemoteConfigurationCodec::Save(path, *this, error);
}

}  // namespace skarvel
