// Saving a picture into the album: where the file goes, its name, the gallery
// notice, the receiver's notification, and the refusals.
#include <filesystem>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/files/FileUtil.h"
#include "services/QorvInternalAdapter.h"
#include "tests/services/PhoneFixture.h"
#include "tests/support/TempDir.h"

namespace lumo::test {
namespace {

using engine::NativeValue;
namespace fs = std::filesystem;

// Saves go into a temporary folder with the clock held still, so file names are known in advance.
// The outcome of each save is read from heard.
class PluginManagerAlbum : public PhoneFixture {
protected:
    PluginManagerAlbum() {
        Answer(kInternal, "getSdCardPath", NativeValue::String(dir.Path()));
        // The clock is held at 5 March 2024, 14:07:09 local time, which gives the name
        // 20240305140709. Months count from 0 in std::tm, so 2 is March; tm_isdst of -1 lets
        // mktime work out daylight saving itself.
        adapter->now = [] {
            std::tm t{};
            t.tm_year = 2024 - 1900, t.tm_mon = 2, t.tm_mday = 5, t.tm_hour = 14, t.tm_min = 7, t.tm_sec = 9;
            t.tm_isdst = -1;
            return std::mktime(&t);
        };
        Pm().OnImageSaveSuccessed.Add([this] { heard.push_back("saved"); });
        Pm().OnImageSaveFailed.Add([this] { heard.push_back("failed"); });
    }
    // The adapter comes from getInstance and outlives the fixture, so the real clock must be put
    // back or later tests would keep the held time.
    ~PluginManagerAlbum() override { adapter->now = [] { return std::time(nullptr); }; }

    QorvInternalAdapter* adapter = QorvInternalAdapter::getInstance();
    TempDir dir;
    std::vector<std::string> heard;
};

// Follows one save from end to end: the file under the root and folder, its bytes, the gallery
// call with the same full path, and one saved notice.
TEST_F(PluginManagerAlbum, SaveImageWritesTheFileNamedByTheTimeAndTellsTheGallery) {
    auto path = Pm().sharePlugin()->SaveImage("My Pics", std::string("PNGDATA"), 7);
    const std::string expected = dir.Path() + "/My Pics/20240305140709.png";
    ASSERT_EQ(path, std::optional<std::string>(expected));
    std::string bytes;
    ASSERT_TRUE(engine::ReadFile(expected, bytes));
    EXPECT_EQ(bytes, "PNGDATA");
    auto refresh = sdk->CallsTo("refreshDCIM");
    ASSERT_EQ(refresh.size(), 1u);
    EXPECT_EQ(refresh[0].args.at(0).AsString(), std::optional<std::string>(expected));
    EXPECT_EQ(heard, std::vector<std::string>{"saved"});
}

// Names are precise to the second and the clock does not move, so both saves share one path. The
// directory holds one entry afterwards, with the later bytes.
TEST_F(PluginManagerAlbum, ASecondSaveInTheSameSecondReplacesTheFirst) {
    Pm().sharePlugin()->SaveImage("pics", std::string("one"), 3);
    auto path = Pm().sharePlugin()->SaveImage("pics", std::string("two"), 3);
    std::string bytes;
    ASSERT_TRUE(engine::ReadFile(*path, bytes));
    EXPECT_EQ(bytes, "two");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "pics"), fs::directory_iterator()), 1);
}

// Each refusal must do three things at once: return nullopt, send one failed notice and leave the
// gallery alone.
TEST_F(PluginManagerAlbum, RefusedSavesReturnNullAndNotifyFailure) {
    struct Case {
        const char* name;
        std::optional<std::string> root;
        std::string folder;
        std::optional<std::string> data;
    };
    // The marker <dir> is swapped for the temporary folder in the loop. A missing root and an
    // empty one are separate rows because the native side can answer either.
    const Case cases[] = {
        {"no storage root", std::nullopt, "pics", std::string("x")},
        {"empty storage root", std::string(""), "pics", std::string("x")},
        {"no data", std::string("<dir>"), "pics", std::nullopt},
        {"absolute folder", std::string("<dir>"), "/tmp/elsewhere", std::string("x")},
        {"folder climbing out", std::string("<dir>"), "pics/../../lumo-escaped", std::string("x")},
        {"folder that is a file", std::string("<dir>"), "file.txt", std::string("x")},
    };
    // Must exist before the loop, since the last row uses this plain file as its album folder.
    dir.Write("file.txt", "in the way");
    for (const Case& c : cases) {
        // Notices, the root answer and the recorded calls are all renewed per row, so one row
        // cannot pass or fail because of another.
        heard.clear();
        std::optional<std::string> root = c.root;
        if (root && *root == "<dir>") root = dir.Path();
        Answer(kInternal, "getSdCardPath", NativeValue::String(root));
        sdk->ClearCalls();
        EXPECT_EQ(Pm().sharePlugin()->SaveImage(c.folder, c.data, 1), std::nullopt) << c.name;
        EXPECT_EQ(heard, std::vector<std::string>{"failed"}) << c.name;
        EXPECT_EQ(CountCalls("refreshDCIM"), 0u) << c.name;
    }
    // From the root, pics/../../lumo-escaped leads to a sibling of the temporary folder, so that
    // is where a folder let through would appear.
    EXPECT_FALSE(fs::exists(fs::path(dir.Path()).parent_path() / "lumo-escaped"));
    EXPECT_TRUE(log.Contains("saveImageToAlbum: album folder refused"));
}

// No receiver is passed here, yet both outcomes reach the manager's events. The second save fails
// because the root answer is changed to null in between.
TEST_F(PluginManagerAlbum, SaveToAlbumNotifiesTheRememberedReceiver) {
    Pm().internalSDk()->saveToAlbum(std::string("x"), 1, "pics");
    Answer(kInternal, "getSdCardPath", NativeValue::String(std::nullopt));
    Pm().internalSDk()->saveToAlbum(std::string("x"), 1, "pics");
    EXPECT_EQ(heard, (std::vector<std::string>{"saved", "failed"}));
}

// An error raised by the gallery call passes through SaveImage as NativeError instead of becoming
// the nullopt of a refused save, so callers must be ready for both.
TEST_F(PluginManagerAlbum, ANativeFailureIsNotAnInputOutputFailure) {
    sdk->Answer(kInternal, "refreshDCIM", {{NativeValue(), std::string("gallery gone")}});
    EXPECT_THROW(Pm().sharePlugin()->SaveImage("pics", std::string("x"), 1), engine::NativeError);
}

}  // namespace
}  // namespace lumo::test
