// What scripts reach of the downloader service and the checksums, in a real Lua
// state: the singleton, its callback fields (written and read back), its
// operations (the sub-app ones too), Util.md5 and Util.md5file.
#include <lua.hpp>

#include "engine/lua/ClassInfo.h"
#include "engine/lua/LuaState.h"
#include "script/ScriptApi.h"
#include "tests/update/ServiceTestSupport.h"
#include "update/AppBackgroundDownload.h"

namespace lumo::update_test {
namespace {

// Binds the declared script classes into a fresh Lua state, then lets short scripts drive the same
// service singleton that the C++ side inspects. Scripts leave their results in Lua globals,
// because locals vanish when the chunk ends, and the tests read those back as text through Global.
// Callbacks report the same way, so a test steps the service until the global they set appears.
class UpdateScriptApiTest : public ServiceTest {
protected:
    // The order counts: the API is added before DeclareScriptApis runs, and the classes are bound
    // last, from the global registry.
    UpdateScriptApiTest() {
        AddScriptApi(&DeclareAppUpdateAndDownloaderApi);
        DeclareScriptApis();
        lua.BindClasses(engine::ClassRegistry::Global());
    }
    // Gives "nil" for an unset global, but also for a boolean, table or function, since
    // lua_tostring converts only strings and numbers. That is why the scripts wrap booleans in
    // tostring. The text is copied before the pop, as Lua may free it afterwards.
    std::string Global(const char* name) {
        lua_getglobal(lua.L(), name);
        const char* s = lua_tostring(lua.L(), -1);
        std::string out = s ? s : "nil";
        lua_pop(lua.L(), 1);
        return out;
    }
    engine::LuaState lua;
};

// The same files are installed and published, so the update is expected to end in OnNoUpdate, not
// OnComplete.
TEST_F(UpdateScriptApiTest, ScriptsDriveTheServiceAndHashFiles) {
    Files files{{"mainapp/a.txt", "a"}};
    Install(files);
    Publish(files);
    Service();  // the test server in force
    std::string path = out.Write("x.bin", "a");
    ASSERT_TRUE(lua.DoString(R"(
        before = tostring(AppUpdateAndDownloader.IsInited())
        local s = AppUpdateAndDownloader.Instance
        s.allowMultiThreadDownload = true
        s.OnNoUpdate = function() ended = "noupdate" end
        s.OnComplete = function(app) ended = "complete " .. app end
        readBack = type(s.OnComplete)
        s:UpdateGame("mainapp", 0)
        md5 = Util.md5("a")
        md5file = Util.md5file(")" +
                                 path + R"(")
        local ok, err = pcall(Util.md5file, "/nonexistent/file")
        missing = tostring(ok) .. " " .. tostring(err)
    )",
                             "test"));
    EXPECT_EQ(Global("before"), "true") << "the fixture made it";
    EXPECT_EQ(Global("readBack"), "function");
    EXPECT_EQ(Global("md5"), Util::md5("a"));
    EXPECT_EQ(Global("md5file"), Util::md5("a"));
    // pcall turns the raised error into false plus a message; rfind at position 0 checks only the
    // start, so any text may follow the path.
    EXPECT_EQ(Global("missing").rfind("false md5file: cannot open /nonexistent/file", 0), 0u) << Global("missing");
    EXPECT_TRUE(Service().allowMultiThreadDownload);
    ASSERT_TRUE(StepUntil([&] { return Global("ended") != "nil"; }));
    EXPECT_EQ(Global("ended"), "noupdate");

    // No archive of game1 is served: the delivery's probe fails.
    ASSERT_TRUE(lua.DoString(R"(
        ended = nil
        AppUpdateAndDownloader.Instance.OnFail = function(app) ended = "fail " .. app end
        AppUpdateAndDownloader.Instance:DownloadSonApp("game1", 0)
    )",
                             "test"));
    // The script cleared `ended` first; otherwise the earlier "noupdate" would satisfy this wait
    // at once.
    ASSERT_TRUE(StepUntil([&] { return Global("ended") != "nil"; }));
    EXPECT_EQ(Global("ended"), "fail game1");
}

TEST_F(UpdateScriptApiTest, ScriptsReachTheSubAppOperations) {
    Service();
    AppBackgroundDownload::Instance()->SetConfigUrl({ConfigUrls{server.Url("/"), "/", ""}});
    out.Write("gamma.txt", "list");
    out.Write("gamma/a.bin", "a");
    content.Write(Root() + "alpha.txt", "");
    content.Write(Root() + "alpha.zip.txt", "x");
    ASSERT_TRUE(lua.DoString(R"(
        local s = AppUpdateAndDownloader.Instance
        installed = tostring(s:IsAppIsInstalled("gamma"))
        s:DeleteApp("Gamma")
        deleted = tostring(not s:IsAppIsInstalled("gamma"))
        -- Versions as a number and as numeric text.
        s:BGDDownloadSonApp({"alpha", "beta"}, {1, "2"}, 2, "", "")
    )",
                             "test"));
    EXPECT_EQ(Global("installed"), "true");
    EXPECT_EQ(Global("deleted"), "true");
    AppBackgroundDownload* queue = AppBackgroundDownload::Instance();
    ASSERT_TRUE(queue->getDownloadSubappList());
    // Names and versions pair up by index, and the text "2" arrives as the number 2.
    EXPECT_EQ(*queue->getDownloadSubappList(),
              (std::vector<SubAppConfig>{{"alpha", 1}, {"beta", 2}}));
    EXPECT_EQ(queue->BGDdownloadFileType, ABFile);
    ASSERT_TRUE(lua.DoString("AppUpdateAndDownloader.Instance:BGDCancelDownload()", "test"));
    // Cancelling leaves no list at all, which differs from an empty one.
    EXPECT_EQ(queue->getDownloadSubappList(), std::nullopt);
}

}  // namespace
}  // namespace lumo::update_test
