/*
 * Builds JSON by appending to one public string, with a single flag, first_, deciding whether a
 * comma is due. Opening a container or writing a key sets the flag, so the next item gets no
 * comma; values and closings clear it. Nesting is not tracked, so the caller must pair each
 * opening with its closing and follow each key with one value. For example,
 * open().key("a").value(1).key("b").value(2).close() gives {"a":1,"b":2}.
 */
#pragma once
// Appends JSON straight into a string: the hot answers (boards) skip building a document.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace skarvel::backend::api {

class JsonWriter {
public:
    std::string out;

    JsonWriter& open() { return sep(), out += '{', first_ = true, *this; }
    JsonWriter& close() { return out += '}', first_ = false, *this; }
    JsonWriter& openArray() { return sep(), out += '[', first_ = true, *this; }
    JsonWriter& closeArray() { return out += ']', first_ = false, *this; }
    JsonWriter& key(std::string_view k) {
        sep();
        str(k);
        out += ':';
        first_ = true;  // the value follows without a comma
        return *this;
    }
    JsonWriter& value(std::string_view s) { return sep(), str(s), *this; }
    // Without this overload a string literal would pick the bool one, since pointer to bool is a
    // built-in conversion.
    JsonWriter& value(const char* s) { return value(std::string_view(s)); }
    JsonWriter& value(bool b) { return sep(), out += b ? "true" : "false", *this; }
    JsonWriter& value(int64_t v) {
        sep();
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, r.ptr);
        return *this;
    }
    JsonWriter& value(int v) { return value(static_cast<int64_t>(v)); }
    JsonWriter& value(double v) {
        sep();
        // JSON has no notation for NaN or infinity.
        if (!std::isfinite(v)) return out += "null", *this;
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, r.ptr);
        // Keep a decimal point, so readers that tell integers from reals see a real.
        if (std::string_view(buf, static_cast<size_t>(r.ptr - buf)).find_first_of(".eE") == std::string_view::npos)
            out += ".0";
        return *this;
    }
    // Appends already-serialised JSON.
    JsonWriter& raw(std::string_view json) { return sep(), out += json, *this; }

private:
    void sep() {
        if (!first_) out += ',';
        first_ = false;
    }
    void str(std::string_view s) {
        out += '"';
        // Read as unsigned, bytes from 0x80 up are not mistaken for control characters. They pass
        // through unchanged, so the input must already be UTF-8.
        for (unsigned char c : s) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (c < 0x20) {
                        static const char* hex = "0123456789abcdef";
                        out += "\\u00";
                        out += hex[c >> 4];
                        out += hex[c & 15];
                    } else {
                        out += static_cast<char>(c);
                    }
            }
        }
        out += '"';
    }
    bool first_ = true;
};

}  // namespace skarvel::backend::api
