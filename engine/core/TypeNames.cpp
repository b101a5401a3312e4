/*
 * Maps C++ types to the names content files use, falling back to the demangled class name when
 * none was registered.
 */
#include "engine/core/TypeNames.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <typeindex>

namespace skarvel {

namespace {
std::map<std::type_index, std::string>& Names() {
    static std::map<std::type_index, std::string> m;
    return m;
}
}  // namespace

void TypeNames::Register(const std::type_info& type, const std::string& name) { Names()[type] = name; }

std::string TypeNames::Of(const std::type_info& type) {
    auto& m = Names();
    if (auto it = m.find(type); it != m.end()) return it->second;
    int status = 0;
    char* d = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    // When demangling fails, d is null and the raw type name is used; free accepts null.
    std::string n = status == 0 && d ? d : type.name();
    std::free(d);
    auto colon = n.rfind("::");
    // Keeps what follows the last "::", so "skarvel::Transform" becomes "Transform".
    return colon == std::string::npos ? n : n.substr(colon + 2);
}

}  // namespace skarvel
