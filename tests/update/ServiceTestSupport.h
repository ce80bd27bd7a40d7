// What the downloader-service tests share: the download-test world with package
// and writable directories, the native side replaced by a recorder, and helpers
// that lay out a server version folder and an installed app.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/files/FileUtil.h"
#include "launch/AppConst.h"
#include "script/Util.h"
#include "tests/update/UpdateTestSupport.h"
#include "update/AppUpdateAndDownloader.h"
#include "update/FileList.h"
#include "update/ZipArchive.h"

namespace lumo::update_test {

using Files = std::map<std::string, std::string>;  // relative path -> bytes

// The native side as a test sees it: fixed answers, and every toast and event kept.
struct NativeRecorder {
    bool inChina = false;
    std::string storeName = "gp";
    std::string serverLists;
    std::vector<std::string> toasts;
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> events;

    void Install() {
        UpdateNative& n = AppUpdateAndDownloader::Native();
        n.isInCN = [this] { return inChina; };
        n.getAppStoreName = [this] { return storeName; };
        n.getMainAppUrls = [this] { return serverLists; };
        n.makeToast = [this](const std::string& t) { toasts.push_back(t); };
        n.sendEvent = [this](const std::string& e, const std::map<std::string, std::string>& d) {
            events.emplace_back(e, d);
        };
    }
    std::vector<std::string> EventNames() const {
        std::vector<std::string> out;
        for (auto& e : events) out.push_back(e.first);
        return out;
    }
};

// A file list with each file's real checksum, "\n" after each line.
inline std::string ListOf(const Files& files, const std::string& eol = "\n") {
    std::string out;
    for (auto& [path, bytes] : files) out += path + "|" + Util::md5(bytes) + eol;
    return out;
}

// What the service reported, in order.
struct Reports {
    std::vector<std::string> calls;  // "progress 0.5", "complete mainapp", "fail x", "noupdate"
    std::vector<float> progress;

    void Attach(AppUpdateAndDownloader& s) {
        s.OnProgress = [this](float p) {
            progress.push_back(p);
            calls.push_back("progress");
        };
        s.OnComplete = [this](std::string a) { calls.push_back("complete " + a); };
        s.OnFail = [this](std::string a) { calls.push_back("fail " + a); };
        s.OnNoUpdate = [this] { calls.push_back("noupdate"); };
    }
    // The calls without progress reports.
    std::vector<std::string> Ends() const {
        std::vector<std::string> out;
        for (auto& c : calls)
            if (c != "progress") out.push_back(c);
        return out;
    }
    bool Ended() const { return !Ends().empty(); }
};

class ServiceTest : public UpdateTest {
protected:
    ServiceTest() {
        AppConst::Reset();
        AppConst::UpdateMode = true;
        AppConst::DebugMode = false;
        AppConst::config.wrapVersion = 1;
        native.Install();
        SetDirectories();
    }
    ~ServiceTest() override {
        AppUpdateAndDownloader::Native() = UpdateNative{};
        AppUpdateAndDownloader::localTime = nullptr;
        AppConst::Reset();
    }

    void SetDirectories() {
        engine::Directories dirs;
        dirs.SetPackage(package.Path());
        dirs.writableDir = out.Path();
        dirs.cacheDir = out.Path() + "/.cache";
        ASSERT_TRUE(world.SetDirectories(dirs));
    }
    void SetPlatform(engine::Platform p) { world.GetDevice().platform = p; }

    // The service with the test server as its only server.
    AppUpdateAndDownloader& Service() {
        AppUpdateAndDownloader* s = AppUpdateAndDownloader::Instance();
        if (!m_configured) {
            m_configured = true;
            ConfigUrls here{server.Url("/"), "/", ""};
            s->currRemote = RemoteConfig{{here}, {here}};
            s->currUrls = here;
            reports.Attach(*s);
        }
        return *s;
    }

    // The version folder of the desktop (ios/production) build.
    std::string Root(int version = 1) const { return "ios/production/" + std::to_string(version) + "/"; }

    // Serves `files` as version `version` of `app`: its list, the probe's
    // description and every file. Returns the list text.
    std::string Publish(const Files& files, const std::string& app = "mainapp", int version = 1,
                        const std::string& eol = "\n") {
        std::string root = Root(version);
        for (auto& [path, bytes] : files) content.Write(root + path, bytes);
        std::string list = ListOf(files, eol);
        content.Write(root + app + ".txt", list);
        content.Write(root + app + ".zip.txt", Util::md5("whole") + "|5");
        return list;
    }
    // Installs `files` in the writable directory with their local list.
    void Install(const Files& files, const std::string& app = "mainapp") {
        for (auto& [path, bytes] : files) out.Write(path, bytes);
        out.Write(app + ".txt", ListOf(files));
    }
    std::string Installed(const std::string& path) const { return ReadAll(out.Path() + "/" + path); }

    // Runs UpdateGame until it reported its end (and the frame after).
    void Update(const std::string& app = "mainapp", int version = 0, int maxFrames = 1500) {
        Service().UpdateGame(app, version);
        ASSERT_TRUE(StepUntil([&] { return reports.Ended(); }, maxFrames)) << "the update never ended";
        world.Step();
    }

    test::TempDir package;  // the application package's data directory
    NativeRecorder native;
    Reports reports;

private:
    bool m_configured = false;
};

}  // namespace lumo::update_test
