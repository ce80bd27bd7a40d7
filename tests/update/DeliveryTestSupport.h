// What the sub-app delivery tests share: the downloader-service world, sub-apps
// published on the loopback server as real zip archives with their descriptions,
// and the background queue pointed at that server with its reports recorded.
#pragma once

#include <zip.h>

#include <string>
#include <vector>

#include "tests/update/ServiceTestSupport.h"
#include "update/AppBackgroundDownload.h"
#include "update/ArchiveUnzip.h"

namespace lumo::update_test {

// What the background queue reported, in order: "progress", "complete x", "fail x".
struct QueueReports {
    std::vector<std::string> calls;
    std::vector<float> progress;

    void Attach(AppBackgroundDownload& b) {
        b.OnBGDProgress = [this](float p) {
            progress.push_back(p);
            calls.push_back("progress");
        };
        b.OnBGDComplete = [this](std::string a) { calls.push_back("complete " + a); };
        b.OnBGDFail = [this](std::string a) { calls.push_back("fail " + a); };
    }
    std::vector<std::string> Ends() const {
        std::vector<std::string> out;
        for (auto& c : calls)
            if (c != "progress") out.push_back(c);
        return out;
    }
};

// An archive written with libzip as given: names unchecked, so hostile ones too.
inline void WriteRawZip(const std::string& path, const Files& entries) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    int code = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(za, nullptr);
    for (auto& [name, bytes] : entries) {
        zip_source_t* src = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
        ASSERT_GE(zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_RAW), 0);
    }
    ASSERT_EQ(zip_close(za), 0);
}

class DeliveryTest : public ServiceTest {
protected:
    ~DeliveryTest() override { AppBackgroundDownload::nowMillis = nullptr; }

    // The background queue with the test server as its only server.
    AppBackgroundDownload& Background() {
        AppBackgroundDownload* b = AppBackgroundDownload::Instance();
        if (!m_backgroundReady) {
            m_backgroundReady = true;
            b->SetConfigUrl({ConfigUrls{server.Url("/"), "/", ""}});
            queue.Attach(*b);
        }
        return *b;
    }

    // The archives of sub-app `app`: scripts, bundles (below {app}/) and raw files
    // (below {app}/ too, unpacked under a prefix of their own).
    static Files LuaPart(const std::string& app) { return {{"lua/lua_" + app + ".zorb3d", "lua of " + app}}; }
    static Files BundlePart(const std::string& app) {
        return {{app + "/" + app + "_home.zorb3d", Pattern(3000, 1) + app},
                {app + "/" + app + "_art.zorb3d", "art of " + app}};
    }
    static Files RawPart(const std::string& app) { return {{app + "/about.txt", "about " + app}}; }

    // Serves `archive` (a zip of `entries`) with its description "md5|size" in the
    // version folder. Returns the archive's bytes.
    std::string PublishArchive(const std::string& archive, const Files& entries, int version = 1) {
        std::string path = content.Path() + "/" + Root(version) + archive;
        WriteRawZip(path, entries);
        std::string bytes = ReadAll(path);
        content.Write(Root(version) + archive + ".txt", Util::md5(bytes) + "|" + std::to_string(bytes.size()));
        return bytes;
    }
    // Publishes sub-app `app`: its three archives, its list naming every file, and
    // (for the foreground probe) the whole archive's description. Returns the list.
    std::string PublishSubApp(const std::string& app, int version = 1) {
        PublishArchive(app + "lua.zip", LuaPart(app), version);
        PublishArchive(app + ".zip", BundlePart(app), version);
        PublishArchive(app + "raw.zip", RawPart(app), version);
        Files all = LuaPart(app);
        all.merge(BundlePart(app));
        std::string list = ListOf(all);
        content.Write(Root(version) + app + ".txt", list);
        return list;
    }
    std::string ArchiveUrl(const std::string& archive, int version = 1) const { return "/" + Root(version) + archive; }
    size_t Fetches(const std::string& archive, int version = 1) const {
        return server.RequestsFor(ArchiveUrl(archive, version)).size();
    }

    bool QueueIdle() {
        return Background().getDownloadSubappList() == std::nullopt && !Background().BGDdownloadTask.IsRunning();
    }
    // Runs until the queue is idle again, then a few frames more for stray reports.
    void RunQueue(int maxFrames = 3000) {
        ASSERT_TRUE(StepUntil([&] { return QueueIdle(); }, maxFrames)) << "the queue never ended";
        world.RunFrames(3);
    }

    QueueReports queue;

private:
    bool m_backgroundReady = false;
};

}  // namespace lumo::update_test
