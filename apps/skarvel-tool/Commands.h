#pragma once
// The commands of skarvel-tool. Each takes the arguments after its two command words and
// returns the exit status: 0, or 1 after one line on stderr saying what was wrong.
#include <string>
#include <vector>

namespace skarvel::tool {

using Args = std::vector<std::string>;

// Prints "skarvel-tool: <message>" on one line and returns 1.
int Fail(const std::string& message);

int ProfileDump(const Args& args);
int ProfileWrite(const Args& args);
int MetadataDump(const Args& args);
int MetadataWrite(const Args& args);
int ConfigDump(const Args& args);
int ConfigWrite(const Args& args);
int GhostDump(const Args& args);

}  // namespace skarvel::tool
