#pragma once
// TypeNames: the names component and record types go by in content files.
#include <string>
#include <typeinfo>

namespace skarvel {

// Names of component and record types as content files spell them.
class TypeNames {
public:
    static void Register(const std::type_info& type, const std::string& name);
    // The registered name, or the demangled C++ name without namespaces.
    static std::string Of(const std::type_info& type);
};

}  // namespace skarvel
