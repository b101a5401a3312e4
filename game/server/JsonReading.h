#pragma once
// Reading server answers. Strict reads want exactly the stated JSON kind; lenient reads
// convert whichever number (or bool) arrives. A missing required key or a wrong kind throws
// ReadError, which ends the handling of that answer.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace skarvel {

class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace read {

using Json = nlohmann::ordered_json;

inline const Json* Find(const Json& o, const char* key) {
    if (!o.is_object()) return nullptr;
    auto it = o.find(key);
    return it == o.end() ? nullptr : &*it;
}

inline const Json& Required(const Json& o, const char* key) {
    if (!o.is_object()) throw ReadError(std::string("expected an object holding \"") + key + "\"");
    const Json* v = Find(o, key);
    if (!v) throw ReadError(std::string("missing \"") + key + "\"");
    return *v;
}

inline const Json& Object(const Json& v, const char* what) {
    if (!v.is_object()) throw ReadError(std::string("\"") + what + "\" is not an object");
    return v;
}

inline const Json& Array(const Json& v, const char* what) {
    if (!v.is_array()) throw ReadError(std::string("\"") + what + "\" is not an array");
    return v;
}

inline int64_t StrictInt(const Json& v, const char* what) {
    if (v.is_number_unsigned()) {
        if (v.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
            throw ReadError(std::string("\"") + what + "\" is out of range");
        return int64_t(v.get<uint64_t>());
    }
    if (v.is_number_integer()) return v.get<int64_t>();
    throw ReadError(std::string("\"") + what + "\" is not an integer");
}

inline int32_t StrictInt32(const Json& v, const char* what) {
    int64_t n = StrictInt(v, what);
    if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
        throw ReadError(std::string("\"") + what + "\" is out of range");
    return int32_t(n);
}

inline bool StrictBool(const Json& v, const char* what) {
    if (!v.is_boolean()) throw ReadError(std::string("\"") + what + "\" is not a boolean");
    return v.get<bool>();
}

// A number written with a decimal point.
inline double StrictFloat(const Json& v, const char* what) {
    if (!v.is_number_float()) throw ReadError(std::string("\"") + what + "\" is not a number with a decimal point");
    return v.get<double>();
}

inline double AnyNumber(const Json& v, const char* what) {
    if (!v.is_number()) throw ReadError(std::string("\"") + what + "\" is not a number");
    return v.get<double>();
}

// Numbers of either kind, bools as 1/0, numeric texts; null reads as 0.
inline double LenientNumber(const Json& v, const char* what) {
    if (v.is_null()) return 0;
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_number_unsigned()) return double(v.get<uint64_t>());
    if (v.is_number_integer()) return double(v.get<int64_t>());
    if (v.is_number_float()) return v.get<double>();
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        try {
            size_t used = 0;
            double d = std::stod(s, &used);
            if (used == s.size()) return d;
        } catch (...) {
        }
    }
    throw ReadError(std::string("\"") + what + "\" is not a number");
}

inline int32_t LenientInt32(const Json& v, const char* what) {
    if (v.is_number_integer()) {
        if (v.is_number_unsigned() ? v.get<uint64_t>() > uint64_t(std::numeric_limits<int32_t>::max())
                                   : (v.get<int64_t>() < std::numeric_limits<int32_t>::min() ||
                                      v.get<int64_t>() > std::numeric_limits<int32_t>::max()))
            throw ReadError(std::string("\"") + what + "\" is out of range");
        return int32_t(v.get<int64_t>());
    }
    double d = std::nearbyint(LenientNumber(v, what));  // halves to even
    if (!(d >= double(std::numeric_limits<int32_t>::min()) && d <= double(std::numeric_limits<int32_t>::max())))
        throw ReadError(std::string("\"") + what + "\" is out of range");
    return int32_t(d);
}

inline float LenientFloat(const Json& v, const char* what) { return float(LenientNumber(v, what)); }

inline bool LenientBool(const Json& v, const char* what) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_string()) {
        std::string s = v.get<std::string>();
        for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (s == "true") return true;
        if (s == "false") return false;
    }
    return LenientNumber(v, what) != 0;
}

inline std::string Text(const Json& v, const char* what) {
    if (!v.is_string()) throw ReadError(std::string("\"") + what + "\" is not text");
    return v.get<std::string>();
}

// Absent or null: none; text: the text; anything else is an error.
inline std::optional<std::string> OptionalText(const Json& o, const char* key) {
    const Json* v = Find(o, key);
    if (!v || v->is_null()) return std::nullopt;
    return Text(*v, key);
}

// A value's text form: texts as they are, anything else as JSON.
inline std::string TextForm(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return std::string();
    return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Runs a reader; the fault that ended it, or empty when it read through.
template <class F>
std::string Faults(F&& f) {
    try {
        f();
        return {};
    } catch (const ReadError& e) {
        return e.what();
    } catch (const nlohmann::json::exception& e) {
        return e.what();
    }
}

}  // namespace read
}  // namespace skarvel
