// Off a phone every facade answers its fixed default and calls nothing native,
// even with a native bridge installed.
#include <functional>

#include "tests/services/PhoneFixture.h"

namespace lumo::test {
namespace {

using J = nlohmann::json;

// Runs the facades on the desktop platform and compares each answer with a fixed value, then
// checks that the recorded native call list is still empty. The Out overloads turn results of
// different types into JSON, so that one table can hold them all; a missing optional becomes JSON
// null and stays distinct from an empty text. Operations without a result are checked by the empty
// call list alone. The last test makes the script directly, with no fixture and so no world around
// it.
J Out(const std::optional<std::string>& s) { return s ? J(*s) : J(nullptr); }
// Takes the plain bool, integer and float results. For optional texts and lists the non-template
// overloads win, so a missing value is never read.
template <class T>
J Out(const T& v) {
    return J(v);
}
J Out(const std::optional<std::vector<std::string>>& v) { return v ? J(*v) : J(nullptr); }
J Out(glm::vec2 v) { return J::array({v.x, v.y}); }

class ServicesOffPhone : public PhoneFixture {
protected:
    ServicesOffPhone() : PhoneFixture(engine::Platform::Desktop) {}
};

TEST_F(ServicesOffPhone, EveryQueryAnswersItsFixedDefault) {
    PluginManager& p = Pm();
    InternalSDKManagerScript& s = *p.internalSDk();
    // Each query is a function, so it runs inside the loop below and a failure can be reported
    // under its name.
    const std::pair<const char*, std::function<J()>> cases[] = {
        {"isTestMode", [&] { return Out(s.isTestMode()); }},
        {"getAppStoreName", [&] { return Out(s.getAppStoreName()); }},
        {"GetDebugMode", [&] { return Out(p.analyticsPlugin()->GetDebugMode()); }},
        {"getIconsPath", [&] { return Out(p.moreGame()->getIconsPath()); }},
        {"IsSignedIn", [&] { return Out(s.IsSignedIn()); }},
        {"IsFinishedSignIn", [&] { return Out(s.IsFinishedSignIn()); }},
        {"HasInstalledApp", [&] { return Out(s.HasInstalledApp("t")); }},
        {"OpenApp", [&] { return Out(s.OpenApp("t")); }},
        {"goToAppStore", [&] { return Out(s.goToAppStore()); }},
        {"setUserData", [&] { return Out(s.setUserData("{}")); }},
        {"isInCN", [&] { return Out(s.isInCN()); }},
        {"checkNetworkAvailable", [&] { return Out(s.checkNetworkAvailable()); }},
        {"isTablet", [&] { return Out(s.isTablet()); }},
        {"densityScale", [&] { return Out(s.densityScale()); }},
        {"getFreeSpaceSize", [&] { return Out(s.getFreeSpaceSize()); }},
        {"listAssetFiles", [&] { return Out(s.listAssetFiles("x")); }},
        {"getAppStoreCode", [&] { return Out(s.getAppStoreCode()); }},
        {"getMainAppUrls", [&] { return Out(s.getMainAppUrls()); }},
        {"getAppName", [&] { return Out(s.getAppName()); }},
        {"getUserData", [&] { return Out(s.getUserData()); }},
        {"getCountryCode", [&] { return Out(s.getCountryCode()); }},
        {"getCommonValueByIndex", [&] { return Out(s.getCommonValueByIndex(1)); }},
        {"getSDCardPath", [&] { return Out(s.getSDCardPath()); }},
        {"ShowAd", [&] { return Out(p.adsPlugin()->ShowAd(AdType::AdTypeInterstitialAds)); }},
        {"ShowAdWithInfo", [&] { return Out(p.adsPlugin()->ShowAdWithInfo(AdType::AdTypeRewardedAds, {{"k", "v"}})); }},
        {"IsBannerShowing", [&] { return Out(p.adsPlugin()->IsBannerShowing()); }},
        {"GetBannerSize", [&] { return Out(p.adsPlugin()->GetBannerSize()); }},
        {"CanShowAdOnResume", [&] { return Out(p.adsPlugin()->CanShowAdOnResume()); }},
        {"HasRated", [&] { return Out(p.HasRated()); }},
        {"getButtonImagePath", [&] { return Out(p.moreGame()->getButtonImagePath()); }},
        {"SaveImage", [&] { return Out(p.sharePlugin()->SaveImage("pics", std::string("png"), 3)); }},
    };
    // Matched to cases by position: the fifth entry, -1, belongs to IsSignedIn, and the eight
    // false values after it run from IsFinishedSignIn to isTablet. Insert a query and its answer
    // at the same place in both lists.
    const J expected[] = {true, "AppStore", true, nullptr, -1, false, false, false, false, false, false, false, false,
                          0.0, 0, 0, 0, "", "", "", "", "", "", false, false, false, J::array({0.0, 0.0}), true,
                          false, "", nullptr};
    // Stops the build when a query is added without an answer. It compares the counts, not the
    // order, so two swapped entries get past it.
    static_assert(std::size(cases) == std::size(expected));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].second(), expected[i]) << cases[i].first;
    // Covers the facades made on the way as well: their registrations must not call out either.
    EXPECT_TRUE(sdk->Calls().empty());
}

