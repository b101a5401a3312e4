#pragma once
// Scratch folders for tests: a fresh empty folder under the system's temporary folder, removed
// with everything in it when the test is done, so no test touches another's files or the player's.
#include <filesystem>
#include <string>

namespace skarvel::testkit {

// A new empty folder named "skarvel-<prefix>-XXXXXX"; kept until the test process exits.
std::string ScratchPath(const std::string& prefix = "test");
// The same, left to the caller to remove (for folders that must outlive the test kit's own
// clean-up, such as a database cluster that removes itself after it has stopped).
std::string UntrackedScratchPath(const std::string& prefix = "test");

// A folder removed with everything in it when the object goes.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& prefix = "test");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace skarvel::testkit
