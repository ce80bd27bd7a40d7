// The launch screen on the virtual clock: the native stand-in plays an Android
// phone and a loopback server plays the content server. Each case checks the log
// order, the bar's fill targets, the update passes, the launch event and that
// the scripts start once.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/native/NativeBridge.h"
#include "engine/render/Camera.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Graphic.h"
#include "launch/AppConst.h"
#include "launch/MainAppLaunchController.h"
#include "platform/SdkStandIn.h"
#include "script/Util.h"
#include "services/PluginManager.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"
#include "update/AppUpdateAndDownloader.h"

namespace lumo {
namespace {

using engine::LogCapture;
using engine::LogLevel;

// Counts how often the scripts' object is started.
struct Starts : engine::Component {
    // Static, so it outlives a test's world; SetUp sets it back to 0 for each test.
    static inline int count = 0;
    // Counts activations, not creations, so an object switched off and on again would count twice.
    void OnEnabled() override { ++count; }
};

// One row of the table: the conditions of a launch first, then what it must log, show and report.
struct Case {
    const char* name;
    int timeOut;
    const char* server;      // "same", "new file", "missing file", "stalled"
    bool network;            // what the device reports
    // A negative value removes the phone's reactions altogether, so the network notice does not
    // come.
    double notice;           // seconds after zorbIsReady; < 0: never
    std::vector<std::string> lines;  // in this order
    std::vector<std::string> absent;
    // Compared with the last targets the bar rested at, so earlier rests need not be listed.
    std::vector<float> fills;        // fill targets reached at rest, in order
    // Counts fetches of the content list: 0 when no update runs, 2 when a pass that fetched
    // something is followed by a checking one.
    int passes;              // list requests
    std::string reason, spent;       // spent "" : not checked
    // The notice is timed from the arming instead, so that the hand-over stops the
    // timer in the frame before it falls due: its expiry comes just after the stop.
    bool expiryAtTheStop = false;
};

// Sets up the device's files, a loopback content server, a phone and the launch tree, then steps
// the world until the scripts have started. SetUp prepares the device only; a test calls
// InstallPhone, Serve and MakeLaunch itself before Run.
class LaunchTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        engine::Log::SetConsole(false);
        AppConst::Reset();
        Starts::count = 0;
        world.GetDevice().platform = engine::Platform::Android;
        engine::Directories dirs;
        dirs.SetPackage(package.Path());
        dirs.writableDir = data.Path();
        dirs.cacheDir = data / ".cache";
        ASSERT_TRUE(world.SetDirectories(dirs));
        // The device already holds about.txt and a list with its matching hash, so a server with
        // the same list has nothing to send.
        data.Write("mainapp.txt", Line("mainappraw/about.txt", "about"));
        data.Write("mainappraw/about.txt", "about");
        package.Write("mainapp.txt", "");
    }
    void TearDown() override {
        engine::NativeBridge::Install(nullptr);
        AppConst::Reset();
    }
    // The list format: path, a bar, the MD5 of the bytes and a newline. For a missing file the
    // hash is real although no file stands behind it.
    static std::string Line(const std::string& path, const std::string& bytes) {
        return path + "|" + Util::md5(bytes) + "\n";
    }
    // Lays out the server's folder for the case and points the updater at it. "new file" adds a
    // file the device lacks, "missing file" lists one that is not there, and "stalled" has the
    // file but holds back its answer.
    void Serve(const std::string& how) {
        std::string root = "android/production/1/";
        std::string list = Line("mainappraw/about.txt", "about");
        content.Write(root + "mainappraw/about.txt", "about");
        content.Write(root + "mainapp.zip.txt", Util::md5("whole") + "|5");
        if (how == "new file" || how == "stalled") {
            list += Line("mainappraw/news.txt", "news");
            content.Write(root + "mainappraw/news.txt", "news");
        }
        if (how == "missing file") list += Line("mainappraw/gone.txt", "gone");
        if (how == "stalled") {
            engine::ResponseShape stall;
            // The delay outlasts the launch, so the list arrives but the file does not, and the
            // timer runs out in the middle of the update.
            stall.delay = 600;
            server.SetRule("/" + root + "mainappraw/news.txt", stall);
        }
        content.Write(root + "mainapp.txt", list);
        // The updater is a singleton that may hold addresses from an earlier test, so both its
        // remote lists and its current address are set anew to this server.
        AppUpdateAndDownloader* s = AppUpdateAndDownloader::Instance();
        ConfigUrls here{server.Url("/"), "/", ""};
        s->currRemote = RemoteConfig{{here}, {here}};
        s->currUrls = here;
    }
    // Turns the case into a phone scenario. The scenario is moved into the phone, so its reactions
    // must be final before that.
    void InstallPhone(const Case& c) {
        platform::Scenario sc = platform::Scenario::BuiltIn();
        sc.reachability = c.network ? engine::NetworkReachability::ReachableViaLocalAreaNetwork
                                    : engine::NetworkReachability::NotReachable;
        for (auto& r : sc.reactions)
            if (r.method == "zorbIsReady") r.afterSeconds = c.notice;
        // The case that times its expiry also clears the reactions: Run sends its notice by hand,
        // and a built-in one would come as well.
        if (c.notice < 0 || c.expiryAtTheStop) sc.reactions.clear();
        sdk = platform::SdkStandIn::Install(world, std::move(sc));
        PluginManager::InstallTestBuildAnswer();
    }
    // The launch screen's tree, as the "Launch" template lays it out.
    MainAppLaunchController* MakeLaunch() {
        engine::SceneObject* root = world.CreateObject("Launch");
        root->AddComponent<engine::Canvas>();
        auto* scaler = root->AddComponent<engine::CanvasScaler>();
        scaler->uiScaleMode = engine::CanvasScaler::ScaleMode::ScaleWithScreenSize;
        scaler->referenceResolution = {1080, 1920};
        engine::SceneObject* bar = world.CreateObject("Bar", root->GetTransform());
        bar->AddComponent<engine::RectTransform>()->sizeDelta = {440, 24};
        auto* group = bar->AddComponent<engine::CanvasGroup>();
        // The bar starts hidden, as do the labels and the scripts' object; showing them is up to
        // the controller.
        bar->SetActive(false);
        engine::SceneObject* fill = world.CreateObject("Fill", bar->GetTransform());
        fill->AddComponent<engine::RectTransform>();
        auto* image = fill->AddComponent<engine::Image>();
        image->type = engine::Image::Type::Filled;
        image->fillMethod = engine::Image::FillMethod::Horizontal;
        image->SetFillAmount(0);
        engine::SceneObject* ball = world.CreateObject("Ball", bar->GetTransform());
        ball->AddComponent<engine::RectTransform>();
        engine::SceneObject* labels = world.CreateObject("Labels", root->GetTransform());
        // The order matters: English is child 0 and Chinese child 1, and the language test finds
        // them by index.
        for (const char* n : {"Label_en", "Label_zh"}) world.CreateObject(n, labels->GetTransform())->SetActive(false);
        engine::SceneObject* lua = world.CreateObject("LuaCom", root->GetTransform());
        // Switched off before Starts is added, so building the tree does not count as a start.
        lua->SetActive(false);
        lua->AddComponent<Starts>();
        // Added after the rest of the tree and given its references before the first step, so it
        // does not run without them.
        auto* c = root->AddComponent<MainAppLaunchController>();
        c->luaCom = lua;
        c->loadingBarGroup = group;
        c->progress = image;
        c->loading = labels->GetTransform();
        c->ball = ball->GetTransform();
        return c;
    }
    // Steps until the scripts started and a second more passed (or `max` frames).
    void Run(MainAppLaunchController* c, const Case& how, int max = 60 * 60) {
        // Records the fills the bar rests at and the moment of the hand-over while the virtual
        // clock advances one frame per pass.
        engine::Image* bar = c->progress.Get();
        float last = -1;
        int still = 0;
        bool armed = false;
        for (int i = 0; i < max; ++i) {
            world.Step();
            // The timer's existence shows it is armed. The flag keeps the notice from being sent
            // twice.
            if (!armed && c->timer) {
                armed = true;
                if (how.expiryAtTheStop) {
                    // A notice of no network starts a 0.5 s tween whose first step is in the
                    // notice's own frame: it ends, and the hand-over stops the timer, one frame
                    // before the expiry.
                    double at = Interval(how) - 0.5;
                    sdk->Send("internal", "OnNetworkIsReady", "network is ready", 0, at);
                }
            }
            // Keeps the first frame in which the hand-over is seen; later frames do not overwrite
            // it.
            if (stoppedAt < 0 && c->HandedOver()) stoppedAt = world.GetClock().Now();
            // The server and the workers run in real time, so the fast virtual frames give them a
            // moment to answer.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            float f = bar->FillAmount();
            // Exact comparison is right here, since a resting bar returns the same bits. The test
            // for exactly 3 fires once per rest, however long it lasts.
            still = f == last ? still + 1 : 0;
            last = f;
            // A value held for 3 frames is a target reached at rest.
            if (still == 3 && (rests.empty() || rests.back() != f)) rests.push_back(f);
            // Goes on for about a second after the first start, long enough for a second start to
            // show in the count.
            if (Starts::count > 0 && ++after > 60) break;
        }
    }
    // IntervalMs in seconds: 3 gives 1.0, 30 gives 28.0 and 0 gives -2.0.
    static double Interval(const Case& c) { return static_cast<double>(MainAppLaunchController::IntervalMs(c.timeOut)) / 1000.0; }
    // Returns the values of the first loading event sent to the phone, or an empty map if there
    // was none; a reason read from that is an empty string and fails the comparison.
    std::map<std::string, std::string> LaunchEvent() const {
        for (auto& call : sdk->CallsTo("sendEventByMap")) {
            if (call.args.size() == 2 && call.args[0].AsString() == "home_loading_finish") {
                std::map<std::string, std::string> m;
                for (auto& [k, v] : call.json["args"][1]["value"].items()) m[k] = v.get<std::string>();
                return m;
            }
        }
        return {};
    }

