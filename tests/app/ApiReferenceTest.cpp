#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/Commands.h"
#include "engine/lua/ApiReference.h"
#include "engine/lua/ClassInfo.h"

namespace lumo::app {
namespace {

const engine::ClassRegistry& Registry() {
    DeclareAllApis();
    return engine::ClassRegistry::Global();
}

std::string Call(std::vector<std::string> args, int* code = nullptr) {
    std::ostringstream out, err;
    int c = RunCommand(args, out, err);
    if (code) *code = c;
    return out.str() + err.str();
}

TEST(ApiReferenceTest, EveryExposedClassAndMemberIsDescribed) {
    std::vector<std::string> missing = engine::MissingDescriptions(Registry());
    std::string list;
    for (const std::string& m : missing) list += "\n  " + m;
    EXPECT_TRUE(missing.empty()) << "give these a one-line description in their declaration:" << list;
}

TEST(ApiReferenceTest, CheckedInReferenceIsCurrent) {
    std::ifstream in(LUMO_SOURCE_DIR "/docs/lua-api.md", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(text.str() == engine::ApiMarkdown(Registry()))
        << "docs/lua-api.md differs from the declarations: run `bash scripts/lua-api.sh` and commit the result";
}

TEST(ApiReferenceTest, JsonListsKindsTypesAndAccess) {
    int code = 0;
    nlohmann::json j = nlohmann::json::parse(Call({"api", "--json"}, &code));
    ASSERT_EQ(code, 0);
    std::map<std::string, nlohmann::json> byName;
    for (auto& c : j["classes"]) byName[c["name"]] = c;
    auto member = [&](const std::string& cls, const std::string& name) {
        for (auto& m : byName[cls]["members"])
            if (m["name"] == name) return m;
        return nlohmann::json();
    };
    // Every class the script host binds is listed, hidden ones are not.
    for (const engine::ClassInfo* c : Registry().All())
        EXPECT_EQ(byName.count(c->FullName()), c->exposed ? 1u : 0u) << c->FullName();

    EXPECT_EQ(byName["AppConst"]["kind"], "static");
    EXPECT_EQ(byName["LuaComponent"]["kind"], "instance");
    EXPECT_EQ(byName["LuaComponent"]["base"], "Component");
    EXPECT_EQ(member("AppConst", "SetConfig")["args"], nlohmann::json::array({"string"}));
    EXPECT_EQ(member("AppConst", "SetConfig")["result"], "boolean");
    EXPECT_EQ(member("AppConst", "SetConfig")["static"], true);
    EXPECT_EQ(member("AppConst", "UpdateMode")["readOnly"], false);
    EXPECT_EQ(member("AppConst", "appKey")["readOnly"], true);
    EXPECT_EQ(member("AppUpdateAndDownloader", "OnComplete")["kind"], "callback");
    EXPECT_EQ(member("AppUpdateAndDownloader", "OnComplete")["type"], "function(string)");
    EXPECT_EQ(member("PluginManager", "OnAdsShowHandler")["kind"], "event");
    EXPECT_EQ(member("PluginManager", "RequestRewardAdStatus")["kind"], "enum");
    EXPECT_EQ(member("PluginManager", "RequestRewardAdStatus")["values"]["RequestRewardAdStatusFailed"], 3);
    EXPECT_EQ(member("Transform", "localPosition")["kind"], "field");
    EXPECT_EQ(member("Transform", "GetChild")["result"], "Transform");
    EXPECT_EQ(member("SceneObject", "GetComponent")["args"], nlohmann::json::array({"string"}));
    EXPECT_EQ(member("AssetBundleManager", "GetDependBundles")["result"], "string[]");

    // The text form names the same, one class a line and one member a line.
    std::string text = Call({"api"});
    EXPECT_NE(text.find("AppConst (static): "), std::string::npos);
    EXPECT_NE(text.find("static method  SetConfig(string): boolean  -- "), std::string::npos);
    EXPECT_NE(Call({"api", "--yaml"}, &code).find("unknown option"), std::string::npos);
    EXPECT_EQ(code, 2);
}

}  // namespace
}  // namespace lumo::app
