#pragma once
// The canonical JSON of the game's stored records: what `skarvel-tool ... dump` prints and
// `... write` reads. Layout: one object, two-space indentation, one member per line, arrays
// and small objects (scores) on one line, `[]` and `{}` when empty, a final newline. Strings
// are raw UTF-8 with only `"`, `\` and control characters escaped. Singles are printed with
// the fewest significant digits that read back to the same Single, laid out as JavaScript
// prints numbers; NaN and the infinities as the strings "NaN", "Infinity", "-Infinity".
#include "engine/serialization/Guid.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skarvel::canonical {

using Json = nlohmann::ordered_json;

std::string Quote(std::string_view utf8);
std::string Single(float f);
std::string Int(int64_t v);
std::string Bool(bool b);
std::string String(const std::optional<std::string>& s);
// "[a, b, c]" from already formatted elements.
std::string Array(const std::vector<std::string>& elements);

// An object printed one member per line; members keep the order they are added in.
class Object {
public:
    void Leaf(std::string key, std::string text);
    void Child(std::string key, Object child);
    // With the closing brace at `indent` spaces; no final newline.
    std::string Render(int indent = 0) const;

private:
    struct Member {
        std::string key;
        std::string text;
        std::shared_ptr<Object> child;
    };
    std::vector<Member> members_;
};

// Parses JSON text. Unlike a plain parse it keeps the sign of a negative zero ("-0") and
// rejects an object that names a member twice.
std::optional<Json> Parse(std::string_view text, std::string* error = nullptr);

// Strict reading of one JSON object: every member asked for must be present, with the exact
// kind; Done() then rejects members nobody asked for. The first error is kept and every
// later read does nothing, so a reader reads everything and checks ok() once.
class Fields {
public:
    Fields(const Json& object, std::string what);

    // The member's value, or nullptr (and an error) when it is missing.
    const Json* Get(std::string_view name);
    void Bool(std::string_view name, bool& out);
    void Int32(std::string_view name, int32_t& out);
    void Int64(std::string_view name, int64_t& out);
    void Single(std::string_view name, float& out);
    void String(std::string_view name, std::optional<std::string>& out);
    void Guid(std::string_view name, skarvel::Guid& out);
    void Done();

    bool ToInt32(const Json& v, const std::string& where, int32_t& out);
    bool ToInt64(const Json& v, const std::string& where, int64_t& out);
    bool ToSingle(const Json& v, const std::string& where, float& out);
    bool ToString(const Json& v, const std::string& where, std::optional<std::string>& out);

    void Fail(const std::string& message);
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    std::string Where(std::string_view name) const;

private:
    const Json* object_ = nullptr;
    std::string what_;
    std::vector<std::string> used_;
    std::string error_;
};

}  // namespace skarvel::canonical