    // Order matters: the server is built from the content folder's path, so that folder must be
    // declared first. Members are destroyed in reverse.
    test::TempDir package, data, content;
    test::TestServer server{content.Path()};
    engine::World world;
    std::shared_ptr<platform::SdkStandIn> sdk;
    std::vector<float> rests;
    int after = 0;
    double stoppedAt = -1;  // clock time at which the hand-over began
    static constexpr double kStep = 1.0 / 60.0;
};

TEST_P(LaunchTest, RunsToOneHandOver) {
    const Case& c = GetParam();
    // Written straight into the settings without a JSON text. The wrap version of 1 is the last
    // folder in the path that Serve fills.
    AppConst::config.timeOut = c.timeOut;
    AppConst::config.wrapVersion = 1;
    InstallPhone(c);
    // Comes before the first step, so the updater does not start with other addresses.
    Serve(c.server);
    LogCapture log;
    MainAppLaunchController* launch = MakeLaunch();
    Run(launch, c);

    EXPECT_EQ(Starts::count, 1) << "the scripts start once";
    std::vector<std::string> lines = log.Lines(LogLevel::Log);
    // Looks for each expected line as a prefix, starting after the previous match, so other lines
    // may lie between. A line that is not found leaves the position alone, and the later ones are
    // still looked for.
    size_t at = 0;
    for (const std::string& want : c.lines) {
        auto it = std::find_if(lines.begin() + static_cast<long>(at), lines.end(),
                               [&](const std::string& l) { return l.rfind(want, 0) == 0; });
        EXPECT_NE(it, lines.end()) << "missing or out of order: " << want;
        if (it != lines.end()) at = static_cast<size_t>(it - lines.begin()) + 1;
    }
    // Prints the whole log, but only when something has failed so far.
    if (::testing::Test::HasFailure()) for (auto& l : lines) std::printf("LINE %s\n", l.c_str());
    for (const std::string& no : c.absent) EXPECT_FALSE(log.Contains(LogLevel::Log, no)) << no;
    // Guards the subtraction below. Rests of 0 and 0.6 with one expected fill of 0.6 compare just
    // the last one.
    ASSERT_GE(rests.size(), c.fills.size());
    std::vector<float> tail(rests.end() - static_cast<long>(c.fills.size()), rests.end());
    for (size_t i = 0; i < c.fills.size(); ++i) EXPECT_NEAR(tail[i], c.fills[i], 1e-4f) << "fill " << i;
    EXPECT_EQ(server.RequestsFor("/android/production/1/mainapp.txt").size(), static_cast<size_t>(c.passes));
    auto event = LaunchEvent();
    EXPECT_EQ(event["reason"], c.reason);
    if (!std::string(c.spent).empty()) EXPECT_EQ(event["time_spent"], c.spent);
    if (c.expiryAtTheStop) {
        // currentTicks counts 10,000,000 to the second, so this is the arming time plus the
        // interval. It must fall after the stop by at most one frame, or the case would not test
        // an expiry right behind the stop.
        double due = static_cast<double>(launch->currentTicks) / 1e7 + Interval(c);
        EXPECT_GT(due, stoppedAt) << "the timer falls due after the stop";
        // The small extra absorbs rounding in the division and sums.
        EXPECT_LE(due, stoppedAt + kStep + 1e-9) << "within the frame after it";
        EXPECT_LT(due, world.GetClock().Now()) << "and the run went past it";
    }
    // The marker rides on the fill.
    EXPECT_NEAR(launch->ball->localPosition.x, MainAppLaunchController::MarkerX(launch->progress->FillAmount()), 1e-3f);
}

