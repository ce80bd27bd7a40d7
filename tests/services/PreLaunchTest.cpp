// The pre-launch rule reads the native test-build answer.
#include "launch/AppConst.h"
#include "tests/services/PhoneFixture.h"

namespace lumo::test {
namespace {

class ServicesPreLaunch : public PhoneFixture {
protected:
    ServicesPreLaunch() {
        // AppConst is static state shared by the whole test program, so it is reset here and again
        // in the destructor to keep one test's config out of the next.
        AppConst::Reset();
        PluginManager::InstallTestBuildAnswer();
    }
    ~ServicesPreLaunch() override { AppConst::Reset(); }
};

TEST_F(ServicesPreLaunch, ThePreLaunchRuleFollowsTheNativeAnswer) {
    struct Case {
        bool prelaunch, testBuild;
        int wrapVersion;
    };
    // With 7 in the config, both flags true give 0, while turning off either one alone leaves 7.
    for (Case c : {Case{true, true, 0}, Case{true, false, 7}, Case{false, true, 7}}) {
        Answer(kInternal, "isDebug", engine::NativeValue::Boolean(c.testBuild));
        ASSERT_TRUE(AppConst::SetConfig(std::string(R"({"wrapVersion": 7, "prelaunch": )") + (c.prelaunch ? "true" : "false") + "}"));
        EXPECT_EQ(AppConst::wrapVersion(), c.wrapVersion) << c.prelaunch << c.testBuild;
    }
}

}  // namespace
}  // namespace lumo::test
