// skarvel-tool ghost dump FILE
#include <nlohmann/json.hpp>

#include <cstdio>

#include "apps/skarvel-tool/Commands.h"
#include "engine/platform/Files.h"
#include "game/ghosts/GhostFile.h"

namespace skarvel::tool {

// Main has already matched the argument count to the table row, so args[0] exists. A failed read
// reports its own error; a file that reads but is no ghost gets the message below.
int GhostDump(const Args& args) {
    const std::string& path = args[0];
    if (!Files::Exists(path)) return Fail(path + ": no such file");
    GhostFile file;
    std::string error;
    if (!file.Read(path, &error)) return Fail(error);
    if (!file.Valid()) return Fail(path + ": not a ghost file (\"GHO\" version 2)");
    // The ordered type prints keys in the order they are added.
    nlohmann::ordered_json out;
    out["vehicle"] = *file.Vehicle;
    out["origin"] = {file.OriginX, file.OriginY, file.OriginR};
    // Made an array explicitly, so a ghost without samples prints [] and not null.
    auto samples = nlohmann::ordered_json::array();
    while (auto s = file.Get()) samples.push_back({(*s)[0], (*s)[1], (*s)[2], (*s)[3]});
    out["samples"] = std::move(samples);
    std::printf("%s\n", out.dump().c_str());
    return 0;
}

}  // namespace skarvel::tool
