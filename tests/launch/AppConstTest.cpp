/*
 * Checks the launch settings that AppConst holds as static state, filled from a JSON text by
 * SetConfig. A good text replaces the values and logs one summary line; a bad one logs one error
 * and leaves the earlier values as they were. Because the state is shared by the whole process,
 * the fixture resets it around each test, and loops that need a clean start reset it themselves.
 * Log lines are read through a LogCapture made before the call it watches.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "launch/AppConst.h"

namespace lumo {
namespace {

using engine::LogCapture;
using engine::LogLevel;

class AppConstTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::SetConsole(false);
        // Reset on both sides: before, so that earlier users of the static state do not leak in,
        // and after, so that this test does not leak out.
        AppConst::Reset();
    }
    void TearDown() override { AppConst::Reset(); }
};

TEST_F(AppConstTest, StartsWithDefaultsAndFixedNames) {
    EXPECT_FALSE(AppConst::UpdateMode);
    EXPECT_TRUE(AppConst::DebugMode);
    EXPECT_EQ(AppConst::wrapVersion(), 0);
    EXPECT_EQ(AppConst::timeOut(), 0);
    EXPECT_FALSE(AppConst::isPrelaunch());
    EXPECT_STREQ(AppConst::appKey, "com.orn.mainapp");
    EXPECT_STREQ(AppConst::ExtName, ".zorb3d");
    EXPECT_STREQ(AppConst::LuaTempDir, "tempDir");
    EXPECT_STREQ(AppConst::AssetDir, "StreamingAssets");
    EXPECT_TRUE(AppConst::LuaBundleMode);
    // The answer follows the pointer size of the running build, so it is compared with that and
    // not with a constant.
    EXPECT_EQ(AppConst::Is64bit(), sizeof(void*) == 8);
}

TEST_F(AppConstTest, ParsesAFullFileAndLogsItsLine) {
    LogCapture log;
    // The unknown key "extra" is passed over without an error, and the empty list for one platform
    // is kept as an empty string.
    ASSERT_TRUE(AppConst::SetConfig(R"({"wrapVersion":12,"resVersion":12,"timeOut":30,"prelaunch":false,
        "testLocalUrl":false,"iosLocalPro":"","androidLocalPro":"paint,slime","extra":{"ignored":1}})"));
    EXPECT_EQ(AppConst::wrapVersion(), 12);
    EXPECT_EQ(AppConst::resVersion(), 12);
    EXPECT_EQ(AppConst::timeOut(), 30);
    EXPECT_EQ(AppConst::getAndroidLocalPro(), "paint,slime");
    EXPECT_EQ(AppConst::getIosLocalPro(), "");
    EXPECT_EQ(log.Lines(LogLevel::Log),
              std::vector<std::string>{"wrapVersion:12     resVersion:12     timeOut:30   isPrelaunch:False   "
                                       "testLocalUrl:False  iosLocalPro:  androidLocalPro:paint,slime"});
}

TEST_F(AppConstTest, LogLineWithEmptyListsEndsInTheLabel) {
    LogCapture log;
    // Keys left out of the text come out as 0, false or empty, and the text is still accepted.
    ASSERT_TRUE(AppConst::SetConfig(R"({"wrapVersion":3})"));
    ASSERT_EQ(log.Lines(LogLevel::Log).size(), 1u);
    EXPECT_EQ(log.Lines(LogLevel::Log)[0],
              "wrapVersion:3     resVersion:0     timeOut:0   isPrelaunch:False   testLocalUrl:False  iosLocalPro:  "
              "androidLocalPro:");
    EXPECT_EQ(AppConst::getIosLocalPro(), "");
    EXPECT_EQ(AppConst::getAndroidLocalPro(), "");
}

TEST_F(AppConstTest, PrelaunchRule) {
    // The wrap version drops to 0 only when prelaunch and test build are both true; one alone
    // keeps the 7 from the file.
    struct Case {
        bool prelaunch;
        bool testBuild;
        int expectedWrap;
    } cases[] = {{true, true, 0}, {true, false, 7}, {false, true, 7}, {false, false, 7}};
    for (const Case& c : cases) {
        AppConst::Reset();
        // The lambda holds the loop's case by reference, so it is good only within this pass;
        // SetConfig asks it here, while the case is alive.
        AppConst::testBuildQuery = [&] { return c.testBuild; };
        LogCapture log;
        ASSERT_TRUE(AppConst::SetConfig(std::string(R"({"wrapVersion":7,"prelaunch":)") +
                                        (c.prelaunch ? "true" : "false") + "}"));
        EXPECT_EQ(AppConst::wrapVersion(), c.expectedWrap) << "prelaunch " << c.prelaunch << " test " << c.testBuild;
        // The space after the number closes it, so 7 could not match a longer number such as 70.
        EXPECT_TRUE(log.Contains("wrapVersion:" + std::to_string(c.expectedWrap) + " "));
    }
}

TEST_F(AppConstTest, OffAPhoneTheBuildCountsAsATestBuild) {
    // No query is set here, so the 0 below comes from the answer used without one.
    ASSERT_TRUE(AppConst::SetConfig(R"({"wrapVersion":5,"prelaunch":true})"));
    EXPECT_EQ(AppConst::wrapVersion(), 0);
}

TEST_F(AppConstTest, BadTextKeepsThePreviousConfig) {
    ASSERT_TRUE(AppConst::SetConfig(R"({"wrapVersion":4,"androidLocalPro":"a"})"));
    // Covers broken or empty text, a root that is not an object, wrong types, a fraction, null and
    // numbers that do not fit. -2147483649 is one below the smallest 32-bit value, and
    // 18446744073709551615 cut to 32 bits would read as -1.
    const char* bad[] = {"{\"wrapVersion\": 5,", "[1,2]", "", "{\"wrapVersion\":\"5\"}", "{\"prelaunch\":1}",
                         "{\"wrapVersion\":5.5}", "{\"androidLocalPro\":null}", "{\"timeOut\":99999999999}",
                         "{\"wrapVersion\":18446744073709551615}", "{\"resVersion\":1e300}",
                         "{\"wrapVersion\":-9223372036854775809}", "{\"timeOut\":-2147483649}"};
    for (const char* text : bad) {
        LogCapture log;
        EXPECT_FALSE(AppConst::SetConfig(text)) << text;
        // The old values must survive whole: a text is checked before any of it is taken over.
        EXPECT_EQ(AppConst::wrapVersion(), 4) << text;
        EXPECT_EQ(AppConst::getAndroidLocalPro(), "a") << text;
        EXPECT_EQ(log.Lines(LogLevel::Error).size(), 1u) << text;
        EXPECT_TRUE(log.Lines(LogLevel::Log).empty()) << text;
    }
    // Out of range, not wrapped: the line names the key.
    for (const char* key : {"wrapVersion", "resVersion"}) {
        LogCapture log;
        EXPECT_FALSE(AppConst::SetConfig(std::string("{\"") + key + "\":18446744073709551615}"));
        EXPECT_TRUE(log.Contains(LogLevel::Error, std::string("\"") + key + "\" is out of range")) << key;
    }
}

}  // namespace
}  // namespace lumo
