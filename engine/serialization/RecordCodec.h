#pragma once
// What the codecs of the game's stored records have in common: the record file around the
// MS-NRBF bytes, the frame of reading one root object from a stream and one strict JSON
// object, and the forms several records hold (string-keyed maps, arrays). A codec keeps
// only its own members.
#include "engine/serialization/CanonicalJson.h"
#include "engine/serialization/NrbfTypes.h"
#include "engine/serialization/StringMap.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace skarvel::records {

using Json = canonical::Json;

// "where[\"key\"]": how an error names one entry of a string-keyed map.
std::string Keyed(const std::string& where, const std::string& key);

// ---- Files

// The largest record file read: real ones are kilobytes, so a file above this is refused
// unread rather than parsed.
constexpr size_t kMaxRecordFileBytes = size_t{2} << 20;

// A record file's bytes; nullopt with a reason when it cannot be read, is a folder, or is
// larger than maxBytes.
std::optional<std::vector<uint8_t>> ReadFile(const std::string& path, std::string* error = nullptr,
                                             size_t maxBytes = kMaxRecordFileBytes);
// Replaces the file at path with bytes atomically (Files::WriteAtomic). The folder must exist
// already.
bool WriteFile(const std::string& path, std::span<const uint8_t> bytes, std::string* error = nullptr);

// The record at path, decoded by fromNrbf; a decoding error names the file.
template <class Record>
std::optional<Record> Load(const std::string& path, std::string* error,
                           std::optional<Record> (*fromNrbf)(std::span<const uint8_t>, std::string*)) {
    auto bytes = ReadFile(path, error);
    if (!bytes) return std::nullopt;
    std::string why;
    auto record = fromNrbf(*bytes, &why);
    if (!record && error) *error = path + ": " + why;
    return record;
}

// Writes the record's bytes to path; false when there are none (their encoder has said why)
// or the file cannot be written.
bool Save(const std::string& path, const std::optional<std::vector<uint8_t>>& bytes, std::string* error);

// ---- MS-NRBF

// Reads the root object of the graph in bytes when it is of class className:
// read(reader, record, root) takes the members.
template <class Record, class Read>
std::optional<Record> FromNrbf(std::span<const uint8_t> bytes, std::string_view className, std::string* error, Read read) {
    std::string why;
    auto graph = nrbf::Read(bytes, &why);
    const nrbf::Node* root = graph ? nrbf::RootObject(*graph, className, why) : nullptr;
    if (!root) {
        if (error) *error = why;
        return std::nullopt;
    }
    Record record;
    nrbf::ObjectReader r(root, std::string(className));
    read(r, record, *root);
    if (!r.ok()) {
        if (error) *error = r.error();
        return std::nullopt;
    }
    return record;
}

// The pairs of the Dictionary<string, V> member `name` of a className object, appended to
// out; convert(reader, value, where, out) reads one value, as ObjectReader::ToInt32 does.
template <class V, class Convert>
void ReadDictionary(nrbf::ObjectReader& r, std::string_view className, std::string_view name, StringMap<V>& out,
                    Convert convert) {
    const std::string where = std::string(className) + "." + std::string(name);
    r.Dictionary(name, [&](const std::string& key, const nrbf::Value& v, nrbf::ObjectReader& self) {
        V value{};
        if (!std::invoke(convert, self, v, Keyed(where, key), value)) return false;
        out.emplace_back(key, std::move(value));  // the reader takes each key once: no search
        return true;
    });
}

// The same keeping a null dictionary null; a missing member reads as null too, as .NET leaves
// such a field.
template <class V, class Convert>
void ReadDictionary(nrbf::ObjectReader& r, std::string_view className, std::string_view name,
                    std::optional<StringMap<V>>& out, Convert convert) {
    const nrbf::Value* v = r.Find(name);
    out.reset();
    if (!v || v->isNull()) return;
    StringMap<V> map;
    ReadDictionary(r, className, name, map, convert);
    out = std::move(map);
}

// The member type of a Dictionary<string, V>.
nrbf::MemberType DictionaryMember(const nrbf::DictionaryValue& value);