// Shared by rows with different timeouts: the first line reads 30s even where timeOut is 3.
const std::vector<std::string> kStart = {"^^^Start Timer 30s", "Copy Sub Finish", "AddNetworkCheckCallBack"};
// Works on a copy, so kStart stays the same for the next row.
std::vector<std::string> With(std::vector<std::string> more) {
    std::vector<std::string> v = kStart;
    v.insert(v.end(), more.begin(), more.end());
    return v;
}

// With timeOut 3 the timer fires at 1.0 s. A no-network notice at 0.7 s would hand over at 1.2 s,
// so the timer wins, yet the reason stays "fail"; a notice at 2.0 s is too late, and the reason is
// "timeout". Rows in which the timer ran out report 27s whatever their timeOut. The 9.1 s notice
// plus the 0.5 s tween hands over at 9.6 s and reports 11s. A timeOut of 0 gives a negative
// interval, and the timer still expires.
INSTANTIATE_TEST_SUITE_P(
    Table, LaunchTest,
    ::testing::Values(
        Case{"NothingToFetch", 30, "same", true, 0.05,
             With({"Network is OK", "MainAppLauch 更新完成", "^^^Stop Timer", "^^^Spend Timer:2"}),
             {"^^^timer up", "MainAppLauch 更新失败"}, {0.6f}, 1, "normal", "2s"},
        Case{"TwoPasses", 30, "new file", true, 0.05,
             With({"Network is OK", "MainAppLauch 更新完成", "^^^Stop Timer"}), {"^^^timer up"}, {0.6f}, 2, "normal", ""},
        Case{"FailNeverStartsASecondPass", 30, "missing file", true, 0.05,
             With({"Network is OK", "MainAppLauch 更新失败", "^^^Stop Timer"}), {"MainAppLauch 更新完成", "^^^timer up"},
             {0.6f}, 1, "normal", ""},
        Case{"NoNetwork", 30, "same", false, 0.05, With({"Network is not OK", "^^^Stop Timer"}),
             {"Network is OK", "^^^timer up"}, {0.8f}, 0, "fail", "2s"},
        Case{"TimeOutMidUpdate", 3, "stalled", true, 0.05,
             With({"Network is OK", "^^^timer up", "^^^DelayShow1-5:", "^^^Stop Timer"}),
             {"MainAppLauch 更新完成", "^^^Spend Timer"}, {0.8f}, 1, "timeout", "27s"},
        Case{"TimeOutAndNoNetwork", 3, "same", false, 0.7,
             With({"Network is not OK", "^^^timer up", "^^^Stop Timer"}), {"Network is OK"}, {0.8f}, 0, "fail", "27s"},
        Case{"NetworkAfterTheTimeOut", 3, "same", true, 2.0,
             With({"^^^timer up", "^^^DelayShow1-5:", "^^^Stop Timer", "Network is OK"}), {"MainAppLauch"}, {0.8f}, 0,
             "timeout", "27s"},
        Case{"HandOverAfter9_6sReports11s", 30, "same", false, 9.1, With({"Network is not OK", "^^^Spend Timer:11"}),
             {"^^^timer up"}, {0.8f}, 0, "fail", "11s"},
        Case{"NoTimeOutConfigured", 0, "same", true, -1, {"^^^Start Timer 30s", "^^^timer up", "^^^Stop Timer"},
             {"Network is"}, {0.8f}, 0, "timeout", "27s"},
        Case{"ExpiryAtTheStop", 3, "same", false, -1, With({"Network is not OK", "^^^Stop Timer", "^^^Spend Timer:2"}),
             {"^^^timer up", "^^^DelayShow1-5:"}, {0.8f}, 0, "fail", "2s", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Gives plain TEST_F tests the same set-up under a suite name of their own. They must not call
// GetParam, which has no value outside the table.
class LaunchOpening : public LaunchTest {};

TEST_F(LaunchOpening, TheLabelFollowsTheLanguageAndTheCanvasIsShownThroughTheMainCamera) {
    // Made before the launch tree, so the controller can find it when it connects its canvas.
    auto* camera = world.CreateObject("Main Camera")->AddComponent<engine::Camera>();
    struct Case {
        const char* language;
        int label;
    } cases[] = {{"ChineseSimplified", 1}, {"ChineseTraditional", 1}, {"Chinese", 1},
                 {"English", 0},           {"Japanese", 0},           {"Korean", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Set before the tree is built, because the label is chosen within the single step that
        // follows.
        world.GetDevice().language = c.language;
        MainAppLaunchController* launch = MakeLaunch();
        world.Step();
        engine::Transform* labels = launch->loading.Get();
        EXPECT_EQ(labels->GetChild(c.label)->Object()->ActiveSelf(), true);
        // With two labels, 1 minus the index is the other one, which must stay hidden.
        EXPECT_EQ(labels->GetChild(1 - c.label)->Object()->ActiveSelf(), false);
        EXPECT_EQ(launch->Object()->GetComponent<engine::Canvas>()->worldCamera.Get(), camera);
        // Removed before the next language, so that two launch screens do not run side by side.
        world.Destroy(launch->Object());
        world.Step();
    }
}

TEST(LaunchRulesTest, TallScreensTimeOutsAndTheMarker) {
    // The limit is a ratio of 1.95 and is itself not tall: 2106 / 1080 is exactly 1.95, and one
    // pixel more tips it. A width of 0 counts as not tall.
    struct Screen {
        int w, h;
        bool tall;
    } screens[] = {{1080, 2160, true}, {1080, 2106, false}, {1080, 1920, false}, {1080, 2107, true}, {0, 100, false}};
    for (auto s : screens) EXPECT_EQ(MainAppLaunchController::IsTallScreen(s.w, s.h), s.tall) << s.w << "x" << s.h;
    // The marker moves 440 units, the bar's width, from -246: at half fill that is -246 + 220 =
    // -26.
    EXPECT_FLOAT_EQ(MainAppLaunchController::MarkerX(0.5f), -26.0f);
    EXPECT_FLOAT_EQ(MainAppLaunchController::MarkerX(0.0f), -246.0f);
    EXPECT_EQ(MainAppLaunchController::IntervalMs(30), 28000);
    EXPECT_EQ(MainAppLaunchController::IntervalMs(2), 0);
    // The result is timeOut times 1000 less 2000 and is not held at zero, so short timeouts give
    // zero or a negative interval.
    EXPECT_EQ(MainAppLaunchController::IntervalMs(0), -2000);
    // The product needs 64 bits, so the widening must come before the multiplication.
    EXPECT_EQ(MainAppLaunchController::IntervalMs(2147483647), 2147483647LL * 1000 - 2000) << "no overflow";
}

}  // namespace
}  // namespace lumo
