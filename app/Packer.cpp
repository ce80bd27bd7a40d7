/*
 * Turns a content source folder into the package and server trees, built in memory and handed to
 * PackOutput to be written. Packer::Pack maps relative paths to source files and runs a Job over
 * them; the job calls the steps for each app folder, and they add bundles, scripts and raw files
 * back to it through PackContext. When an overlay changes the sources, a second job packs the
 * server's content and reuses the first one's raw files. Problems collect in one shared error
 * list, and the output is committed only while that list is empty. The packed bytes are passed on
 * as views, so they must stay alive until the commit is done.
 */
#include "app/Packer.h"
#include "app/PackResources.h"
#include "app/PackChecks.h"
#include "app/Scenes.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>

#include <lua.hpp>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "app/PackOutput.h"
#include "app/PackSteps.h"
#include "update/ContentScramble.h"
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

// Lower case, because it is compared with app names that Run has already lowered.
constexpr const char* kHub = "mainapp";
// AddRoot passes over this folder when it reads the source; Pack then reads it as a root of its
// own.
constexpr const char* kOverlay = "server-overlay";

std::string Lower(std::string s) {
    // The cast through unsigned char is needed because tolower is undefined for negative values,
    // which a plain char can hold in non-ASCII names.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool EndsWith(const std::string& s, const std::string& suffix) {
    // The length test comes first, since the subtraction would wrap around for a suffix longer
    // than the string.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A string shorter than the prefix compares unequal, so no length test is needed.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Where a content folder's files come from: each path relative to the content root
// (such as "mainapp/lua/Comm/Main.lua") and the file it is read from. A later root
// replaces the files of an earlier one: that is how the server overlay applies.
using Sources = std::map<std::string, fs::path>;

// The app folders of `root` and their files; hidden entries and the overlay skipped.
void AddRoot(Sources& sources, const fs::path& root) {
    std::error_code ec;
    // A missing root adds nothing and is no error, which is what lets a source do without an
    // overlay.
    if (!fs::is_directory(root, ec)) return;
    for (auto& app : fs::directory_iterator(root, ec)) {
        std::string name = app.path().filename().string();
        // Files directly in the root, such as config.json, belong to no app. The resources and
        // scenes folders are packed by functions of their own, not by the app steps.
        if (!app.is_directory() || name[0] == '.' || name == kOverlay || name == kResourcesFolder ||
            name == "scenes")
            continue;
        for (auto it = fs::recursive_directory_iterator(app.path(), ec); it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (ec) break;
            std::string file = it->path().filename().string();
            if (!file.empty() && file[0] == '.') {
                if (it->is_directory()) it.disable_recursion_pending();
                continue;
            }
            // The iterator's paths start with root as given: fs::relative would resolve
            // every component of every file.
            if (it->is_regular_file()) {
                // With root "src", "src/game1/raw/a.txt" is cut to "/game1/raw/a.txt", and the
                // next line drops the slash. If root was given as "src/", no slash is left and
                // nothing more is dropped.
                std::string rel = it->path().generic_string().substr(root.generic_string().size());
                // Plain assignment lets a later root replace the source of a path already present,
                // while paths it does not have stay as they were.
                sources[rel.substr(rel.find_first_not_of('/'))] = it->path();
            }
        }
    }
}

// The files below `dir` ("mainapp/lua"), relative to it, sorted.
std::vector<std::string> ListFiles(const Sources& sources, const std::string& dir) {
    std::vector<std::string> out;
    // The slash keeps "game1/lua" from also matching "game1/lua2/x.lua". Since the map is sorted,
    // the matching paths form one run that starts at lower_bound, and the loop ends at the first
    // path outside it.
    std::string prefix = dir + "/";
    for (auto it = sources.lower_bound(prefix); it != sources.end() && StartsWith(it->first, prefix); ++it)
        out.push_back(it->first.substr(prefix.size()));
    return out;
}

// Extensions are written in lower case, as they are matched against the lowered file name. The
// length of the one that matched also decides how much is cut off to get the asset name.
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

// What one content folder packs into: every file below the writable directory's
// layout with its bytes, and the app each belongs to.
struct Packed {
    // Pack hands this map on to PackScenes after the job is done. A path added there has no owner
    // and no checksum, so it goes out as a loose package file but into no list, archive or server
    // folder.
    std::map<std::string, std::string> files;  // "mainapp/comm.zorb3d" -> bytes
    // Decides which app's list and archives a path goes into; Lua bundles are entered only after
    // all apps have been packed.
    std::map<std::string, std::string> owner;  // the same path -> app name
    std::map<std::string, std::string> md5;    // the same path -> its checksum
    // Lets a second job see whether its raw file comes from the very same source and can be copied
    // instead of read again.
    std::map<std::string, fs::path> rawSources;  // a raw file's path -> the file it was read from
    int bundles = 0, scripts = 0, assets = 0, rawFiles = 0;

    // The paths of `app`, sorted.
    std::vector<std::string> FilesOf(const std::string& app) const {
        std::vector<std::string> out;
        for (auto& [path, a] : owner)
            if (a == app) out.push_back(path);
        return out;
    }
    std::set<std::string> Apps() const {
        // Built from the owners, so an app folder that yielded no file is absent here, and
        // WritePackage then treats a configuration that names it as an error.
        std::set<std::string> out;
        for (auto& [path, a] : owner) out.insert(a);
        return out;
    }
};

// The origins are kept beside the writer so that a clash can name the file that took the asset
// name first.
struct PendingBundle {
    std::unique_ptr<engine::BundleWriter> writer;
    std::map<std::string, std::string> origin;  // asset name -> source file, for clashes
};

// Packs one set of sources. The error list is shared with the caller and must be empty when Run
// starts, because Run gives up as soon as it finds an entry in it. Run is good for one call, as it
// moves the result out. `earlier` is a plain pointer, so what it points to must outlive that call.
class Job : public PackContext {
public:
    // `earlier`, when given, packed mostly the same sources (the package, when this packs
    // the server's content): a raw file read from the same source is taken from it.
    Job(Sources sources, std::vector<std::string>& errors, const Packed* earlier = nullptr)
        : m_sources(std::move(sources)), m_errors(errors), m_earlier(earlier) {}

    Packed Run();

    const std::string& App() const override { return m_app; }
    const std::string& Folder() const override { return m_dir; }
    std::vector<std::string> Files(const std::string& sub) const override { return ListFiles(m_sources, m_dir + "/" + sub); }
    fs::path Source(const std::string& sub, const std::string& rel) const override {
        // at() throws for an unknown path, so `rel` has to be one that Files returned for the same
        // `sub`.
        return m_sources.at(m_dir + "/" + sub + "/" + rel);
    }
    bool Read(const fs::path& file, std::string& out) override {
        std::string why;
        if (engine::ReadFile(file.string(), out, &why)) return true;
        Error(file.string(), why);
        return false;
    }
    void AddAsset(const std::string& bundlePath, const std::string& name, AssetType type, std::string payload,
                  const std::string& sourceFile) override {
        // Asked for before the checks, so the bundle exists even when its asset is refused. On a
        // clash the first asset stays and the later one is reported.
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
        // Noted only after the writer took the asset, so a refused one does not cause a clash
        // message later.
        b.origin[name] = sourceFile;
        // Scripts have a count of their own and the manifest is made here rather than by the
        // content, so neither counts as an asset.
        if (!StartsWith(bundlePath, "lua/") && type != AssetType::Manifest) ++m_result.assets;
    }
    void AddScript(const std::string& scriptPath, std::string text, const std::string& sourceFile) override {
        std::string bundle = "lua/" + engine::ScriptLoader::BundleNameFor(scriptPath) + ".zorb3d";
        // Must come before the text is moved into the bundle. A script that does not compile is
        // still added; the recorded error is what stops the pack.
        CheckLua(sourceFile, text);
        AddAsset(bundle, engine::ScriptLoader::AssetNameFor(scriptPath), AssetType::Text, std::move(text), sourceFile);
        m_luaApps[bundle].insert(m_app);
        ++m_result.scripts;
    }
    void AddBundle(const std::string& bundlePath) override { Bundle(bundlePath); }
    void AddFile(const std::string& packagePath, const fs::path& source) override {
        // Only the path is noted here; Run reads the raw files together at the end, on several
        // threads.
        m_raw[packagePath] = source;
        m_result.owner[packagePath] = m_app;
    }
    void Error(const std::string& file, const std::string& why) override { m_errors.push_back(file + ": " + why); }

private:
    // A bundle outside lua/ belongs to the app that adds to it; a Lua bundle to the
    // app whose scripts it holds (settled at the end).
    PendingBundle& Bundle(const std::string& path) {
        // The first mention of a path creates its entry. References into a std::map stay valid
        // while other bundles are added, so a caller may keep the one it gets.
        auto& b = m_bundles[path];
        if (!b.writer) b.writer = std::make_unique<engine::BundleWriter>(path);
        if (!StartsWith(path, "lua/")) m_result.owner[path] = m_app;
        return b;
    }
    void CheckLua(const std::string& file, const std::string& text) {
        lua_State* L = luaL_newstate();
        // Compiles without running anything, so the state needs no libraries. The "@" tells Lua
        // that the name is a file name, which its messages then show as a path. The message
        // belongs to the state and has to be copied before lua_close.
        if (luaL_loadbuffer(L, text.data(), text.size(), ("@" + file).c_str()) != 0)
            Error(file, std::string("does not compile: ") + lua_tostring(L, -1));
        lua_close(L);
    }

    Sources m_sources;
    std::vector<std::string>& m_errors;
    const Packed* m_earlier;
    std::string m_app, m_dir;  // the app being packed and its source folder
    Packed m_result;
    std::map<std::string, PendingBundle> m_bundles;          // bundle path -> contents
    std::map<std::string, fs::path> m_raw;                   // package-relative path -> source file
    // A Lua bundle may get scripts from several apps, so its owner cannot be known until every
    // app's steps have run.
    std::map<std::string, std::set<std::string>> m_luaApps;  // Lua bundle -> apps whose scripts it holds
};

// The steps that pack one app folder, in order. A new kind of content adds its
// step here, written in a file of its own (see PackSteps.h).
const PackStep kAppSteps[] = {PackScripts, PackBundles, PackRaw};

// Works in stages: base scripts, app steps, owners of the Lua bundles, encoding of the bundles,
// then raw files and checksums. Errors are gathered within a stage and tested between stages, so
// one run can report many problems while no stage builds on a broken one. After an error the
// answer is an empty Packed.
Packed Job::Run() {
    // The base scripts go in first under the hub's name. A content script with the same bundle and
    // asset name is then reported as a clash instead of replacing one.
    m_app = kHub;
    for (auto& [path, text] : engine::BaseScripts()) AddScript(path, text, "base script " + path);
    m_result.scripts = 0;  // count the content's own scripts only

    std::map<std::string, std::string> apps;  // lower-case name -> folder
    for (auto& [rel, file] : m_sources) {
        std::string folder = rel.substr(0, rel.find('/'));
        std::string app = Lower(folder);
        // "Game1" and "game1" both lower to "game1": the first folder met takes the name, and
        // files of the other are reported, since both would write to the same output paths.
        auto [it, added] = apps.emplace(app, folder);
        if (!added && it->second != folder)
            Error(file.parent_path().string(), "another app folder has the same name in lower case");
    }
    if (!m_errors.empty()) return {};
    for (auto& [app, folder] : apps) {
        m_app = app;
        m_dir = folder;
        for (PackStep step : kAppSteps) step(*this);
    }

    for (auto& [bundle, owners] : m_luaApps) {
        // The hub wins a shared bundle: one with scripts of mainapp and game1 goes to mainapp. One
        // shared by game1 and game2 without the hub has no single owner and is an error.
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
        // Empty bytes are how a failed write is recognised.
        if (bytes.empty()) {
            Error(path, why);
            return {};
        }
        m_result.files[path] = std::move(bytes);
        ++m_result.bundles;
    }
    // Raw files are read, and every file's checksum taken, on several threads.
    std::vector<std::pair<std::string*, const fs::path*>> raw;
    for (auto& [rel, source] : m_raw) {
        m_result.rawSources[rel] = source;
        // Both the path and the source must match: an overlay file has the same path but another
        // source, so it is read anew. A copied file brings its checksum along and is left out of
        // both rounds of threads.
        if (m_earlier)
            if (auto it = m_earlier->rawSources.find(rel); it != m_earlier->rawSources.end() && it->second == source) {
                m_result.files[rel] = m_earlier->files.at(rel);
                m_result.md5[rel] = m_earlier->md5.at(rel);
                continue;
            }
        // The entry is created here, before the threads start. Each thread then fills a string of
        // its own and the map itself does not change; its nodes do not move when more are added.
        raw.emplace_back(&m_result.files[rel], &source);
    }
    // One slot for each file lets the threads report without sharing m_errors. The work answers
    // true even after a failure, because false would make ParallelFor skip the remaining files and
    // their errors.
    std::vector<std::string> readErrors(raw.size());
    ParallelFor(raw.size(), [&](size_t i) {
        engine::ReadFile(raw[i].second->string(), *raw[i].first, &readErrors[i]);
        return true;
    });
    for (size_t i = 0; i < raw.size(); ++i)
        if (!readErrors[i].empty()) Error(raw[i].second->string(), readErrors[i]);
    if (!m_errors.empty()) return {};
    m_result.rawFiles = static_cast<int>(m_raw.size());
    std::vector<std::pair<const std::string*, std::string*>> sums;
    // Looking up the checksum creates an empty one where there is none, so this loop must finish
    // before the threads run. A checksum copied from the earlier job is not empty and is not taken
    // again.
    for (auto& [path, bytes] : m_result.files)
        if (std::string& sum = m_result.md5[path]; sum.empty()) sums.emplace_back(&bytes, &sum);
    ParallelFor(sums.size(), [&](size_t i) {
        *sums[i].second = Util::md5(*sums[i].first);
        return true;
    });
    // A member is not moved from by a plain return, so without std::move all the packed bytes
    // would be copied.
    return std::move(m_result);
}

}  // namespace

