#include "engine/serialization/CanonicalJson.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace skarvel::canonical {

namespace {

// JavaScript's layout of the digits d1 d2 ... dk times 10^exp (one digit before the point).
std::string Layout(const std::string& digits, int exp) {
    int k = static_cast<int>(digits.size());
    int n = exp + 1;
    if (k <= n && n <= 21) return digits + std::string(static_cast<size_t>(n - k), '0');
    if (0 < n && n <= 21) return digits.substr(0, static_cast<size_t>(n)) + "." + digits.substr(static_cast<size_t>(n));
    if (-6 < n && n <= 0) return "0." + std::string(static_cast<size_t>(-n), '0') + digits;
    std::string mantissa = k == 1 ? digits : digits.substr(0, 1) + "." + digits.substr(1);
    int e = n - 1;
    return mantissa + "e" + (e >= 0 ? "+" : "-") + std::to_string(std::abs(e));
}

// A JSON number "-0" parses as the integer 0; rewriting it as "-0.0" keeps the sign.
std::string KeepNegativeZero(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        out.push_back(c);
        if (inString) {
            if (c == '\\' && i + 1 < text.size()) out.push_back(text[++i]);
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '0') {
            char next = i + 2 < text.size() ? text[i + 2] : ' ';
            bool more = (next >= '0' && next <= '9') || next == '.' || next == 'e' || next == 'E';
            if (!more) {
                out += "0.0";
                ++i;
            }
        }
    }
    return out;
}

bool IsNegativeZero(const Json& v) { return v.is_number_float() && v.get<double>() == 0.0 && std::signbit(v.get<double>()); }

}  // namespace

std::string Quote(std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(s.size() + 2);
    out.push_back('"');
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 15]);
            } else {
                out.push_back(ch);
            }
        }
    }
    out.push_back('"');
    return out;
}

std::string Single(float f) {
    if (std::isnan(f)) return "\"NaN\"";
    if (std::isinf(f)) return f > 0 ? "\"Infinity\"" : "\"-Infinity\"";
    if (f == 0.0f) return std::signbit(f) ? "-0" : "0";
    char buf[64];
    for (int p = 1; p <= 9; ++p) {
        // p significant digits, correctly rounded from the exact value
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(f), std::chars_format::scientific, p - 1);
        std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
        double back = 0;
        std::from_chars(text.data(), text.data() + text.size(), back);
        if (static_cast<float>(back) != f) continue;
        bool negative = text.front() == '-';
        if (negative) text.remove_prefix(1);
        size_t e = text.find('e');
        std::string digits;
        for (char c : text.substr(0, e))
            if (c != '.') digits.push_back(c);
        while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
        int exp = 0;
        std::string_view expText = text.substr(e + 1);
        if (!expText.empty() && expText.front() == '+') expText.remove_prefix(1);
        std::from_chars(expText.data(), expText.data() + expText.size(), exp);
        return (negative ? "-" : "") + Layout(digits, exp);
    }
    return "0";  // unreachable: nine digits always read back
}

std::string Int(int64_t v) { return std::to_string(v); }
std::string Bool(bool b) { return b ? "true" : "false"; }
std::string String(const std::optional<std::string>& s) { return s ? Quote(*s) : "null"; }

std::string Array(const std::vector<std::string>& elements) {
    std::string out = "[";
    for (size_t i = 0; i < elements.size(); ++i) {
        if (i) out += ", ";
        out += elements[i];
    }
    return out + "]";
}

void Object::Leaf(std::string key, std::string text) { members_.push_back({std::move(key), std::move(text), nullptr}); }

void Object::Child(std::string key, Object child) {
    members_.push_back({std::move(key), {}, std::make_shared<Object>(std::move(child))});
}

std::string Object::Render(int indent) const {
    if (members_.empty()) return "{}";
    std::string out = "{\n";
    std::string pad(static_cast<size_t>(indent + 2), ' ');
    for (size_t i = 0; i < members_.size(); ++i) {
        const Member& m = members_[i];
        out += pad + Quote(m.key) + ": " + (m.child ? m.child->Render(indent + 2) : m.text);
        out += i + 1 < members_.size() ? ",\n" : "\n";
    }
    return out + std::string(static_cast<size_t>(indent), ' ') + "}";
}

std::optional<Json> Parse(std::string_view text, std::string* error) {
    std::vector<std::unordered_set<std::string>> keys;
    std::string duplicate;
    auto callback = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
        case Json::parse_event_t::object_start: keys.emplace_back(); break;
        case Json::parse_event_t::object_end:
            if (!keys.empty()) keys.pop_back();
            break;
        case Json::parse_event_t::key:
            if (!keys.empty() && !keys.back().insert(parsed.get<std::string>()).second && duplicate.empty())
                duplicate = parsed.get<std::string>();
            break;
        default: break;
        }
        return true;
    };
    try {
        Json j = Json::parse(KeepNegativeZero(text), callback);
        if (!duplicate.empty()) {
            if (error) *error = "JSON: an object names the member \"" + duplicate + "\" twice";
            return std::nullopt;
        }
        return j;
    } catch (const nlohmann::json::exception& e) {
        if (error) *error = std::string("JSON: ") + e.what();
    }
    return std::nullopt;
}