// Nothing comes back from these, so the empty call list at the end is the whole check. The native
// bridge is installed, which means a call that slipped through would be recorded.
TEST_F(ServicesOffPhone, OperationsWithoutResultCallNothing) {
    PluginManager& p = Pm();
    p.RemoveAllAds();
    p.RateUs();
    p.RequestPermission();
    p.StartToCheckMicrophone();
    p.analyticsPlugin()->SendEvent("play", {{"a", "b"}});
    p.analyticsPlugin()->SendEvent("c", "a", "l", 5);
    p.internalSDk()->saveToAlbum(std::string("png"), 3, "pics");
    p.sharePlugin()->ShareToFacebook("m", "p");
    p.newsBlast()->StartNews(false);
    p.permissiom()->requestRuntimePermissions(1, 2);
    p.moreGame()->show(MoreGameAnimationType::MGAT_EXPAND);
    EXPECT_TRUE(sdk->Calls().empty());
}

TEST_F(ServicesOffPhone, NotchFollowsTheScreenShape) {
    struct Case {
        int w, h;
        bool notch;
    };
    // The longer side is compared with the shorter one, whichever way the screen is held. 2400 by
    // 1080 is about 2.22 and counts as a notch in both directions, 2160 by 1080 is exactly 2 and
    // does not, and 1920 by 1080 is about 1.78.
    for (Case c : {Case{2400, 1080, true}, Case{2160, 1080, false}, Case{1080, 2400, true}, Case{1080, 1920, false}}) {
        world.GetDevice().screenWidth = c.w;
        world.GetDevice().screenHeight = c.h;
        EXPECT_EQ(Pm().internalSDk()->hasNotch(), c.notch) << c.w << "x" << c.h;
    }
}

// Asking for a facade registers it. Off a phone the receiver name is still stored, so it can be
// read back, but no native call carries it.
TEST_F(ServicesOffPhone, RegistrationsRememberTheNameWithoutCallingOut) {
    EXPECT_EQ(Pm().sharePlugin()->receiverName(), "[PluginManager]");
    EXPECT_EQ(Pm().permissiom()->receiverName(), "[PluginManager]");
    EXPECT_EQ(Pm().internalSDk()->receiverName(), "[PluginManager]");
    EXPECT_TRUE(sdk->Calls().empty());
}

// A plain TEST without the fixture: the script must fall back to the off-phone answers instead of
// needing a world to ask for its platform.
TEST(ServicesNoWorld, TheTestBuildAnswerIsTrueWithoutAWorld) {
    InternalSDKManagerScript s;
    EXPECT_TRUE(s.isTestMode());
    EXPECT_EQ(s.getAppStoreName(), std::optional<std::string>("AppStore"));
}

}  // namespace
}  // namespace lumo::test
