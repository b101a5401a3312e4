#pragma once
// Component and record types by name, with their field operations.
//
// Registration is explicit. Each library has <lib>/Registration.h/.cpp (one file, no other
// registration anywhere) with one function that first calls the Register functions of the
// libraries it builds on, then lists the types it defines:
//   void RegisterGameWindmillTypes() {
//       RegisterRenderTypes();
//       TypeRegistry::RegisterComponent<Windmill>("Windmill");
//       TypeRegistry::RegisterRecord<WindmillTuning>("WindmillTuning");
//   }
// A library with an engine system also has Add<Name>System() there, listed in frame order in
// AddStandardSystems() (engine/systems). Programs call the Register functions of what they link
// once at start-up, before loading content (the game programs: RegisterAllGameTypes() in
// apps/common, then AddStandardSystems()); each test suite and benchmark does the same in its
// own Registration.cpp. Registering again is harmless. Libraries are static: a type no Register
// function lists would be dropped by the linker, which is why SKARVEL_COMPONENT/SKARVEL_RECORD
// exist only in the sources of a program, test or benchmark (SKARVEL_OWN_TYPES).
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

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
    // Every registered name, sorted.
    static std::vector<std::string> Names();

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

#ifdef SKARVEL_OWN_TYPES
#define SKARVEL_COMPONENT(T) \
    [[maybe_unused]] static const bool skarvel_registered_##T = ::skarvel::TypeRegistry::RegisterComponent<T>(#T);
#define SKARVEL_RECORD(T) \
    [[maybe_unused]] static const bool skarvel_registered_##T = ::skarvel::TypeRegistry::RegisterRecord<T>(#T);
#endif