// ---- the steps of every app folder

void PackScripts(PackContext& ctx) {
    // A stray or unreadable file is reported and the loop goes on, so the remaining scripts are
    // still checked.
    for (const std::string& rel : ctx.Files("lua")) {
        fs::path file = ctx.Source("lua", rel);
        if (!EndsWith(rel, ".lua")) {
            ctx.Error(file.string(), "only .lua files belong under lua/");
            continue;
        }
        std::string text;
        if (ctx.Read(file, text)) ctx.AddScript(rel, std::move(text), file.string());
    }
}

// Makes one bundle from each folder directly below bundles/, then one manifest for the app that
// lists all of them with their dependencies. Files lying directly in bundles/ name no folder and
// are passed over.
void PackBundles(PackContext& ctx) {
    const std::string& app = ctx.App();
    engine::BundleManifest::DirectDependencies deps;
    std::set<std::string> bundleDirs;
    for (const std::string& rel : ctx.Files("bundles"))
        if (rel.find('/') != std::string::npos) bundleDirs.insert(rel.substr(0, rel.find('/')));
    for (const std::string& bdir : bundleDirs) {
        std::string bundleName = Lower(bdir) + ".zorb3d";
        std::string bundlePath = app + "/" + bundleName;
        ctx.AddBundle(bundlePath);
        // Creates an empty list, so that a bundle without a bundle.json still appears in the
        // manifest and is known to the dependency check below.
        deps[bundleName];
        for (const std::string& rel : ctx.Files("bundles/" + bdir)) {
            std::string file = ctx.Source("bundles/" + bdir, rel).string();
            if (rel.find('/') != std::string::npos) {
                ctx.Error(file, "bundle folders are flat: one asset per file");
                continue;
            }
            std::string payload;
            if (!ctx.Read(file, payload)) continue;
            if (rel == "bundle.json") {
                // With exceptions turned off, broken JSON gives a discarded value, which is not an
                // object. An object without "dependencies" is accepted and adds nothing.
                auto doc = nlohmann::json::parse(payload, nullptr, false);
                auto it = doc.is_object() ? doc.find("dependencies") : doc.end();
                if (doc.is_discarded() || !doc.is_object() || (it != doc.end() && !it->is_array())) {
                    ctx.Error(file, "must be {\"dependencies\": [\"name.zorb3d\", ...]}");
                    continue;
                }
                if (it != doc.end())
                    for (auto& d : *it) {
                        if (!d.is_string() || d.get<std::string>().empty()) {
                            ctx.Error(file, "dependencies are bundle names such as \"comm.zorb3d\"");
                            continue;
                        }
                        // Lowered because the keys of deps are made from lowered folder names;
                        // "Comm.zorb3d" would otherwise not be found.
                        deps[bundleName].push_back(Lower(d.get<std::string>()));
                    }
                continue;
            }
            std::string lowerName = Lower(rel);
            const TypeRule* rule = nullptr;
            // The first match wins, which is why the order of kTypes matters.
            for (const TypeRule& r : kTypes)
                if (EndsWith(lowerName, r.extension)) {
                    rule = &r;
                    break;
                }
            if (!rule) {
                ctx.Error(file, "unknown asset type (see docs/content.md for the file endings)");
                continue;
            }
            // Cut from the original name, so its case is kept: "Hero.sprite.json" loses the 12
            // characters of ".sprite.json" and becomes "Hero", and "Icon.PNG" becomes "Icon".
            std::string assetName = rel.substr(0, rel.size() - std::string(rule->extension).size());
            // Covers the sprite, material and template files as well, since their endings also end
            // in ".json". The text is only checked; the payload goes into the bundle as it was
            // read.
            if (EndsWith(lowerName, ".json")) {
                if (nlohmann::json::parse(payload, nullptr, false).is_discarded()) {
                    ctx.Error(file, "not valid JSON");
                    continue;
                }
            }
            ctx.AddAsset(bundlePath, assetName, rule->type, std::move(payload), file);
        }
    }
    if (deps.empty()) return;
    std::string bundlesDir = ctx.Folder() + "/bundles";
    // Runs after all folders are known, so a bundle may depend on one that sorts after it.
    // "comm.zorb3d" is accepted even when this app has no such bundle.
    for (auto& [name, list] : deps)
        for (auto& d : list)
            if (!deps.count(d) && d != "comm.zorb3d")
                ctx.Error(bundlesDir, name + " depends on " + d + ", which this app does not have");
    // The manifest gets a bundle named after the app and without an extension, for example
    // "game1/game1".
    ctx.AddAsset(app + "/" + app, "AssetBundleManifest", AssetType::Manifest, engine::BundleManifest::Encode(deps),
                 bundlesDir);
}

