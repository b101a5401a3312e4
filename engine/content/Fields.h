#pragma once
// How component and record fields are read from content JSON, written back, and copied when a
// template is instantiated. A type declares its fields once:
//
//   template <class V> void Fields(V& v) { v("speed", speed); v("target", target); }
//
// and the visitors below give every field kind its JSON form:
//   bool, integers, floats, std::string, enums (their number), Vector2/3/4 ([x, y, ...]),
//   Quaternion (Euler degrees [x, y, z]), Color ([r, g, b, a]), std::vector, std::array,
//   std::map<std::string, T> (an object), Ref<T> ("#id" inside the document, "@path" for a
//   resource, null), and structs that have a Fields function (an object).
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace skarvel {

using Json = nlohmann::ordered_json;

// Resolves references while a document is read.
class ReadContext {
public:
    virtual ~ReadContext() = default;
    // "#id" inside the document, or "@path" for a resource; null when unknown (after logging).
    virtual EngineObject* Resolve(const std::string& reference) = 0;
    std::string where;  // for messages: document and field being read
};

// Names references while a document is written.
class WriteContext {
public:
    virtual ~WriteContext() = default;
    // "#id", "@path" or empty when the target can't be named from this document.
    virtual std::string Name(const EngineObject* target) = 0;
};

// Old object or component of a template -> its copy in the instance.
using CloneMap = std::unordered_map<const EngineObject*, EngineObject*>;

template <class T> struct IsRef : std::false_type {};
template <class T> struct IsRef<Ref<T>> : std::true_type { using type = T; };
template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T> struct IsArray : std::false_type {};
template <class T, size_t N> struct IsArray<std::array<T, N>> : std::true_type {};
template <class T> struct IsStringMap : std::false_type {};
template <class T> struct IsStringMap<std::map<std::string, T>> : std::true_type {};

struct FieldNoop {
    template <class T> void operator()(const char*, T&) {}
};
template <class T>
concept HasFields = requires(T& t, FieldNoop& v) { t.Fields(v); };

// Casts a resolved target to what a Ref<T> field holds: an object's component when T is a component.
template <class T> T* RefTargetAs(EngineObject* target) {
    if (!target) return nullptr;
    if (auto p = dynamic_cast<T*>(target)) return p;
    if constexpr (std::is_base_of_v<Component, T>) {
        if (auto o = dynamic_cast<Object*>(target)) return o->GetComponent<T>();
    }
    if constexpr (std::is_same_v<T, Object>) {
        if (auto c = dynamic_cast<Component*>(target)) return c->object();
    }
    return nullptr;
}

template <class T> void ReadField(const Json& j, T& out, ReadContext& ctx);

// A scalar field found by a dotted path ("speed", "offset.x", "paint.a", "tuning.torque"), so code
// outside the type (animation curves) can drive any declared float, int or bool, or one element of
// a vector or colour field.
struct FieldSlot {
    enum Kind : uint8_t { None, Float, Int, Bool };
    Kind kind = None;
    void* address = nullptr;
};

struct FieldFinder {
    std::string_view path;
    FieldSlot slot;

    template <class T> static FieldSlot Scalar(T& field) {
        if constexpr (std::is_same_v<T, float>) return {FieldSlot::Float, &field};
        else if constexpr (std::is_same_v<T, bool>) return {FieldSlot::Bool, &field};
        else if constexpr (std::is_same_v<T, int32_t>) return {FieldSlot::Int, &field};
        else return {};
    }
    template <class T> static FieldSlot Element(T& field, std::string_view rest) {
        auto at = [&](std::string_view names, float* first, size_t n) -> FieldSlot {
            if (rest.size() != 1) return {};
            size_t i = names.find(rest[0]);
            return i < n ? FieldSlot{FieldSlot::Float, first + i} : FieldSlot{};
        };
        if constexpr (std::is_same_v<T, Vector2>) return at("xy", &field.x, 2);
        else if constexpr (std::is_same_v<T, Vector3>) return at("xyz", &field.x, 3);
        else if constexpr (std::is_same_v<T, Vector4>) return at("xyzw", &field.x, 4);
        else if constexpr (std::is_same_v<T, Color>) return at("rgba", &field.r, 4);
        else if constexpr (HasFields<T> && !IsRef<T>::value) {
            FieldFinder inner{rest, {}};
            field.Fields(inner);
            return inner.slot;
        } else return {};
    }
    template <class T> void operator()(const char* name, T& field) {
        if (slot.kind != FieldSlot::None) return;
        std::string_view n(name);
        if (path == n) slot = Scalar(field);
        else if (path.size() > n.size() + 1 && path.substr(0, n.size()) == n && path[n.size()] == '.')
            slot = Element(field, path.substr(n.size() + 1));
    }
};

template <class T> Json WriteField(const T& value, WriteContext& ctx);
template <class T> void CopyField(T& dst, const T& src, const CloneMap& map);

struct JsonReadVisitor {
    const Json& j;
    ReadContext& ctx;
    template <class T> void operator()(const char* name, T& field) {
        auto it = j.find(name);
        if (it == j.end()) return;
        ReadField(*it, field, ctx);
    }
};

struct JsonWriteVisitor {
    Json& j;
    WriteContext& ctx;
    template <class T> void operator()(const char* name, T& field) { j[name] = WriteField(field, ctx); }
};

// Collects the addresses of one object's fields in declaration order.
struct FieldAddressVisitor {
    std::vector<const void*> addresses;
    template <class T> void operator()(const char*, T& field) { addresses.push_back(&field); }
};

// Copies fields from a twin whose addresses were collected by FieldAddressVisitor.
struct CopyVisitor {
    const std::vector<const void*>& source;
    const CloneMap& map;
    size_t index = 0;
    template <class T> void operator()(const char*, T& field) {
        CopyField(field, *static_cast<const T*>(source[index++]), map);
    }
};

template <class T> void CopyFields(T& dst, const T& src, const CloneMap& map) {
    FieldAddressVisitor a;
    const_cast<T&>(src).Fields(a);
    CopyVisitor c{a.addresses, map};
    dst.Fields(c);
}

inline bool ReadNumberArray(const Json& j, float* out, size_t n, ReadContext& ctx) {
    if (!j.is_array() || j.size() < n) {
        Log::Error(ctx.where, ": expected an array of ", n, " numbers");
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if (!j[i].is_number()) {
            Log::Error(ctx.where, ": expected numbers");
            return false;
        }
        out[i] = j[i].get<float>();
    }
    return true;
}

template <class T> void ReadField(const Json& j, T& out, ReadContext& ctx) {
    if constexpr (std::is_same_v<T, bool>) {
        if (j.is_boolean()) out = j.get<bool>();
        else if (j.is_number()) out = j.get<double>() != 0;
        else Log::Error(ctx.where, ": expected a boolean");
    } else if constexpr (std::is_enum_v<T>) {
        if (j.is_number_integer()) out = static_cast<T>(j.get<std::underlying_type_t<T>>());
        else Log::Error(ctx.where, ": expected an enum number");
    } else if constexpr (std::is_arithmetic_v<T>) {
        if (j.is_number()) out = j.get<T>();
        else Log::Error(ctx.where, ": expected a number");
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (j.is_string()) out = j.get<std::string>();
        else if (j.is_null()) out.clear();
        else Log::Error(ctx.where, ": expected a string");
    } else if constexpr (std::is_same_v<T, Vector2>) {
        ReadNumberArray(j, &out.x, 2, ctx);
    } else if constexpr (std::is_same_v<T, Vector3>) {
        ReadNumberArray(j, &out.x, 3, ctx);
    } else if constexpr (std::is_same_v<T, Vector4>) {
        ReadNumberArray(j, &out.x, 4, ctx);
    } else if constexpr (std::is_same_v<T, Color>) {
        float c[4] = {out.r, out.g, out.b, 1.0f};
        if (j.is_array() && j.size() == 3) {
            if (ReadNumberArray(j, c, 3, ctx)) out = Color(c[0], c[1], c[2], 1.0f);
        } else if (ReadNumberArray(j, c, 4, ctx)) {
            out = Color(c[0], c[1], c[2], c[3]);
        }
    } else if constexpr (std::is_same_v<T, Quaternion>) {
        Vector3 e{};
        if (ReadNumberArray(j, &e.x, 3, ctx)) out = Euler(e);
    } else if constexpr (IsRef<T>::value) {
        using U = typename IsRef<T>::type;
        if (j.is_null()) {
            out = nullptr;
        } else if (j.is_string()) {
            EngineObject* target = ctx.Resolve(j.get<std::string>());
            U* p = RefTargetAs<U>(target);
            if (target && !p) Log::Error(ctx.where, ": '", j.get<std::string>(), "' is not of the field's type");
            out = Ref<U>(p);
        } else {
            Log::Error(ctx.where, ": expected a reference string");
        }
    } else if constexpr (IsVector<T>::value) {
        if (!j.is_array()) {
            if (!j.is_null()) Log::Error(ctx.where, ": expected an array");
            out.clear();
            return;
        }
        out.clear();
        out.resize(j.size());
        for (size_t i = 0; i < j.size(); ++i) ReadField(j[i], out[i], ctx);
    } else if constexpr (IsArray<T>::value) {
        if (!j.is_array()) {
            Log::Error(ctx.where, ": expected an array");
            return;
        }
        for (size_t i = 0; i < out.size() && i < j.size(); ++i) ReadField(j[i], out[i], ctx);
    } else if constexpr (IsStringMap<T>::value) {
        if (!j.is_object()) {
            if (!j.is_null()) Log::Error(ctx.where, ": expected an object");
            return;
        }
        out.clear();
        for (auto it = j.begin(); it != j.end(); ++it) ReadField(it.value(), out[it.key()], ctx);
    } else if constexpr (HasFields<T>) {
        if (!j.is_object()) {
            Log::Error(ctx.where, ": expected an object");
            return;
        }
        JsonReadVisitor v{j, ctx};
        out.Fields(v);
    } else {
        static_assert(sizeof(T) == 0, "field type has no JSON form");
    }
}

template <class T> Json WriteField(const T& value, WriteContext& ctx) {
    if constexpr (std::is_enum_v<T>) {
        return static_cast<std::underlying_type_t<T>>(value);
    } else if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) {
        return value;
    } else if constexpr (std::is_same_v<T, Vector2>) {
        return Json::array({value.x, value.y});
    } else if constexpr (std::is_same_v<T, Vector3>) {
        return Json::array({value.x, value.y, value.z});
    } else if constexpr (std::is_same_v<T, Vector4>) {
        return Json::array({value.x, value.y, value.z, value.w});
    } else if constexpr (std::is_same_v<T, Color>) {
        return Json::array({value.r, value.g, value.b, value.a});
    } else if constexpr (std::is_same_v<T, Quaternion>) {
        Vector3 e = EulerAngles(value);
        return Json::array({e.x, e.y, e.z});
    } else if constexpr (IsRef<T>::value) {
        auto* p = value.get();
        if (!p) return nullptr;
        std::string n = ctx.Name(p);
        return n.empty() ? Json(nullptr) : Json(n);
    } else if constexpr (IsVector<T>::value || IsArray<T>::value) {
        Json a = Json::array();
        for (auto& e : value) a.push_back(WriteField(e, ctx));
        return a;
    } else if constexpr (IsStringMap<T>::value) {
        Json o = Json::object();
        for (auto& [k, v] : value) o[k] = WriteField(v, ctx);
        return o;
    } else if constexpr (HasFields<T>) {
        Json o = Json::object();
        JsonWriteVisitor v{o, ctx};
        const_cast<T&>(value).Fields(v);
        return o;
    } else {
        static_assert(sizeof(T) == 0, "field type has no JSON form");
    }
}

template <class T> void CopyField(T& dst, const T& src, const CloneMap& map) {
    if constexpr (IsRef<T>::value) {
        using U = typename IsRef<T>::type;
        auto* p = src.get();
        if (p) {
            auto it = map.find(static_cast<const EngineObject*>(p));
            if (it != map.end()) {
                dst = Ref<U>(RefTargetAs<U>(it->second));
                return;
            }
        }
        dst = src;
    } else if constexpr (IsVector<T>::value) {
        dst.resize(src.size());
        for (size_t i = 0; i < src.size(); ++i) CopyField(dst[i], src[i], map);
    } else if constexpr (IsArray<T>::value) {
        for (size_t i = 0; i < src.size(); ++i) CopyField(dst[i], src[i], map);
    } else if constexpr (IsStringMap<T>::value) {
        dst.clear();
        for (auto& [k, v] : src) CopyField(dst[k], v, map);
    } else if constexpr (HasFields<T>) {
        // Plain members come across as they are; declared fields then get their references remapped.
        if constexpr (std::is_copy_assignable_v<T>) dst = src;
        CopyFields(dst, src, map);
    } else {
        dst = src;
    }
}

}  // namespace skarvel
