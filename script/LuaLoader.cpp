/*
 * Finds Lua scripts inside bundle files and hands their text to the script host. ReadScript first
 * asks the bundles already registered; on a miss it works out a bundle name from the script's
 * directory, registers that file through AddBundle and asks again. AddBundle reads the file into
 * memory, wraps it as a ScriptSource and passes it to the base class under a short name. Paths are
 * lower-cased before the file lookup, so bundle files on a case-sensitive disk need lower-case
 * names.
 */
#include "script/LuaLoader.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/TextAsset.h"
#include "engine/core/World.h"
#include "engine/files/FileUtil.h"
#include "launch/AppConst.h"
#include "script/Util.h"

namespace lumo {
namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Searches from the start after each cut, so a match formed by the joined ends goes too. `what`
// must not be empty: find would keep answering 0 and the loop would not end.
void EraseAll(std::string& s, const std::string& what) {
    for (size_t at; (at = s.find(what)) != std::string::npos;) s.erase(at, what.size());
}

// Bundle paths come from scripts (on-demand names): keep them inside the data roots.
bool SafeRelative(const std::string& path) {
    // Backslashes are refused outright because the walk below splits on '/' alone.
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos) return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string seg = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (seg == "..") return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return true;
}

// A Lua bundle file: scripts are its text assets.
class BundleScriptSource : public engine::ScriptSource {
public:
    explicit BundleScriptSource(engine::AssetBundle* bundle) : m_bundle(bundle) {}
    ~BundleScriptSource() override { Unload(); }

    bool Read(const std::string& assetName, std::string& out) override {
        if (!m_bundle || !m_bundle->Contains(assetName)) return false;
        auto* text = m_bundle->LoadAsset<engine::TextAsset>(assetName);
        if (!text) return false;
        out = text->Text();
        return true;
    }
    // Also run by the destructor; the reset handle makes a second call do nothing.
    void Unload() override {
        if (m_bundle) m_bundle->Unload(true);
        m_bundle.Reset();
    }

private:
    engine::Handle<engine::AssetBundle> m_bundle;
};

}  // namespace

std::shared_ptr<engine::ScriptSource> LuaLoader::SourceFromBytes(std::string bytes) {
    engine::AssetBundle* bundle = engine::AssetBundle::LoadFromMemory(std::move(bytes));
    if (!bundle) return nullptr;
    return std::make_shared<BundleScriptSource>(bundle);
}

LuaLoader::LuaLoader() { bundleMode = AppConst::LuaBundleMode; }

void LuaLoader::AddBundle(const std::string& bundlePath) {
    std::string lower = Lower(bundlePath);
    if (!SafeRelative(lower)) return;
    std::error_code ec;
    std::string file = Util::DataPath() + lower;
    if (!std::filesystem::is_regular_file(file, ec)) {
        engine::World* world = engine::World::Current();
        if (!world) return;
        // The data directory wins; the writable one is tried next and needs a live world.
        file = world->Dirs().writableDir + "/" + lower;
        if (!std::filesystem::is_regular_file(file, ec)) return;
    }
    std::string bytes;
    if (!engine::ReadFile(file, bytes)) return;
    std::shared_ptr<engine::ScriptSource> source = SourceFromBytes(std::move(bytes));
    if (!source) return;
    std::string name = lower;
    EraseAll(name, "lua/");
    EraseAll(name, ".zorb3d");
    AddBundle(name, std::move(source));
}

bool LuaLoader::ReadScript(const std::string& path, std::string& out) {
    if (ReadFromBundles(path, out)) return true;
    std::string lowered = Lower(path);
    // The length test keeps size() - 4 from wrapping below zero on short names.
    if (lowered.size() < 4 || lowered.compare(lowered.size() - 4, 4, ".lua") != 0) lowered += ".lua";
    size_t slash = lowered.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : lowered.substr(0, slash);
    std::replace(dir.begin(), dir.end(), '/', '_');
    // "Comm/UI/Main" gives dir "comm_ui" and the file "lua/lua_comm_ui.zorb3d"; substr(4) below
    // drops "lua/" to get "lua_comm_ui", the name AddBundle registers.
    std::string bundle = "lua/lua_" + dir;
    if (slash == std::string::npos) return false;  // the "lua" bundle is registered at start or not at all
    if (!HasBundle(bundle.substr(4))) AddBundle(bundle + ".zorb3d");
    return ReadFromBundles(path, out);
}

}  // namespace lumo
