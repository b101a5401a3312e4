#pragma once
// Typed reads from JSON objects as the server's answers and content carry them (a map of
// string to value, members in their order).
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace skarvel {

class DictionaryExtention {
public:
    using Json = nlohmann::ordered_json;

    // The value, or def when the key is absent (or map is not an object).
    static Json GetValue(const Json& map, const std::string& key, const Json& def = nullptr) {
        const Json* v = Find(map, key);
        return v ? *v : def;
    }

    // The value as an int32: integers in range, fractions rounded half to even, bools as 1/0,
    // numeric texts. def when absent, null, out of range or not a number.
    static int32_t GetInt(const Json& map, const std::string& key, int32_t def = 0) {
        const Json* v = Find(map, key);
        if (!v || v->is_null()) return def;
        std::optional<int64_t> n;
        if (v->is_boolean()) n = v->get<bool>() ? 1 : 0;
        else if (v->is_number_unsigned()) {
            auto u = v->get<uint64_t>();
            if (u <= uint64_t(std::numeric_limits<int32_t>::max())) n = int64_t(u);
        } else if (v->is_number_integer()) n = v->get<int64_t>();
        else if (v->is_number_float()) {
            double d = std::nearbyint(v->get<double>());
            if (d >= double(std::numeric_limits<int32_t>::min()) && d <= double(std::numeric_limits<int32_t>::max()))
                n = int64_t(d);
        } else if (v->is_string()) {
            const std::string& s = v->get_ref<const std::string&>();
            try {
                size_t used = 0;
                long long parsed = std::stoll(s, &used);
                if (used == s.size()) n = parsed;
            } catch (...) {
            }
        }
        if (!n || *n < std::numeric_limits<int32_t>::min() || *n > std::numeric_limits<int32_t>::max()) return def;
        return int32_t(*n);
    }

    // The value as a bool: bools, numbers (non-zero is true), the texts "true"/"false" in any
    // case. def when absent, null or anything else.
    static bool GetBoolean(const Json& map, const std::string& key, bool def = false) {
        const Json* v = Find(map, key);
        if (!v || v->is_null()) return def;
        if (v->is_boolean()) return v->get<bool>();
        if (v->is_number()) return v->get<double>() != 0.0;
        if (v->is_string()) {
            std::string s = v->get<std::string>();
            for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
            if (s == "true") return true;
            if (s == "false") return false;
        }
        return def;
    }

    // def when the key is absent; none when the value is null; the value when it has type T
    // (int64_t for integers, double for fractions, bool, Json for objects and arrays); for
    // std::string the value's text; for a string list the texts of a list's elements;
    // otherwise none.
    template <class T>
    static std::optional<T> Get(const Json& map, const std::string& key, std::optional<T> def = std::nullopt) {
        const Json* v = Find(map, key);
        if (!v) return def;
        if (v->is_null()) return std::nullopt;
        if constexpr (std::is_same_v<T, std::string>) {
            return Text(*v);
        } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
            if (!v->is_array()) return std::nullopt;
            std::vector<std::string> out;
            for (auto& e : *v) out.push_back(e.is_null() ? std::string() : Text(e));
            return out;
        } else if constexpr (std::is_same_v<T, Json>) {
            if (v->is_object() || v->is_array()) return *v;
            return std::nullopt;
        } else if constexpr (std::is_same_v<T, bool>) {
            if (v->is_boolean()) return v->get<bool>();
            return std::nullopt;
        } else if constexpr (std::is_same_v<T, int64_t>) {
            if (v->is_number_integer() && !(v->is_number_unsigned() && v->get<uint64_t>() > uint64_t(INT64_MAX)))
                return v->get<int64_t>();
            return std::nullopt;
        } else if constexpr (std::is_same_v<T, double>) {
            if (v->is_number_float()) return v->get<double>();
            return std::nullopt;
        } else {
            static_assert(sizeof(T) == 0, "no JSON reading for this type");
        }
    }

private:
    static const Json* Find(const Json& map, const std::string& key) {
        if (!map.is_object()) return nullptr;
        auto it = map.find(key);
        return it == map.end() ? nullptr : &*it;
    }
    // A value's text: strings as they are, other values in JSON form ("12", "true").
    static std::string Text(const Json& v) {
        if (v.is_string()) return v.get<std::string>();
        if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
        return v.dump();
    }
};

}  // namespace skarvel
