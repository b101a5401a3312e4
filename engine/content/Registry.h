#pragma once
// Component and record types by name, with their field operations.
//
// Registration is explicit. Each library has one <lib>/Registration.h/.cpp with one function that
// lists the types it defines and first calls the Register functions of the libraries it builds on:
//   void RegisterGameWindmillTypes() {
//       RegisterRenderTypes();
//       TypeRegistry::RegisterComponent<Windmill>("Windmill");
//       TypeRegistry::RegisterRecord<WindmillTuning>("WindmillTuning");
//   }
// A program (or test) calls the Register functions of the libraries it links, once at start-up
// before loading content (apps/common RegisterAllGameTypes() for the game programs); registering a
// type again is harmless. Libraries are static, so a type only a static constructor named would be
// dropped by the linker: libraries never use SKARVEL_COMPONENT / SKARVEL_RECORD, which remain for
// types defined inside a program's or test's own sources.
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
        }
        return e;
    }
};

}  // namespace skarvel

#define SKARVEL_COMPONENT(T) \
    [[maybe_unused]] static const bool skarvel_registered_##T = ::skarvel::TypeRegistry::RegisterComponent<T>(#T);
#define SKARVEL_RECORD(T) \
    [[maybe_unused]] static const bool skarvel_registered_##T = ::skarvel::TypeRegistry::RegisterRecord<T>(#T);
