#include "tests/testkit/Scratch.h"

#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace skarvel::testkit {

namespace {

std::string MakeFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("skarvel-" + prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder in " + pattern);
    return pattern;
}

// Folders handed out by ScratchPath, removed when the test process exits.
struct Tracked {
    std::mutex lock;
    std::vector<std::string> dirs;
    ~Tracked() {
        for (const auto& d : dirs) {
            std::error_code ec;
            std::filesystem::remove_all(d, ec);
        }
    }
};
Tracked& Folders() {
    static Tracked t;
    return t;
}

}  // namespace

std::string ScratchPath(const std::string& prefix) {
    std::string d = MakeFolder(prefix);
    std::lock_guard g(Folders().lock);
    Folders().dirs.push_back(d);
    return d;
}

std::string UntrackedScratchPath(const std::string& prefix) { return MakeFolder(prefix); }

ScratchDir::ScratchDir(const std::string& prefix) : path_(MakeFolder(prefix)) {}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace skarvel::testkit
