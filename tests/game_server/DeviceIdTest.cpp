// The desktop device identifier kept in the config folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Log.h"
#include "engine/platform/Folders.h"
#include "engine/services/DeviceFacts.h"
#include "tests/testkit/Scratch.h"

using namespace skarvel;
namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& p) {
    std::ifstream in(p);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(DeviceIdTest, AnUnreadableFileIsKeptAsideBeforeANewIdIsMade) {
    fs::path dir = testkit::ScratchPath("deviceid");
    Folders::SetConfig(dir.string());
    DesktopDeviceFacts facts;
    fs::path file = dir / "device-id";

    std::string first = facts.deviceUniqueIdentifier();  // no file yet: made quietly
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(facts.deviceUniqueIdentifier(), first);

    // Every bad file is kept, none over another, each with what it held: the newest as
    // ".corrupt", the earlier ones shifted to ".corrupt.1", ".corrupt.2".
    const std::vector<std::string> bad = {"not an id\n", "", std::string(32, 'z') + "\n"};
    std::string previous = first;
    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        std::ofstream(file, std::ios::out | std::ios::trunc) << bad[i];
        Log::Capture log;
        std::string id = facts.deviceUniqueIdentifier();
        EXPECT_EQ(id.size(), 32u);
        EXPECT_NE(id, previous);
        EXPECT_EQ(facts.deviceUniqueIdentifier(), id);  // the new one is stored
        EXPECT_EQ(log.Count(LogLevel::Error), 1);
        EXPECT_EQ(Read(dir / "device-id.corrupt"), bad[i]);
        previous = id;
    }
    EXPECT_EQ(Read(dir / "device-id.corrupt.2"), bad[0]);
    EXPECT_EQ(Read(dir / "device-id.corrupt.1"), bad[1]);
    fs::remove_all(dir);
}

}  // namespace
