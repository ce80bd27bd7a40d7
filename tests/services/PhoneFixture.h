// A world that runs as a phone (or a desktop) with the stand-in native SDK
// installed, and PluginManager made on it. Everything timed runs on the
// world's virtual clock (60 frames a second).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/native/NativeBridge.h"
#include "platform/SdkStandIn.h"
#include "services/PluginManager.h"
#include "services/TextResources.h"

namespace lumo::test {

inline const std::string kInternal = "com.common.android.InternalInterfaceManager";
inline const std::string kAds = "com.common.android.ads.AdsManager";
inline const std::string kAnalytics = "com.common.android.analyticscenter.AnalyticsManager";
inline const std::string kMoreGames = "com.common.android.moregame.MoreGames";
inline const std::string kPermission = "com.common.android.permission.PermissionHelper";
inline const std::string kSdkRoot = "com.common.android.utils.ZeltSDK";

class PhoneFixture : public ::testing::Test {
protected:
    explicit PhoneFixture(engine::Platform platform = engine::Platform::Android,
                          platform::Scenario scenario = platform::Scenario::Defaults()) {
        world.GetDevice().platform = platform;
        sdk = platform::SdkStandIn::Install(world, std::move(scenario));
    }
    ~PhoneFixture() override {
        engine::NativeBridge::Install(nullptr);
        PluginManager::audioPause = nullptr;
        TextResources::Reset();
    }

    PluginManager& Pm() {
        if (!m_pm) m_pm = PluginManager::Instance();
        return *m_pm;
    }
    // A value answer for every later call of that method.
    void Answer(const std::string& cls, const std::string& method, engine::NativeValue v, const std::string& sig = {}) {
        sdk->Answer(cls, method, {{std::move(v), std::nullopt}}, sig);
    }
    void AnswerSequence(const std::string& cls, const std::string& method, std::vector<engine::NativeValue> values) {
        std::vector<platform::AnswerStep> steps;
        for (auto& v : values) steps.push_back({std::move(v), std::nullopt});
        sdk->Answer(cls, method, std::move(steps));
    }
    // A callback from the native side, delivered by the next frame.
    void Native(const std::string& role, const std::string& method, const std::string& arg = {}) {
        ASSERT_TRUE(sdk->Send(role, method, arg));
        world.Step();
    }
    size_t CountCalls(const std::string& method) const { return sdk->CallsTo(method).size(); }
    // Frames of virtual time.
    void RunSeconds(double seconds) { world.RunFrames(static_cast<int>(seconds * 60.0 + 0.5)); }

    engine::LogCapture log;
    engine::World world;
    std::shared_ptr<platform::SdkStandIn> sdk;

private:
    PluginManager* m_pm = nullptr;
};

}  // namespace lumo::test
