// skarvel-sim types: the component and record types this program's scenes and content can name.
#include <cstdio>

#include <nlohmann/json.hpp>

#include "apps/skarvel-sim/SimCommand.h"
#include "engine/content/Registry.h"

namespace skarvel {
namespace {

int Types(const std::vector<std::string>& args) {
    if (!args.empty()) {
        std::fprintf(stderr, "skarvel-sim types: unexpected argument '%s'\n", args[0].c_str());
        return 1;
    }
    nlohmann::ordered_json out;
    out["components"] = nlohmann::ordered_json::array();
    out["records"] = nlohmann::ordered_json::array();
    for (const std::string& name : TypeRegistry::Names())
        out[TypeRegistry::Find(name)->isComponent ? "components" : "records"].push_back(name);
    std::printf("%s\n", out.dump().c_str());
    return 0;
}

[[maybe_unused]] const bool registered =
    RegisterSimCommand({"types", "types (the component and record types scenes can name)", Types});

}  // namespace
}  // namespace skarvel
