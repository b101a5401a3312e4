/*
 * Keeps two tables, type entries by name and names by C++ type, and answers lookups from them. Add
 * fills both; a lookup by type goes through the name, so it ends at the same entry as a lookup by
 * that name.
 */
#include "engine/content/Registry.h"

#include <map>
#include <typeindex>

namespace skarvel {

namespace {
struct Tables {
    std::map<std::string, TypeEntry> byName;
    std::map<std::type_index, std::string> byType;
};
// Built on first use, so a registration that runs during static initialisation finds the tables
// ready.
Tables& T() {
    static Tables t;
    return t;
}
}  // namespace

bool TypeRegistry::Add(TypeEntry entry) {
    auto& t = T();
    // Registering a type again keeps the entry callers may already hold.
    auto known = t.byName.find(entry.name);
    if (known != t.byName.end() && known->second.type && *known->second.type == *entry.type) return true;
    TypeNames::Register(*entry.type, entry.name);
    t.byType[std::type_index(*entry.type)] = entry.name;
    std::string name = entry.name;
    // A name taken by a different type is overwritten in place, so pointers from Find then show
    // the new type.
    t.byName[name] = std::move(entry);
    return true;
}

const TypeEntry* TypeRegistry::Find(const std::string& name) {
    auto& t = T();
    auto it = t.byName.find(name);
    return it == t.byName.end() ? nullptr : &it->second;
}

const TypeEntry* TypeRegistry::Find(const std::type_info& type) {
    auto& t = T();
    auto it = t.byType.find(std::type_index(type));
    return it == t.byType.end() ? nullptr : Find(it->second);
}

std::vector<std::string> TypeRegistry::Names() {
    std::vector<std::string> names;
    for (auto& [name, entry] : T().byName) names.push_back(name);
    return names;
}

}  // namespace skarvel