// ---- Fields

Fields::Fields(const Json& object, std::string what) : what_(std::move(what)) {
    if (!object.is_object()) Fail(what_ + " must be a JSON object");
    else object_ = &object;
}

void Fields::Fail(const std::string& message) {
    if (error_.empty()) error_ = message;
}

std::string Fields::Where(std::string_view name) const { return what_ + "." + std::string(name); }

const Json* Fields::Get(std::string_view name) {
    if (!ok() || !object_) return nullptr;
    auto it = object_->find(std::string(name));
    if (it == object_->end()) {
        Fail(what_ + ": missing member \"" + std::string(name) + "\"");
        return nullptr;
    }
    used_.emplace_back(name);
    return &*it;
}

void Fields::Done() {
    if (!ok() || !object_) return;
    for (const auto& [key, value] : object_->items()) {
        bool known = false;
        for (const auto& u : used_) known = known || u == key;
        if (!known) return Fail(what_ + ": unknown member \"" + key + "\"");
    }
}

bool Fields::ToInt64(const Json& v, const std::string& where, int64_t& out) {
    if (v.is_number_unsigned()) {
        uint64_t u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            Fail(where + " is out of the Int64 range");
            return false;
        }
        out = static_cast<int64_t>(u);
        return true;
    }
    if (v.is_number_integer()) {
        out = v.get<int64_t>();
        return true;
    }
    if (IsNegativeZero(v)) {
        out = 0;
        return true;
    }
    Fail(where + " must be an integer, not " + v.dump());
    return false;
}

bool Fields::ToInt32(const Json& v, const std::string& where, int32_t& out) {
    int64_t wide = 0;
    if (!ToInt64(v, where, wide)) return false;
    if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max()) {
        Fail(where + " is out of the Int32 range");
        return false;
    }
    out = static_cast<int32_t>(wide);
    return true;
}

bool Fields::ToSingle(const Json& v, const std::string& where, float& out) {
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        if (s == "NaN") out = std::bit_cast<float>(0xFFC00000u);  // .NET's float.NaN, so files match its bytes
        else if (s == "Infinity") out = std::numeric_limits<float>::infinity();
        else if (s == "-Infinity") out = -std::numeric_limits<float>::infinity();
        else {
            Fail(where + " must be a number, not " + v.dump());
            return false;
        }
        return true;
    }
    if (!v.is_number()) {
        Fail(where + " must be a number, not " + v.dump());
        return false;
    }
    double d = v.get<double>();
    // Past this the nearest Single is infinity.
    if (std::fabs(d) >= 0x1.ffffffp127) {
        Fail(where + " is not a Single: " + v.dump());
        return false;
    }
    out = static_cast<float>(d);
    return true;
}

bool Fields::ToString(const Json& v, const std::string& where, std::optional<std::string>& out) {
    if (v.is_null()) out.reset();
    else if (v.is_string()) out = v.get<std::string>();
    else {
        Fail(where + " must be a string or null, not " + v.dump());
        return false;
    }
    return true;
}

void Fields::Bool(std::string_view name, bool& out) {
    const Json* v = Get(name);
    if (!v) return;
    if (v->is_boolean()) out = v->get<bool>();
    else Fail(Where(name) + " must be true or false, not " + v->dump());
}

void Fields::Int32(std::string_view name, int32_t& out) {
    if (const Json* v = Get(name)) ToInt32(*v, Where(name), out);
}

void Fields::Int64(std::string_view name, int64_t& out) {
    if (const Json* v = Get(name)) ToInt64(*v, Where(name), out);
}

void Fields::Single(std::string_view name, float& out) {
    if (const Json* v = Get(name)) ToSingle(*v, Where(name), out);
}

void Fields::String(std::string_view name, std::optional<std::string>& out) {
    if (const Json* v = Get(name)) ToString(*v, Where(name), out);
}

void Fields::Guid(std::string_view name, skarvel::Guid& out) {
    const Json* v = Get(name);
    if (!v) return;
    std::optional<skarvel::Guid> g;
    if (v->is_string()) g = skarvel::Guid::Parse(v->get<std::string>());
    if (g) out = *g;
    else Fail(Where(name) + " must be a GUID string like 00000000-0000-0000-0000-000000000000");
}

}  // namespace skarvel::canonical