void PackRaw(PackContext& ctx) {
    // For game1, raw/notes/a.txt becomes "game1raw/notes/a.txt"; IsRaw relies on this prefix to
    // pick the files for the raw archive.
    for (const std::string& rel : ctx.Files("raw")) ctx.AddFile(ctx.App() + "raw/" + rel, ctx.Source("raw", rel));
}

namespace {

// ---- what goes out

std::string FileList(const Packed& p, const std::vector<std::string>& paths) {
    std::string out;
    // One line for each path, as "path|checksum". at() throws for a path without a checksum, so
    // the paths should come from FilesOf.
    for (const auto& path : paths) out += path + "|" + p.md5.at(path) + "\n";
    return out;
}

// The entries of `paths` that `keep` selects.
template <class Keep>
std::vector<ZipArchive::EntryView> Select(const Packed& p, const std::vector<std::string>& paths, Keep keep) {
    std::vector<ZipArchive::EntryView> out;
    for (const auto& path : paths)
        if (keep(path)) {
            // The views point at the key and bytes inside `p`, which therefore has to stay
            // unchanged until the output is committed. The lookup is not tested, so each path must
            // be one of p.files.
            auto it = p.files.find(path);  // the map's key outlives `paths`
            out.push_back({it->first, it->second});
        }
    return out;
}

bool IsLua(const std::string& path) { return StartsWith(path, "lua/"); }
// The app name is part of the prefix, so game1 matches "game1raw/" and not the raw files of
// another app. What is neither Lua nor raw counts as a bundle.
bool IsRaw(const std::string& app, const std::string& path) { return StartsWith(path, app + "raw/"); }

// The package: the loose files, the hub's archives and list, and the archives and
// lists of the sub-apps the configuration names.
bool WritePackage(PackOutput& out, const Packed& p, const std::string& config, const Config& settings,
                  bool scramble, std::vector<std::string>& errors) {
    const std::string root = "package/";
    // The loose files of all apps go in, also of those the configuration does not name; the names
    // decide only about lists and archives.
    for (auto& [rel, bytes] : p.files) out.File(root + rel, bytes);
    // Kept as a view, so the caller's string must outlive the output.
    out.File(root + "config.json", config);

    // A set, so a sub-app named for both platforms is packed once.
    std::set<std::string> named;
    for (const std::string* list : {&settings.androidLocalPro, &settings.iosLocalPro})
        for (const std::string& n : update_files::SplitComma(*list))
            if (!n.empty()) named.insert(n);
    std::set<std::string> apps = p.Apps();
    // The hub is refused here because it is no sub-app; it is added to the set just below in any
    // case.
    for (const std::string& name : named)
        if (!apps.count(name) || name == kHub) {
            errors.push_back("config.json: names the packaged sub-app '" + name + "', which the content does not have");
            return false;
        }
    named.insert(kHub);
    for (const std::string& name : named) {
        std::vector<std::string> files = p.FilesOf(name);
        // The hub's scripts are "lua.zip", a sub-app's "{name}lua.zip".
        std::string lua = name == kHub ? "lua.zip" : name + "lua.zip";
        // The prefix keeps these archives apart from the server's. They hold other files, as
        // {name}.zip has only the bundles here, and a scrambled package must not scramble what the
        // server offers.
        std::string key = "package/" + name;
        const std::string ending = scramble ? ContentScramble::Suffix() : "";
        out.Text(root + name + ".txt", FileList(p, files));
        out.Zip(root + lua + ending, key + "lua", [&] { return Select(p, files, IsLua); }, false);
        out.Zip(root + name + ".zip" + ending, key + "bundles",
                [&] { return Select(p, files, [&](auto& f) { return !IsLua(f) && !IsRaw(name, f); }); }, false);
        out.Zip(root + name + "raw.zip" + ending, key + "raw",
                [&] { return Select(p, files, [&](auto& f) { return IsRaw(name, f); }); }, false);
        // The keys must be spelled exactly as in the Zip calls above: Scramble would create a new
        // entry for an unknown key instead of failing.
        if (scramble)
            for (const char* part : {"lua", "bundles", "raw"}) out.Scramble(key + part);
    }
    return true;
}

// One version folder of the server for `apps`: each app's list, archives with
// their descriptions, and its files.
void WriteVersionFolder(PackOutput& out, const Packed& p, const std::string& root, const std::vector<std::string>& apps) {
    for (const std::string& app : apps) {
        std::vector<std::string> files = p.FilesOf(app);
        for (const std::string& f : files) out.File(root + f, p.files.at(f));
        // The key leaves out the version folder, so all folders share one encoding of the same
        // archive. With versions 3 and 0 the two platforms and two channels make 8 folders, yet
        // each app's archives are encoded once.
        std::string key = "server/" + app;
        out.Text(root + app + ".txt", FileList(p, files));
        // Holds all of the app's files, scripts and raw files included; the two archives below
        // repeat those parts on their own.
        out.Zip(root + app + ".zip", key, [&] { return Select(p, files, [](auto&) { return true; }); }, true);
        out.Zip(root + app + "lua.zip", key + "lua", [&] { return Select(p, files, IsLua); }, true);
        out.Zip(root + app + "raw.zip", key + "raw", [&] { return Select(p, files, [&](auto& f) { return IsRaw(app, f); }); },
                true);
    }
}

// The server: for each platform and channel, the version folder of wrapVersion
// (and folder 0, which a pre-launch test build reads) with every app, plus the
// hub's store-prefixed folders on Android.
void WriteServer(PackOutput& out, const Packed& p, const Config& settings, const std::vector<std::string>& stores) {
    // A set, so a wrapVersion of 0 in a pre-launch build still gives one folder and not the same
    // one twice.
    std::set<int> versions = {settings.wrapVersion};
    if (settings.prelaunch) versions.insert(0);
    std::set<std::string> appSet = p.Apps();
    std::vector<std::string> apps(appSet.begin(), appSet.end());
    for (const char* platform : {"android", "ios"})
        for (const char* channel : {"production", "test"})
            for (int v : versions) {
                std::string base = "server/" + std::string(platform) + "/" + channel + "/";
                WriteVersionFolder(out, p, base + std::to_string(v) + "/", apps);
                // Store folders exist for Android and carry the hub alone. A store "shop" at
                // version 3 gives "server/android/test/shop-3/".
                if (std::string(platform) != "android" || !appSet.count(kHub)) continue;
                for (const std::string& store : stores)
                    WriteVersionFolder(out, p, base + store + "-" + std::to_string(v) + "/", {kHub});
            }
}

// The overlay's server.json: {"stores": ["name", ...]}, the Android stores whose
// builds read the hub from a store-prefixed folder.
bool ReadStores(const fs::path& file, std::vector<std::string>& stores, std::vector<std::string>& errors) {
    std::error_code ec;
    // Without the file there are no stores, which is a valid setup.
    if (!fs::is_regular_file(file, ec)) return true;
    std::string text;
    engine::ReadFile(file.string(), text);
    auto doc = nlohmann::json::parse(text, nullptr, false);
    auto it = doc.is_object() ? doc.find("stores") : doc.end();
    bool ok = !doc.is_discarded() && doc.is_object() && (it == doc.end() || it->is_array());
    if (ok && it != doc.end())
        for (auto& s : *it) {
            // An entry that is not a string becomes an empty name and is refused by the same test.
            // Names turn into part of a folder name, so a slash would open another level.
            std::string name = s.is_string() ? s.get<std::string>() : "";
            if (name.empty() || name == "gp" || name.find_first_of("/\\") != std::string::npos)
                ok = false;
            else
                stores.push_back(name);
        }
    if (!ok) errors.push_back(file.string() + ": must be {\"stores\": [\"store name\", ...]} (not \"gp\", no slashes)");
    return ok;
}

}  // namespace

