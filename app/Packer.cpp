#include "app/Packer.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>

#include <lua.hpp>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "engine/bundles/BundleManifest.h"
#include "engine/bundles/BundleWriter.h"
#include "engine/files/FileUtil.h"
#include "engine/lua/BaseScripts.h"
#include "engine/lua/ScriptLoader.h"
#include "launch/Config.h"

namespace lumo::app {
namespace fs = std::filesystem;
using engine::AssetType;

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Files under `dir`, relative with "/" separators, sorted; hidden entries skipped.
std::vector<std::string> ListFiles(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return out;
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        if (!name.empty() && name[0] == '.') {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file()) out.push_back(fs::relative(it->path(), dir).generic_string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

struct TypeRule {
    const char* extension;
    AssetType type;
};

// Longest extensions first, so "x.sprite.json" is a sprite and not text.
const TypeRule kTypes[] = {
    {".template.json", AssetType::ObjectTemplate},
    {".sprite.json", AssetType::Sprite},
    {".mat.json", AssetType::Material},
    {".png", AssetType::Texture},
    {".jpg", AssetType::Texture},
    {".jpeg", AssetType::Texture},
    {".wav", AssetType::AudioClip},
    {".ogg", AssetType::AudioClip},
    {".txt", AssetType::Text},
    {".json", AssetType::Text},
    {".xml", AssetType::Text},
    {".csv", AssetType::Text},
    {".lua", AssetType::Text},
    {".bytes", AssetType::Bytes},
    {".bin", AssetType::Bytes},
};

struct PendingBundle {
    std::unique_ptr<engine::BundleWriter> writer;
    std::map<std::string, std::string> origin;  // asset name -> source file, for clashes
};

class Job {
public:
    Job(const fs::path& src, std::ostream* progress) : m_src(src), m_progress(progress) {}

    PackResult Run(const fs::path& outDir);

private:
    PendingBundle& Bundle(const std::string& path) {
        auto& b = m_bundles[path];
        if (!b.writer) b.writer = std::make_unique<engine::BundleWriter>(path);
        return b;
    }
    void AddAsset(const std::string& bundlePath, const std::string& name, AssetType type, std::string payload,
                  const std::string& sourceFile) {
        PendingBundle& b = Bundle(bundlePath);
        if (auto it = b.origin.find(name); it != b.origin.end()) {
            Error(sourceFile, "asset '" + name + "' of " + bundlePath + " is also made from " + it->second);
            return;
        }
        std::string why;
        if (!b.writer->Add(name, type, std::move(payload), &why)) {
            Error(sourceFile, why);
            return;
        }
        b.origin[name] = sourceFile;
    }
    void Error(const std::string& file, const std::string& why) { m_result.errors.push_back(file + ": " + why); }
    bool Read(const fs::path& file, std::string& out) {
        std::string why;
        if (engine::ReadFile(file.string(), out, &why)) return true;
        Error(file.string(), why);
        return false;
    }
    void CheckLua(const std::string& file, const std::string& text) {
        lua_State* L = luaL_newstate();
        if (luaL_loadbuffer(L, text.data(), text.size(), ("@" + file).c_str()) != 0)
            Error(file, std::string("does not compile: ") + lua_tostring(L, -1));
        lua_close(L);
    }
    void AddScript(const std::string& scriptPath, std::string text, const std::string& sourceFile) {
        std::string bundle = engine::ScriptLoader::BundleNameFor(scriptPath);
        CheckLua(sourceFile, text);
        AddAsset("lua/" + bundle + ".zorb3d", engine::ScriptLoader::AssetNameFor(scriptPath), AssetType::Text,
                 std::move(text), sourceFile);
        ++m_result.scripts;
    }
    void PackApp(const std::string& app, const fs::path& dir);

    fs::path m_src;
    std::ostream* m_progress;
    PackResult m_result;
    std::map<std::string, PendingBundle> m_bundles;  // bundle path -> contents
    std::map<std::string, fs::path> m_raw;            // package-relative path -> source file
};

void Job::PackApp(const std::string& app, const fs::path& dir) {
    for (const std::string& rel : ListFiles(dir / "lua")) {
        std::string file = (dir / "lua" / rel).string();
        if (!EndsWith(rel, ".lua")) {
            Error(file, "only .lua files belong under lua/");
            continue;
        }
        std::string text;
        if (Read(file, text)) AddScript(rel, std::move(text), file);
    }

    engine::BundleManifest::DirectDependencies deps;
    std::error_code ec;
    std::vector<fs::path> bundleDirs;
    if (fs::is_directory(dir / "bundles", ec))
        for (auto& e : fs::directory_iterator(dir / "bundles", ec))
            if (e.is_directory() && e.path().filename().string()[0] != '.') bundleDirs.push_back(e.path());
    std::sort(bundleDirs.begin(), bundleDirs.end());
    for (const fs::path& bdir : bundleDirs) {
        std::string bundleName = Lower(bdir.filename().string()) + ".zorb3d";
        std::string bundlePath = app + "/" + bundleName;
        Bundle(bundlePath);
        deps[bundleName];
        for (const std::string& rel : ListFiles(bdir)) {
            std::string file = (bdir / rel).string();
            if (rel.find('/') != std::string::npos) {
                Error(file, "bundle folders are flat: one asset per file");
                continue;
            }
            std::string payload;
            if (!Read(file, payload)) continue;
            if (rel == "bundle.json") {
                auto doc = nlohmann::json::parse(payload, nullptr, false);
                auto it = doc.is_object() ? doc.find("dependencies") : doc.end();
                if (doc.is_discarded() || !doc.is_object() || (it != doc.end() && !it->is_array())) {
                    Error(file, "must be {\"dependencies\": [\"name.zorb3d\", ...]}");
                    continue;
                }
                if (it != doc.end())
                    for (auto& d : *it) {
                        if (!d.is_string() || d.get<std::string>().empty()) {
                            Error(file, "dependencies are bundle names such as \"comm.zorb3d\"");
                            continue;
                        }
                        deps[bundleName].push_back(Lower(d.get<std::string>()));
                    }
                continue;
            }
            std::string lowerName = Lower(rel);
            const TypeRule* rule = nullptr;
            for (const TypeRule& r : kTypes)
                if (EndsWith(lowerName, r.extension)) {
                    rule = &r;
                    break;
                }
            if (!rule) {
                Error(file, "unknown asset type (see docs/content.md for the file endings)");
                continue;
            }
            std::string assetName = rel.substr(0, rel.size() - std::string(rule->extension).size());
            if (EndsWith(lowerName, ".json")) {
                if (nlohmann::json::parse(payload, nullptr, false).is_discarded()) {
                    Error(file, "not valid JSON");
                    continue;
                }
            }
            AddAsset(bundlePath, assetName, rule->type, std::move(payload), file);
            ++m_result.assets;
        }
    }
    if (!deps.empty()) {
        for (auto& [name, list] : deps)
            for (auto& d : list)
                if (!deps.count(d) && d != "comm.zorb3d")
                    Error((dir / "bundles").string(), name + " depends on " + d + ", which this app does not have");
        AddAsset(app + "/" + app, "AssetBundleManifest", AssetType::Manifest, engine::BundleManifest::Encode(deps),
                 (dir / "bundles").string());
    }

    for (const std::string& rel : ListFiles(dir / "raw")) m_raw[app + "raw/" + rel] = dir / "raw" / rel;
}

PackResult Job::Run(const fs::path& outDir) {
    std::error_code ec;
    if (!fs::is_directory(m_src, ec)) {
        Error(m_src.string(), "not a directory");
        return m_result;
    }
    std::string config;
    fs::path configFile = m_src / "config.json";
    if (!Read(configFile, config)) return m_result;
    {
        Config parsed;
        std::string why;
        if (!Config::Parse(config, parsed, &why)) Error(configFile.string(), why);
    }

    for (auto& [path, text] : engine::BaseScripts()) AddScript(path, text, "base script " + path);
    m_result.scripts = 0;  // count the content's own scripts only

    std::vector<fs::path> apps;
    std::set<std::string> names;
    for (auto& e : fs::directory_iterator(m_src, ec))
        if (e.is_directory() && e.path().filename().string()[0] != '.') apps.push_back(e.path());
    std::sort(apps.begin(), apps.end());
    for (const fs::path& a : apps) {
        std::string app = Lower(a.filename().string());
        if (!names.insert(app).second) {
            Error(a.string(), "another app folder has the same name in lower case");
            continue;
        }
        PackApp(app, a);
    }
    if (!m_result.errors.empty()) return m_result;

    // Write everything beside the old package, then swap it in.
    fs::path final = outDir / "package";
    fs::path staging = outDir / "package.new";
    fs::remove_all(staging, ec);
    size_t total = m_bundles.size() + m_raw.size() + 1, done = 0;
    auto note = [&](const std::string& what) {
        ++done;
        if (m_progress) *m_progress << "[" << done << "/" << total << "] " << what << "\n" << std::flush;
    };
    std::string why;
    for (auto& [path, b] : m_bundles) {
        std::string bytes = b.writer->Write(&why);
        if (bytes.empty()) {
            Error(path, why);
            break;
        }
        if (!engine::WriteFileAtomic((staging / path).string(), bytes, &why)) {
            Error((staging / path).string(), why);
            break;
        }
        ++m_result.bundles;
        note(path);
    }
    for (auto& [rel, source] : m_raw) {
        if (!m_result.errors.empty()) break;
        std::string bytes;
        if (!Read(source, bytes)) break;
        if (!engine::WriteFileAtomic((staging / rel).string(), bytes, &why)) {
            Error((staging / rel).string(), why);
            break;
        }
        ++m_result.rawFiles;
        note(rel);
    }
    if (m_result.errors.empty() && !engine::WriteFileAtomic((staging / "config.json").string(), config, &why))
        Error((staging / "config.json").string(), why);
    if (!m_result.errors.empty()) {
        fs::remove_all(staging, ec);
        return m_result;
    }
    note("config.json");
    fs::remove_all(final, ec);
    fs::rename(staging, final, ec);
    if (ec) Error(final.string(), "cannot replace the package: " + ec.message());
    return m_result;
}

}  // namespace

PackResult Packer::Pack(const std::string& src, const std::string& out, std::ostream* progress) {
    std::error_code ec;
    fs::create_directories(out, ec);
    Job job(src, progress);
    return job.Run(out);
}

int RunPack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 2 || args[0].empty() || args[0][0] == '-' || args[1].empty() || args[1][0] == '-') {
        err << "lumo pack: usage: lumo pack SRC OUT (see lumo --help)\n";
        return 2;
    }
    std::error_code ec;
    if (!fs::is_directory(args[0], ec)) {
        err << "lumo pack: source folder not found: " << args[0] << "\n";
        return 2;
    }
    bool terminal = ::isatty(STDOUT_FILENO) == 1;
    PackResult r = Packer::Pack(args[0], args[1], terminal ? &out : nullptr);
    if (!r.errors.empty()) {
        for (auto& e : r.errors) err << "lumo pack: " << e << "\n";
        err << "lumo pack: " << r.errors.size() << " error(s); nothing written\n";
        return 1;
    }
    out << "lumo pack: " << r.bundles << " bundles (" << r.scripts << " scripts, " << r.assets << " assets), "
        << r.rawFiles << " raw files -> " << (fs::path(args[1]) / "package").string() << "\n";
    return 0;
}

}  // namespace lumo::app
