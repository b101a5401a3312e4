// The desktop share sheet: where pictures go, their names, and links on the clipboard.
#include "tests/game_share/ShareFixture.h"

#include "engine/platform/Files.h"

namespace skarvel::sharetest {
namespace {

using ShareSheetTest = ShareFixture;

// Each body becomes a small script that stands in for the system's lookup program. Its answer
// counts only if the script succeeds and prints an absolute path that exists or can be made;
// otherwise the home folder is used.
TEST_F(ShareSheetTest, PicturesFolderIsWhatTheLookupNamesElseHome) {
    // A folder cannot be created below a plain file, which the last row relies on.
    std::ofstream(home / "plain-file") << "x";
    struct Case {
        const char* what;
        std::string body;
        std::filesystem::path expected;
    } cases[] = {
        {"an absolute folder, made when missing", "echo \"$HOME/My Pictures\"", pictures},
        {"a relative name", "echo Pictures", home},
        {"no answer", "true", home},
        {"a failure", "echo \"$HOME/My Pictures\"; exit 1", home},
        {"a folder that cannot be made", "echo \"$HOME/plain-file/Pictures\"", home},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DesktopShareSheet(Lookup(c.body)).PicturesFolder(), c.expected.string());
    }
    // SetUp makes only the home folder, so this one exists because PicturesFolder created it.
    EXPECT_TRUE(std::filesystem::is_directory(pictures));
    EXPECT_EQ(DesktopShareSheet(scratch.File("no-such-program")).PicturesFolder(), home.string());
}

TEST_F(ShareSheetTest, EachShareOfAPictureMakesANewFileBesideTheOthers) {
    const std::string source = scratch.File("cache/Skarvel.png");
    ASSERT_TRUE(Files::WriteAtomic(source, "picture bytes"));
    ShareRequest request;
    request.subject = "Get Skarvel!";
    request.imagePath = source;
    // The same request goes out twice through the fixture's sheet, whose lookup names the pictures
    // folder, so only the sheet itself can keep the two names apart.
    ShareResult first = ShareSheet::Current().Share(request);
    ShareResult second = ShareSheet::Current().Share(request);
    ASSERT_TRUE(first.shared) << first.error;
    ASSERT_TRUE(second.shared) << second.error;
    EXPECT_NE(first.savedPath, second.savedPath);
    // Nothing else is left in the folder (no half-written or temporary files).
    auto files = Files(pictures);
    ASSERT_EQ(files.size(), 2u);
    for (const auto& f : files) {
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(f.filename().string().rfind("Skarvel-", 0), 0u) << f;
        EXPECT_EQ(f.extension(), ".png");
        EXPECT_EQ(Bytes(f), "picture bytes");
    }
    EXPECT_EQ(std::filesystem::path(first.savedPath).parent_path(), pictures);
}

TEST_F(ShareSheetTest, AMissingPictureIsAFailureAndLeavesNoFile) {
    ShareRequest request;
    request.imagePath = scratch.File("cache/none.png");
    ShareResult r = ShareSheet::Current().Share(request);
    EXPECT_FALSE(r.shared);
    EXPECT_FALSE(r.error.empty());
    // Files gives an empty list for a folder that does not exist, so this holds whether or not the
    // failed share created it.
    EXPECT_TRUE(Files(pictures).empty());
}

TEST_F(ShareSheetTest, ALinkGoesToTheClipboardWhenThereIsOne) {
    ShareRequest request;
    request.text = "http://example.test/i/ABC";
    // Without a clipboard the share still succeeds; only the copied flag tells the caller that the
    // link went nowhere.
    ShareResult withoutClipboard = ShareSheet::Current().Share(request);
    EXPECT_TRUE(withoutClipboard.shared);
    EXPECT_FALSE(withoutClipboard.copied);

    std::string clipboard;
    ShareSheet::SetClipboard([&](const std::string& text) {
        clipboard = text;
        return true;
    });
    ShareResult r = ShareSheet::Current().Share(request);
    EXPECT_TRUE(r.copied);
    EXPECT_EQ(clipboard, "http://example.test/i/ABC");
    EXPECT_TRUE(r.savedPath.empty());
}

}  // namespace
}  // namespace skarvel::sharetest
