// ScriptLoader: where the Lua state reads scripts. In bundle mode a script path
// "Dir/Sub/Name.lua" is the text asset "Name.lua.bytes" of the bundle registered
// as "lua_dir_sub" ("lua" for a path without a directory).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lumo::engine {

// A registered Lua bundle, as the loader sees it.
class ScriptSource {
public:
    virtual ~ScriptSource() = default;
    virtual bool Read(const std::string& assetName, std::string& out) = 0;
    // Unloads the bundle with everything loaded from it.
    virtual void Unload() {}
};

// Scripts kept in memory, by asset name (tests, embedded content).
class MemoryScriptSource : public ScriptSource {
public:
    std::map<std::string, std::string> assets;
    bool Read(const std::string& assetName, std::string& out) override;
};

class ScriptLoader {
public:
    // Becomes the current loader.
    ScriptLoader();
    virtual ~ScriptLoader();
    ScriptLoader(const ScriptLoader&) = delete;
    ScriptLoader& operator=(const ScriptLoader&) = delete;

    // The loader the Lua states read through (the last one made and still alive).
    static ScriptLoader* Current();

    // The script's text; false when no registered bundle has it.
    virtual bool ReadScript(const std::string& path, std::string& out);

    void AddBundle(const std::string& name, std::shared_ptr<ScriptSource> source);
    bool HasBundle(const std::string& name) const { return m_bundles.count(name) != 0; }
    size_t BundleCount() const { return m_bundles.size(); }
    void AddSearchPath(const std::string& path) { m_searchPaths.push_back(path); }
    const std::vector<std::string>& SearchPaths() const { return m_searchPaths; }
    // Clears the search paths and unloads and forgets every bundle.
    virtual void Dispose();

    bool bundleMode = true;

    // The lookup rule.
    static std::string BundleNameFor(const std::string& scriptPath);
    static std::string AssetNameFor(const std::string& scriptPath);

protected:
    // Reads from the registered bundles only.
    bool ReadFromBundles(const std::string& path, std::string& out);

private:
    std::map<std::string, std::shared_ptr<ScriptSource>> m_bundles;
    std::vector<std::string> m_searchPaths;
    ScriptLoader* m_previous = nullptr;
};

}  // namespace lumo::engine