// The order matters: key and configuration come first, then the content checks, then the jobs, and
// nothing is given to the output until all of them passed. On failure the result carries the
// errors and its counts may still be zero.
PackResult Packer::Pack(const std::string& srcDir, const std::string& outDir, std::ostream* progress,
                        const PackOptions& options) {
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
    // A bad configuration does not end the run here, so key and content problems are reported
    // together with it.
    if (!Config::Parse(config, settings, &why)) result.errors.push_back(configFile.string() + ": " + why);
    std::optional<content_signature::SecretKey> key;
    // Loaded before the costly packing, so a bad key fails early. The key is set in the text after
    // the parse, so `settings` reflects the file as it was written while the package gets the
    // changed text.
    if (options.sign.On() && (key = LoadSigningKey(options.sign, srcDir, outDir, result.errors)))
        SetContentKey(config, key->Public(), configFile.string(), result.errors);

    CheckContent(src, result.errors);
    // Needed before the jobs, which return nothing when the list already has an entry.
    if (!result.errors.empty()) return result;

    Sources packageSources;
    AddRoot(packageSources, src);
    Packed package = Job(packageSources, result.errors).Run();
    // The server's content: the source with the overlay laid over it.
    fs::path overlay = src / kOverlay;
    Sources serverSources = packageSources;
    AddRoot(serverSources, overlay);
    // Compares the source paths too, so an overlay file counts as a change even when its bytes
    // equal the file it replaces.
    bool hasOverlay = serverSources != packageSources;
    // Without an overlay the empty Packed is not used: the server is then written from `package`.
    // Otherwise the first job lends its raw files, so only the overlay's own are read.
    Packed server = hasOverlay ? Job(serverSources, result.errors, &package).Run() : Packed{};
    std::vector<std::string> stores;
    ReadStores(overlay / "server.json", stores, result.errors);
    PackedResources resources;
    PackResources(src, resources, result.errors);
    PackScenes(src, package.files, result.errors);
    // The one gate for both jobs, the stores, the resources and the scenes, whose errors are all
    // in the list by now.
    if (!result.errors.empty()) return result;
    result.bundles = package.bundles;
    result.scripts = package.scripts;
    result.assets = package.assets;
    result.rawFiles = package.rawFiles;

    // Declared after the configuration, both Packed and the resources, whose bytes it holds views
    // of; locals are destroyed in reverse order, so it goes first.
    PackOutput output(out, progress);
    if (key)
        output.beforeSync = [&](const fs::path& staging, std::vector<std::string>& errors) {
            return SignServer((staging / "server").string(), *key, options.sign, errors);
        };
    if (!WritePackage(output, package, config, settings, options.scramble, result.errors)) return result;
    for (auto& [rel, bytes] : resources.files) output.File(std::string("package/") + kResourcesFolder + "/" + rel, bytes);
    WriteServer(output, hasOverlay ? server : package, settings, stores);
    // The answer can be ignored because the reasons for a failure land in result.errors, which is
    // what RunPack tests.
    output.Commit(result.errors);
    return result;
}

