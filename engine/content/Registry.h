#pragma once
// Component and record types by name, with their field operations.
//
// In the component's .cpp, at namespace scope inside namespace skarvel:
//   SKARVEL_COMPONENT(Windmill)
#include <memory>
#include <string>
#include <typeinfo>

#include "engine/content/Fields.h"
#include "engine/core/TypeNames.h"

namespace skarvel {

class Record;

struct TypeEntry {
    std::string name;
    const std::type_info* type = nullptr;
    bool isComponent = false;
    std::unique_ptr<Component> (*createComponent)() = nullptr;
    std::unique_ptr<Record> (*createRecord)() = nullptr;
    void (*read)(EngineObject&, const Json&, ReadContext&) = nullptr;
    void (*write)(const EngineObject&, Json&, WriteContext&) = nullptr;
    void (*copy)(EngineObject& dst, const EngineObject& src, const CloneMap&) = nullptr;
    // A declared scalar field by dotted path (FieldFinder); kind None when there is no such field.
    FieldSlot (*findField)(EngineObject&, std::string_view path) = nullptr;
};

class TypeRegistry {
public:
    static bool Add(TypeEntry entry);
    static const TypeEntry* Find(const std::string& name);
    static const TypeEntry* Find(const std::type_info& type);

    template <class T> static bool RegisterComponent(const char* name) {
        HookMasks::Register(typeid(T), HookMaskOf<T>());
        TypeEntry e = Common<T>(name);
        e.isComponent = true;
        e.createComponent = []() -> std::unique_ptr<Component> { return std::make_unique<T>(); };
        return Add(std::move(e));
    }
    template <class T> static bool RegisterRecord(const char* name) {
        TypeEntry e = Common<T>(name);
        e.createRecord = []() -> std::unique_ptr<Record> { return std::make_unique<T>(); };
        return Add(std::move(e));
    }

private:
    template <class T> static TypeEntry Common(const char* name) {
        TypeEntry e;
        e.name = name;
        e.type = &typeid(T);
        if constexpr (HasFields<T>) {
            e.read = [](EngineObject& o, const Json& j, ReadContext& ctx) {
                JsonReadVisitor v{j, ctx};
                static_cast<T&>(o).Fields(v);
            };
            e.write = [](const EngineObject& o, Json& j, WriteContext& ctx) {
                JsonWriteVisitor v{j, ctx};
                const_cast<T&>(static_cast<const T&>(o)).Fields(v);
            };
            e.copy = [](EngineObject& d, const EngineObject& s, const CloneMap& m) {
                CopyFields(static_cast<T&>(d), static_cast<const T&>(s), m);
            };
            e.findField = [](EngineObject& o, std::string_view path) {
                FieldFinder f{path, {}};
                static_cast<T&>(o).Fields(f);
                return f.slot;
            };
        }
        return e;
    }
};

}  // namespace skarvel

#define SKARVEL_COMPONENT(T) \
    [[maybe_unused]] static const bool skarvel_registered_##T = ::skarvel::TypeRegistry::RegisterComponent<T>(#T);
#define SKARVEL_RECORD(T) \
    [[maybe_unused]] static const bool skarvel_registered_##T = ::skarvel::TypeRegistry::RegisterRecord<T>(#T);
