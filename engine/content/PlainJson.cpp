#include "engine/content/PlainJson.h"

#include <cerrno>
#include <cmath>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

namespace skarvel {

namespace {

class Reader : PlainJsonScanner {
public:
    explicit Reader(std::string_view text) : PlainJsonScanner(text) {}

    bool Document(Json& out) {
        Space();
        if (!Value(out, 0)) return false;
        Space();
        // Anything left after the first value is a failure, so "1 2" returns false although out
        // already holds 1.
        return p_ == end_;
    }

private:
    static constexpr int kMaxDepth = 256;

    // The length test comes first so memcmp can't read past the end. What follows the word isn't
    // looked at: in "truex" the x is left for the caller, which refuses it.
    bool Word(const char* w, size_t n) {
        if (size_t(end_ - p_) < n || std::memcmp(p_, w, n) != 0) return false;
        p_ += n;
        return true;
    }

    bool Value(Json& out, int depth) {
        if (p_ == end_) return false;
        switch (*p_) {
            case '{': return Object(out, depth + 1);
            case '[': return Array(out, depth + 1);
            case '"': {
                std::string s;
                if (!String(s)) return false;
                out = std::move(s);
                return true;
            }
            // out is set before the word is checked, so its value means nothing when false comes
            // back.
            case 't': out = true; return Word("true", 4);
            case 'f': out = false; return Word("false", 5);
            case 'n': out = nullptr; return Word("null", 4);
            default: return Number(out);
        }
    }

    bool Object(Json& out, int depth) {
        // The outermost container has depth 1, so 256 nested levels pass and the 257th fails. This
        // bounds the recursion, and with it the stack a hostile or broken text can use.
        if (depth > kMaxDepth) return false;
        ++p_;  // '{'
        out = Json::object();
        Space();
        if (Take('}')) return true;
        std::string key;
        for (;;) {
            if (!String(key)) return false;
            Space();
            if (!Take(':')) return false;
            Space();
            Json value;
            if (!Value(value, depth)) return false;
            // A repeated key overwrites the earlier value: {"a":1,"a":2} gives a = 2.
            out[key] = std::move(value);
            Space();
            if (Take('}')) return true;
            if (!Take(',')) return false;
            // After a comma the loop demands another key, so a trailing comma as in {"a":1,} fails
            // in String.
            Space();
        }
    }

    bool Array(Json& out, int depth) {
        if (depth > kMaxDepth) return false;
        ++p_;  // '['
        out = Json::array();
        Space();
        if (Take(']')) return true;
        for (;;) {
            Json value;
            if (!Value(value, depth)) return false;
            out.push_back(std::move(value));
            Space();
            if (Take(']')) return true;
            if (!Take(',')) return false;
            Space();
        }
    }

    // JSON's number grammar; converted as nlohmann converts it: an integer that fits is one
    // (unsigned unless negative), anything else a double by strtod.
    bool Number(Json& out) {
        const char* start = p_;
        bool integer = true;
        Take('-');
        if (p_ == end_) return false;
        // A leading zero stands alone: "01" stops after the 0, and the caller then fails on the 1.
        if (*p_ == '0') {
            ++p_;
        } else if (*p_ >= '1' && *p_ <= '9') {
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        } else {
            return false;
        }
        if (p_ < end_ && *p_ == '.') {
            integer = false;
            ++p_;
            if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            integer = false;
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        }
        const std::string token(start, size_t(p_ - start));
        char* stop = nullptr;
        if (integer) {
            // strtoll and strtoull set errno on overflow but don't clear it on success, so an old
            // value would look like a failure. On overflow control drops to strtod:
            // 18446744073709551616, one above the 64-bit unsigned maximum, becomes a double.
            errno = 0;
            if (token[0] == '-') {
                const long long v = std::strtoll(token.c_str(), &stop, 10);
                if (errno == 0) {
                    out = Json::number_integer_t(v);
                    return true;
                }
            } else {
                const unsigned long long v = std::strtoull(token.c_str(), &stop, 10);
                if (errno == 0) {
                    out = Json::number_unsigned_t(v);
                    return true;
                }
            }
        }
        // strtod reads the locale's decimal point; the general parser adapts to it, this does not.
        if (const lconv* l = std::localeconv(); !l || !l->decimal_point || std::strcmp(l->decimal_point, ".") != 0)
            return false;
        const double v = std::strtod(token.c_str(), &stop);
        if (!std::isfinite(v)) return false;  // the parser refuses what overflows
        out = Json::number_float_t(v);
        return true;
    }
};


}  // namespace

bool ReadPlainJson(std::string_view text, Json& out) { return Reader(text).Document(out); }

bool PlainJsonScanner::String(std::string& out) {
    out.clear();
    if (!Take('"')) return false;
    for (;;) {
        const char* run = p_;
        while (p_ < end_ && static_cast<unsigned char>(*p_) >= 0x20 && static_cast<unsigned char>(*p_) < 0x80 &&
               *p_ != '"' && *p_ != '\\')
            ++p_;
        // Plain ASCII is appended a run at a time; only quotes, escapes, control characters and
        // multibyte sequences leave the inner loop.
        out.append(run, size_t(p_ - run));
        if (p_ == end_) return false;
        const unsigned char c = static_cast<unsigned char>(*p_);
        if (c == '"') {
            ++p_;
            return true;
        }
        if (c < 0x20) return false;
        if (c == '\\') {
            if (++p_ == end_) return false;
            switch (*p_++) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                default: return false;  // \u and anything wrong
            }
            continue;
        }
        const size_t n = Utf8Length();
        if (n == 0) return false;
        out.append(p_, n);
        p_ += n;
    }
}

// Returns the length of the well-formed UTF-8 sequence at the cursor, or 0. Past the end, at
// yields 0, which is in no continuation range, so a cut-off sequence fails without reading beyond
// the text.
size_t PlainJsonScanner::Utf8Length() const {
    auto at = [&](size_t i) { return p_ + i < end_ ? static_cast<unsigned char>(p_[i]) : 0u; };
    auto in = [](unsigned v, unsigned lo, unsigned hi) { return v >= lo && v <= hi; };
    const unsigned b0 = at(0), b1 = at(1);
    if (in(b0, 0xC2, 0xDF)) return in(b1, 0x80, 0xBF) ? 2 : 0;
    if (in(b0, 0xE0, 0xEF)) {
        // The second byte's range is narrower after E0, which would otherwise allow overlong
        // forms, and after ED, which would allow surrogates: E2 82 AC gives 3, ED A0 80 gives 0.
        const unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
        return in(b1, lo, hi) && in(at(2), 0x80, 0xBF) ? 3 : 0;
    }
    if (in(b0, 0xF0, 0xF4)) {
        // F0 likewise excludes overlong forms, and F4 stops at 8F so nothing exceeds U+10FFFF.
        const unsigned lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
        return in(b1, lo, hi) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}


}  // namespace skarvel