// A Dictionary<string, V> of the map's pairs in order, each value made by make(value).
template <class V, class Make>
nrbf::Value Dictionary(nrbf::Graph& graph, nrbf::DictionaryValue value, const StringMap<V>& map, Make make) {
    nrbf::DictionaryBuilder b(graph, std::move(value));
    for (const auto& [key, v] : map) b.Add(key, make(v));
    return nrbf::Value::Object(b.Finish());
}

// ---- Canonical JSON

// Reads the JSON object of a className record: "type" must name the class, read(fields,
// record) takes the members, and no member may be left over.
template <class Record, class Read>
std::optional<Record> FromJson(const Json& json, std::string_view className, std::string* error, Read read) {
    canonical::Fields f(json, std::string(className));
    if (const Json* type = f.Get("type"); type && (!type->is_string() || *type != className))
        f.Fail("member \"type\" must be \"" + std::string(className) + "\"");
    Record record;
    read(f, record);
    f.Done();
    if (!f.ok()) {
        if (error) *error = f.error();
        return std::nullopt;
    }
    return record;
}

// Parses text and reads it with fromJson.
template <class Record>
std::optional<Record> FromJsonText(std::string_view text, std::string* error,
                                   std::optional<Record> (*fromJson)(const Json&, std::string*)) {
    auto json = canonical::Parse(text, error);
    if (!json) return std::nullopt;
    return fromJson(*json, error);
}

// "[a, b, c]" with each element formatted by text(element).
template <class T, class Text>
std::string ArrayText(const std::vector<T>& values, Text text) {
    std::vector<std::string> parts;
    parts.reserve(values.size());
    for (const T& v : values) parts.push_back(text(v));
    return canonical::Array(parts);
}

// An object of the map's entries in order, each value formatted by text(value).
template <class V, class Text>
canonical::Object MapObject(const StringMap<V>& map, Text text) {
    canonical::Object o;
    for (const auto& [key, value] : map) o.Leaf(key, text(value));
    return o;
}

// The items of the array member `name`, each read by readItem(item, where), which returns
// false (after a Fail) when it cannot; reading stops there. True when the member is an
// array; null, missing or anything else reads nothing (the last two fail f).
template <class ReadItem>
bool ReadArray(canonical::Fields& f, std::string_view name, ReadItem readItem) {
    const Json* v = f.Get(name);
    if (!v || v->is_null()) return false;
    const std::string where = f.Where(name);
    if (!v->is_array()) {
        f.Fail(where + " must be an array or null");
        return false;
    }
    for (const Json& item : *v)
        if (!readItem(item, where + " item")) break;
    return true;
}

namespace detail {
// The members of a JSON object into out, each value read by readValue(value, where, out),
// which returns false (after a Fail) when it cannot.
template <class V, class ReadValue>
bool ReadObject(canonical::Fields& f, const Json& v, const std::string& where, StringMap<V>& out, ReadValue readValue) {
    if (!v.is_object()) {
        f.Fail(where + " must be an object or null");
        return false;
    }
    for (const auto& [key, value] : v.items()) {
        V parsed{};
        if (!readValue(value, Keyed(where, key), parsed)) return false;
        out[key] = std::move(parsed);
    }
    return true;
}
}  // namespace detail

// The object member `name` as a map; null reads as an empty map.
template <class V, class ReadValue>
void ReadMap(canonical::Fields& f, std::string_view name, StringMap<V>& out, ReadValue readValue) {
    const Json* v = f.Get(name);
    if (!v) return;
    out.clear();
    if (v->is_null()) return;
    detail::ReadObject(f, *v, f.Where(name), out, readValue);
}

// The object member `name` as a map; null reads as no map.
template <class V, class ReadValue>
void ReadMap(canonical::Fields& f, std::string_view name, std::optional<StringMap<V>>& out, ReadValue readValue) {
    const Json* v = f.Get(name);
    if (!v) return;
    out.reset();
    if (v->is_null()) return;
    StringMap<V> map;
    detail::ReadObject(f, *v, f.Where(name), map, readValue);
    out = std::move(map);
}

}  // namespace skarvel::records
