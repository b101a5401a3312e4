// The Android helper's answers on the desktop.
#include "tests/game_share/ShareFixture.h"

#include "engine/services/DeviceFacts.h"

namespace skarvel::sharetest {
namespace {

using AndroidHelperTest = ShareFixture;

// Either key, platform.tv or tv, is enough for a yes, and with neither set the answer is no.
TEST_F(AndroidHelperTest, TvOnlyWhenASettingSaysSoAndAskedOnce) {
    struct Case {
        const char* key;
        const char* value;
        bool tv;
    } cases[] = {
        {nullptr, nullptr, false},
        {"platform.tv", "true", true},
        {"platform.tv", "false", false},
        {"tv", "1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key ? c.key : "no setting");
        Settings::ClearOverrides();
        // Clearing the settings is not enough: the false kept from the first row would still
        // answer for the second, which expects true.
        AndroidHelper::Reset();
        if (c.key) Settings::Override(c.key, c.value);
        EXPECT_EQ(AndroidHelper::isAndroidTV(), c.tv);
    }
    // The answer is kept for the whole run.
    Settings::Override("platform.tv", "false");
    // The last row left a true from tv = 1, so the false set just above changes nothing until the
    // next Reset.
    EXPECT_TRUE(AndroidHelper::isAndroidTV());
}

struct InstalledBy : DesktopDeviceFacts {
    std::optional<std::string> installer;
    explicit InstalledBy(std::optional<std::string> i) : installer(std::move(i)) {}
    std::optional<std::string> installerPackageName() override { return installer; }
};

TEST_F(AndroidHelperTest, AmazonAppstoreIsAnInstallerNamingAmazonAnywhere) {
    struct Case {
        std::optional<std::string> installer;
        bool amazon;
    } cases[] = {
        {std::nullopt, false},
        {"com.amazon.venezia", true},
        {"amazon", true},
        {"org.example.amazonstore", true},
        {"com.android.vending", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.installer.value_or("none"));
        // There is no Reset between rows, so the helper has to consult the facts current at each
        // call rather than keep the first installer.
        DeviceFacts::SetCurrent(std::make_unique<InstalledBy>(c.installer));
        EXPECT_EQ(AndroidHelper::installerPackageName(), c.installer);
        EXPECT_EQ(AndroidHelper::installedFromAmazonAppstore(), c.amazon);
    }
    // TearDown does not touch the device facts, so the test has to drop its own here.
    DeviceFacts::SetCurrent(nullptr);
}

}  // namespace
}  // namespace skarvel::sharetest
