#pragma once
// skarvel-sim subcommands register themselves from their own files.
#include <string>
#include <vector>

namespace skarvel {

struct SimCommand {
    std::string name;
    std::string usage;
    // Arguments after the command name, common options already removed. Returns the exit status.
    int (*run)(const std::vector<std::string>& args);
};

bool RegisterSimCommand(SimCommand command);

// Reads "--name value" or "--name=value" from args; false when absent. Sets *error on a missing value.
bool TakeOption(std::vector<std::string>& args, const std::string& name, std::string& value, std::string& error);
bool TakeFlag(std::vector<std::string>& args, const std::string& name);

// Total objects (with their children) in every loaded scene, including those kept across loads.
int CountSceneObjects();

}  // namespace skarvel
