/*
 * Maps a script path to a bundle name and an asset name, then reads the text from that one bundle,
 * with no fallback to others. Search paths are stored but take no part in this lookup. Each new
 * loader becomes current through a global pointer and remembers its predecessor, which its
 * destructor restores if it is still current.
 */
#include "engine/lua/ScriptLoader.h"

#include <algorithm>
#include <cctype>

namespace lumo::engine {
namespace {
ScriptLoader* g_current = nullptr;

std::string Lower(std::string s) {
    // std::tolower is undefined for negative values, hence the unsigned char parameter.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
}  // namespace

bool MemoryScriptSource::Read(const std::string& assetName, std::string& out) {
    auto it = assets.find(assetName);
    if (it == assets.end()) return false;
    out = it->second;
    return true;
}

ScriptLoader::ScriptLoader() : m_previous(g_current) { g_current = this; }

ScriptLoader::~ScriptLoader() {
    if (g_current == this) g_current = m_previous;
}

ScriptLoader* ScriptLoader::Current() { return g_current; }

std::string ScriptLoader::BundleNameFor(const std::string& scriptPath) {
    size_t slash = scriptPath.rfind('/');
    if (slash == std::string::npos) return "lua";
    // Only the directory is lowercased. "/Name.lua" has an empty one and gives "lua_", not "lua".
    std::string dir = Lower(scriptPath.substr(0, slash));
    std::replace(dir.begin(), dir.end(), '/', '_');
    return "lua_" + dir;
}

std::string ScriptLoader::AssetNameFor(const std::string& scriptPath) {
    size_t slash = scriptPath.rfind('/');
    std::string file = slash == std::string::npos ? scriptPath : scriptPath.substr(slash + 1);
    // "Name" and "Name.lua" both give "Name.lua.bytes"; the test is case-sensitive.
    if (!EndsWith(file, ".lua")) file += ".lua";
    return file + ".bytes";
}

bool ScriptLoader::ReadFromBundles(const std::string& path, std::string& out) {
    auto it = m_bundles.find(BundleNameFor(path));
    if (it == m_bundles.end()) return false;
    return it->second->Read(AssetNameFor(path), out);
}

bool ScriptLoader::ReadScript(const std::string& path, std::string& out) { return ReadFromBundles(path, out); }

void ScriptLoader::AddBundle(const std::string& name, std::shared_ptr<ScriptSource> source) {
    // Re-adding the same source must not unload it, as it stays registered. `source` must not be
    // null: reads and Dispose call through it.
    if (auto it = m_bundles.find(name); it != m_bundles.end() && it->second != source) it->second->Unload();
    m_bundles[name] = std::move(source);
}

void ScriptLoader::Dispose() {
    m_searchPaths.clear();
    for (auto& [name, source] : m_bundles) source->Unload();
    m_bundles.clear();
}

}  // namespace lumo::engine