// Returns 2 for a wrong command line or a missing source folder, 1 when the pack itself failed and
// 0 on success.
int RunPack(const std::vector<std::string>& given, std::ostream& out, std::ostream& err) {
    PackOptions options;
    std::vector<std::string> rest, args;
    std::string why;
    // Runs first, so that the values of --sign and --expires are gone before SRC and OUT are
    // counted.
    if (!TakeSignOptions(given, rest, options.sign, why)) {
        err << "lumo pack: " << why << " (see lumo --help)\n";
        return 2;
    }
    for (const std::string& a : rest) {
        if (a == "--scramble") options.scramble = true;
        else args.push_back(a);
    }
    // An unknown option is still in `args` here and fails the test, either by its leading dash or
    // by making more than two.
    if (args.size() != 2 || args[0].empty() || args[0][0] == '-' || args[1].empty() || args[1][0] == '-') {
        err << "lumo pack: usage: lumo pack [--scramble] SRC OUT [--sign SECRET_KEY [--expires DAYS]] (see lumo --help)\n";
        return 2;
    }
    std::error_code ec;
    if (!fs::is_directory(args[0], ec)) {
        err << "lumo pack: source folder not found: " << args[0] << "\n";
        return 2;
    }
    bool terminal = ::isatty(STDOUT_FILENO) == 1;
    // The progress line is rewritten in place, which would only clutter a file or a pipe, so it is
    // left out unless standard output is a terminal.
    PackResult r = Packer::Pack(args[0], args[1], terminal ? &out : nullptr, options);
    if (!r.errors.empty()) {
        for (auto& e : r.errors) err << "lumo pack: " << e << "\n";
        err << "lumo pack: " << r.errors.size() << " error(s); nothing written\n";
        return 1;
    }
    out << "lumo pack: " << r.bundles << " bundles (" << r.scripts << " scripts, " << r.assets << " assets), "
        << r.rawFiles << " raw files -> " << (fs::path(args[1]) / "package").string() << " and "
        << (fs::path(args[1]) / "server").string() << "\n";
    if (options.sign.On())
        out << "lumo pack: signed; the statements hold for " << options.sign.expiresDays << " days\n";
    return 0;
}

}  // namespace lumo::app
