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
#include "update/UpdateFiles.h"
#include "script/Util.h"
#include "update/ZipArchive.h"

namespace lumo::app {
namespace fs = std::filesystem;
using engine::AssetType;

namespace {

constexpr const char* kHub = "mainapp";
constexpr const char* kOverlay = "server-overlay";

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Where a content folder's files come from: each path relative to the content root
// (such as "mainapp/lua/Comm/Main.lua") and the file it is read from. A later root
// replaces the files of an earlier one: that is how the server overlay applies.
using Sources = std::map<std::string, fs::path>;

// The app folders of `root` and their files; hidden entries and the overlay skipped.
void AddRoot(Sources& sources, const fs::path& root) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return;
    for (auto& app : fs::directory_iterator(root, ec)) {
        std::string name = app.path().filename().string();
        if (!app.is_directory() || name[0] == '.' || name == kOverlay) continue;
        for (auto it = fs::recursive_directory_iterator(app.path(), ec); it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (ec) break;
            std::string file = it->path().filename().string();
            if (!file.empty() && file[0] == '.') {
                if (it->is_directory()) it.disable_recursion_pending();
                continue;
            }
            if (it->is_regular_file()) sources[fs::relative(it->path(), root).generic_string()] = it->path();
        }
    }
}

// The files below `dir` ("mainapp/lua"), relative to it, sorted.
std::vector<std::string> ListFiles(const Sources& sources, const std::string& dir) {
    std::vector<std::string> out;
    std::string prefix = dir + "/";
    for (auto it = sources.lower_bound(prefix); it != sources.end() && StartsWith(it->first, prefix); ++it)
        out.push_back(it->first.substr(prefix.size()));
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

// What one content folder packs into: every file below the writable directory's
// layout with its bytes, and the app each belongs to.
struct Packed {
    std::map<std::string, std::string> files;  // "mainapp/comm.zorb3d" -> bytes
    std::map<std::string, std::string> owner;  // the same path -> app name
    int bundles = 0, scripts = 0, assets = 0, rawFiles = 0;

    // The paths of `app`, sorted.
    std::vector<std::string> FilesOf(const std::string& app) const {
        std::vector<std::string> out;
        for (auto& [path, a] : owner)
            if (a == app) out.push_back(path);
        return out;
    }
    std::set<std::string> Apps() const {
        std::set<std::string> out;
        for (auto& [path, a] : owner) out.insert(a);
        return out;
    }
};

class Job {
public:
    Job(Sources sources, std::vector<std::string>& errors) : m_sources(std::move(sources)), m_errors(errors) {}

    Packed Run();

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
    void Error(const std::string& file, const std::string& why) { m_errors.push_back(file + ": " + why); }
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
    void AddScript(const std::string& app, const std::string& scriptPath, std::string text,
                   const std::string& sourceFile) {
        std::string bundle = "lua/" + engine::ScriptLoader::BundleNameFor(scriptPath) + ".zorb3d";
        CheckLua(sourceFile, text);
        AddAsset(bundle, engine::ScriptLoader::AssetNameFor(scriptPath), AssetType::Text, std::move(text), sourceFile);
        m_luaApps[bundle].insert(app);
        ++m_result.scripts;
    }
    void PackApp(const std::string& app, const std::string& dir);

    Sources m_sources;
    std::vector<std::string>& m_errors;
    Packed m_result;
    std::map<std::string, PendingBundle> m_bundles;          // bundle path -> contents
    std::map<std::string, fs::path> m_raw;                   // package-relative path -> source file
    std::map<std::string, std::set<std::string>> m_luaApps;  // Lua bundle -> apps whose scripts it holds
};

void Job::PackApp(const std::string& app, const std::string& dir) {
    for (const std::string& rel : ListFiles(m_sources, dir + "/lua")) {
        const fs::path& file = m_sources.at(dir + "/lua/" + rel);
        if (!EndsWith(rel, ".lua")) {
            Error(file.string(), "only .lua files belong under lua/");
            continue;
        }
        std::string text;
        if (Read(file, text)) AddScript(app, rel, std::move(text), file.string());
    }

    engine::BundleManifest::DirectDependencies deps;
    std::set<std::string> bundleDirs;
    for (const std::string& rel : ListFiles(m_sources, dir + "/bundles"))
        if (rel.find('/') != std::string::npos) bundleDirs.insert(rel.substr(0, rel.find('/')));
    for (const std::string& bdir : bundleDirs) {
        std::string bundleName = Lower(bdir) + ".zorb3d";
        std::string bundlePath = app + "/" + bundleName;
        Bundle(bundlePath);
        m_result.owner[bundlePath] = app;
        deps[bundleName];
        for (const std::string& rel : ListFiles(m_sources, dir + "/bundles/" + bdir)) {
            std::string file = m_sources.at(dir + "/bundles/" + bdir + "/" + rel).string();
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
        std::string bundlesDir = dir + "/bundles";
        for (auto& [name, list] : deps)
            for (auto& d : list)
                if (!deps.count(d) && d != "comm.zorb3d")
                    Error(bundlesDir, name + " depends on " + d + ", which this app does not have");
        AddAsset(app + "/" + app, "AssetBundleManifest", AssetType::Manifest, engine::BundleManifest::Encode(deps),
                 bundlesDir);
        m_result.owner[app + "/" + app] = app;
    }

    for (const std::string& rel : ListFiles(m_sources, dir + "/raw")) {
        m_raw[app + "raw/" + rel] = m_sources.at(dir + "/raw/" + rel);
        m_result.owner[app + "raw/" + rel] = app;
    }
}

Packed Job::Run() {
    for (auto& [path, text] : engine::BaseScripts()) AddScript(kHub, path, text, "base script " + path);
    m_result.scripts = 0;  // count the content's own scripts only

    std::map<std::string, std::string> apps;  // lower-case name -> folder
    for (auto& [rel, file] : m_sources) {
        std::string folder = rel.substr(0, rel.find('/'));
        std::string app = Lower(folder);
        auto [it, added] = apps.emplace(app, folder);
        if (!added && it->second != folder)
            Error(file.parent_path().string(), "another app folder has the same name in lower case");
    }
    if (!m_errors.empty()) return {};
    for (auto& [app, folder] : apps) PackApp(app, folder);

    // A Lua bundle belongs to the app whose scripts it holds; the base scripts are the hub's.
    for (auto& [bundle, owners] : m_luaApps) {
        if (owners.count(kHub) || owners.size() == 1) {
            m_result.owner[bundle] = owners.count(kHub) ? kHub : *owners.begin();
            continue;
        }
        std::string names;
        for (auto& o : owners) names += (names.empty() ? "" : " and ") + o;
        Error(bundle, "holds scripts of both " + names + "; give each app its own script folders");
    }
    if (!m_errors.empty()) return {};

    std::string why;
    for (auto& [path, b] : m_bundles) {
        std::string bytes = b.writer->Write(&why);
        if (bytes.empty()) {
            Error(path, why);
            return {};
        }
        m_result.files[path] = std::move(bytes);
        ++m_result.bundles;
    }
    for (auto& [rel, source] : m_raw) {
        std::string bytes;
        if (!Read(source, bytes)) return {};
        m_result.files[rel] = std::move(bytes);
        ++m_result.rawFiles;
    }
    return std::move(m_result);
}

// ---- what goes out

std::string Description(const std::string& bytes) { return Util::md5(bytes) + "|" + std::to_string(bytes.size()); }

std::string FileList(const Packed& p, const std::vector<std::string>& paths) {
    std::string out;
    for (const auto& path : paths) out += path + "|" + Util::md5(p.files.at(path)) + "\n";
    return out;
}

// The entries of `paths` that `keep` selects.
template <class Keep>
std::vector<ZipArchive::Entry> Select(const Packed& p, const std::vector<std::string>& paths, Keep keep) {
    std::vector<ZipArchive::Entry> out;
    for (const auto& path : paths)
        if (keep(path)) out.push_back({path, p.files.at(path)});
    return out;
}

bool IsLua(const std::string& path) { return StartsWith(path, "lua/"); }
bool IsRaw(const std::string& app, const std::string& path) { return StartsWith(path, app + "raw/"); }


class Output {
public:
    Output(const fs::path& staging, std::ostream* progress, std::vector<std::string>& errors)
        : m_staging(staging), m_progress(progress), m_errors(errors) {}

    bool Write(const std::string& rel, const std::string& bytes) {
        std::string why;
        if (engine::WriteFileAtomic((m_staging / rel).string(), bytes, &why)) return Note(rel);
        m_errors.push_back((m_staging / rel).string() + ": " + why);
        return false;
    }
    bool Zip(const std::string& rel, std::vector<ZipArchive::Entry> entries) {
        std::string why;
        if (ZipArchive::Write((m_staging / rel).string(), std::move(entries), &why)) return Note(rel);
        m_errors.push_back(why);
        return false;
    }
    // An archive and its description "md5|size".
    bool DescribedZip(const std::string& rel, std::vector<ZipArchive::Entry> entries) {
        if (!Zip(rel, std::move(entries))) return false;
        std::string bytes;
        engine::ReadFile((m_staging / rel).string(), bytes);
        return Write(rel + ".txt", Description(bytes));
    }
    int written = 0;

private:
    bool Note(const std::string& rel) {
        ++written;
        if (m_progress) *m_progress << "[" << written << "] " << rel << "\n" << std::flush;
        return true;
    }
    fs::path m_staging;
    std::ostream* m_progress;
    std::vector<std::string>& m_errors;
};

// The package: the loose files, the hub's archives and list, and the archives and
// lists of the sub-apps the configuration names.
bool WritePackage(Output& out, const Packed& p, const std::string& config, const Config& settings,
                  std::vector<std::string>& errors) {
    for (auto& [rel, bytes] : p.files)
        if (!out.Write(rel, bytes)) return false;
    if (!out.Write("config.json", config)) return false;

    std::vector<std::string> hub = p.FilesOf(kHub);
    if (!out.Write("mainapp.txt", FileList(p, hub)) || !out.Zip("lua.zip", Select(p, hub, IsLua)) ||
        !out.Zip("mainapp.zip", Select(p, hub, [](auto& f) { return !IsLua(f) && !IsRaw(kHub, f); })) ||
        !out.Zip("mainappraw.zip", Select(p, hub, [](auto& f) { return IsRaw(kHub, f); })))
        return false;

    std::set<std::string> named;
    for (const std::string* list : {&settings.androidLocalPro, &settings.iosLocalPro})
        for (const std::string& n : update_files::SplitComma(*list))
            if (!n.empty()) named.insert(n);
    std::set<std::string> apps = p.Apps();
    for (const std::string& name : named) {
        if (!apps.count(name) || name == kHub) {
            errors.push_back("config.json: names the packaged sub-app '" + name + "', which the content does not have");
            return false;
        }
        std::vector<std::string> files = p.FilesOf(name);
        if (!out.Write(name + ".txt", FileList(p, files)) || !out.Zip(name + "lua.zip", Select(p, files, IsLua)) ||
            !out.Zip(name + ".zip", Select(p, files, [&](auto& f) { return !IsLua(f) && !IsRaw(name, f); })) ||
            !out.Zip(name + "raw.zip", Select(p, files, [&](auto& f) { return IsRaw(name, f); })))
            return false;
    }
    return true;
}

// One version folder of the server for `apps`: each app's list, archives with
// their descriptions, and its files.
bool WriteVersionFolder(Output& out, const Packed& p, const std::string& root, const std::vector<std::string>& apps) {
    for (const std::string& app : apps) {
        std::vector<std::string> files = p.FilesOf(app);
        for (const std::string& f : files)
            if (!out.Write(root + f, p.files.at(f))) return false;
        if (!out.Write(root + app + ".txt", FileList(p, files)) ||
            !out.DescribedZip(root + app + ".zip", Select(p, files, [](auto&) { return true; })) ||
            !out.DescribedZip(root + app + "lua.zip", Select(p, files, IsLua)) ||
            !out.DescribedZip(root + app + "raw.zip", Select(p, files, [&](auto& f) { return IsRaw(app, f); })))
            return false;
    }
    return true;
}

// The server: for each platform and channel, the version folder of wrapVersion
// (and folder 0, which a pre-launch test build reads) with every app, plus the
// hub's store-prefixed folders on Android.
bool WriteServer(Output& out, const Packed& p, const Config& settings, const std::vector<std::string>& stores) {
    std::set<int> versions = {settings.wrapVersion};
    if (settings.prelaunch) versions.insert(0);
    std::set<std::string> appSet = p.Apps();
    std::vector<std::string> apps(appSet.begin(), appSet.end());
    for (const char* platform : {"android", "ios"})
        for (const char* channel : {"production", "test"})
            for (int v : versions) {
                std::string base = std::string(platform) + "/" + channel + "/";
                if (!WriteVersionFolder(out, p, base + std::to_string(v) + "/", apps)) return false;
                if (std::string(platform) != "android" || !appSet.count(kHub)) continue;
                for (const std::string& store : stores)
                    if (!WriteVersionFolder(out, p, base + store + "-" + std::to_string(v) + "/", {kHub})) return false;
            }
    return true;
}

// The overlay's server.json: {"stores": ["name", ...]}, the Android stores whose
// builds read the hub from a store-prefixed folder.
bool ReadStores(const fs::path& file, std::vector<std::string>& stores, std::vector<std::string>& errors) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return true;
    std::string text;
    engine::ReadFile(file.string(), text);
    auto doc = nlohmann::json::parse(text, nullptr, false);
    auto it = doc.is_object() ? doc.find("stores") : doc.end();
    bool ok = !doc.is_discarded() && doc.is_object() && (it == doc.end() || it->is_array());
    if (ok && it != doc.end())
        for (auto& s : *it) {
            std::string name = s.is_string() ? s.get<std::string>() : "";
            if (name.empty() || name == "gp" || name.find_first_of("/\\") != std::string::npos)
                ok = false;
            else
                stores.push_back(name);
        }
    if (!ok) errors.push_back(file.string() + ": must be {\"stores\": [\"store name\", ...]} (not \"gp\", no slashes)");
    return ok;
}

bool Swap(const fs::path& staging, const fs::path& final, std::vector<std::string>& errors) {
    std::error_code ec;
    fs::remove_all(final, ec);
    fs::rename(staging, final, ec);
    if (ec) errors.push_back(final.string() + ": cannot replace it: " + ec.message());
    return !ec;
}

}  // namespace

PackResult Packer::Pack(const std::string& srcDir, const std::string& outDir, std::ostream* progress) {
    PackResult result;
    std::error_code ec;
    fs::path src(srcDir), out(outDir);
    fs::create_directories(out, ec);
    if (!fs::is_directory(src, ec)) {
        result.errors.push_back(srcDir + ": not a directory");
        return result;
    }
    std::string config;
    fs::path configFile = src / "config.json";
    std::string why;
    if (!engine::ReadFile(configFile.string(), config, &why)) {
        result.errors.push_back(configFile.string() + ": " + why);
        return result;
    }
    Config settings;
    if (!Config::Parse(config, settings, &why)) result.errors.push_back(configFile.string() + ": " + why);

    Sources packageSources;
    AddRoot(packageSources, src);
    Packed package = Job(packageSources, result.errors).Run();
    // The server's content: the source with the overlay laid over it.
    fs::path overlay = src / kOverlay;
    Sources serverSources = packageSources;
    AddRoot(serverSources, overlay);
    bool hasOverlay = serverSources != packageSources;
    Packed server = hasOverlay ? Job(serverSources, result.errors).Run() : Packed{};
    std::vector<std::string> stores;
    ReadStores(overlay / "server.json", stores, result.errors);
    if (!result.errors.empty()) return result;
    result.bundles = package.bundles;
    result.scripts = package.scripts;
    result.assets = package.assets;
    result.rawFiles = package.rawFiles;

    // Write everything beside the old output, then swap it in.
    fs::path stagingPackage = out / "package.new", stagingServer = out / "server.new";
    fs::remove_all(stagingPackage, ec);
    fs::remove_all(stagingServer, ec);
    Output packageOut(stagingPackage, progress, result.errors);
    Output serverOut(stagingServer, progress, result.errors);
    bool ok = WritePackage(packageOut, package, config, settings, result.errors) &&
              WriteServer(serverOut, hasOverlay ? server : package, settings, stores);
    if (ok)
        ok = Swap(stagingPackage, out / "package", result.errors) && Swap(stagingServer, out / "server", result.errors);
    if (!ok) {
        fs::remove_all(stagingPackage, ec);
        fs::remove_all(stagingServer, ec);
    }
    return result;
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
        << r.rawFiles << " raw files -> " << (fs::path(args[1]) / "package").string() << " and "
        << (fs::path(args[1]) / "server").string() << "\n";
    return 0;
}

}  // namespace lumo::app
