/*
 * Carries an app's scenes from the source tree into the package, and from the package into the
 * world. Both halves read scenes.json through ReadList, so packing and running accept the same
 * names in the same order. PackScenes collects the list and the scene files that pass CheckScene,
 * and gathers problems as errors. RegisterPackageScenes gives the world one callback per name; a
 * scene file is opened only when its callback runs.
 */
#include "app/Scenes.h"

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/files/FileUtil.h"
#include "engine/lua/AssetClasses.h"
#include "engine/templates/TemplateLoader.h"

namespace lumo::app {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The names of the list, or empty with `error`.
std::vector<std::string> ReadList(const std::string& text, std::string& error) {
    // With exceptions off, malformed text parses to a discarded value. is_object is false for it,
    // so bad JSON ends in the same error as a wrong shape.
    json doc = json::parse(text, nullptr, false);
    std::vector<std::string> names;
    if (!doc.is_object() || !doc.contains("scenes") || !doc["scenes"].is_array()) {
        error = "expected {\"scenes\": [\"Name\", ...]}";
        return {};
    }
    for (const json& n : doc["scenes"]) {
        std::string name = n.is_string() ? n.get<std::string>() : "";
        // The name is joined into a path, so one like ../x would reach outside the scenes folder.
        // An entry that is not a string became empty above and fails here too.
        bool plain = !name.empty() && name.find_first_of("/\\") == std::string::npos && name != "." && name != "..";
        if (!plain) {
            error = "a scene name must be a plain file name, not " + n.dump();
            return {};
        }
        for (const std::string& seen : names)
            if (seen == name) {
                error = "scene " + name + " is listed twice";
                return {};
            }
        names.push_back(name);
    }
    if (names.empty()) error = "the list names no scene";
    return names;
}

// Checks the outer shape only: an empty objects array passes, and bad contents inside a node show
// up when Instantiate runs.
bool CheckScene(const std::string& text, std::string& error) {
    json doc = json::parse(text, nullptr, false);
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) {
        error = "expected {\"objects\": [object, ...]}";
        return false;
    }
    for (const json& o : doc["objects"])
        if (!o.is_object()) {
            error = "every object must be a JSON object";
            return false;
        }
    return true;
}

}  // namespace

void PackScenes(const fs::path& src, std::map<std::string, std::string>& files, std::vector<std::string>& errors) {
    fs::path dir = src / "scenes";
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return;
    std::string text, why;
    fs::path listFile = dir / "scenes.json";
    if (!engine::ReadFile(listFile.string(), text, &why)) {
        errors.push_back(listFile.string() + ": " + why);
        return;
    }
    std::vector<std::string> names = ReadList(text, why);
    if (names.empty()) {
        errors.push_back(listFile.string() + ": " + why);
        return;
    }
    files["scenes/scenes.json"] = text;
    for (const std::string& name : names) {
        fs::path file = dir / (name + ".scene.json");
        std::string scene;
        // A bad scene adds its error and the loop goes on, so one pack can report several scenes.
        // The || stops at the first failure, which leaves that failure's reason in `why`.
        if (!engine::ReadFile(file.string(), scene, &why) || !CheckScene(scene, why)) {
            errors.push_back(file.string() + ": " + why);
            continue;
        }
        files["scenes/" + name + ".scene.json"] = scene;
    }
    for (auto& e : fs::directory_iterator(dir, ec)) {
        std::string f = e.path().filename().string();
        if (f == "scenes.json") continue;
        const std::string suffix = ".scene.json";
        bool listed = false;
        // LaunchPage.scene.json has 21 characters and the suffix 11, so the compare starts at 10.
        // The size test keeps that subtraction from wrapping for shorter names.
        if (f.size() > suffix.size() && f.compare(f.size() - suffix.size(), suffix.size(), suffix) == 0)
            for (const std::string& n : names) listed = listed || n + suffix == f;
        if (!listed) errors.push_back(e.path().string() + ": not a scene named in scenes.json");
    }
}

int RegisterPackageScenes(engine::World& world, const std::string& packageDir, std::string& error) {
    fs::path dir = fs::path(packageDir) / "scenes";
    std::error_code ec;
    if (!fs::is_regular_file(dir / "scenes.json", ec)) return 0;
    std::string text;
    if (!engine::ReadFile((dir / "scenes.json").string(), text, &error)) return 0;
    std::vector<std::string> names = ReadList(text, error);
    if (names.empty()) return 0;
    for (const std::string& name : names) {
        std::string path = (dir / (name + ".scene.json")).string();
        // Path and name are captured by value because the callback outlives this loop. Each run
        // reads the file again, so it builds what the file holds then.
        world.RegisterScene(name, [path, name](engine::World& w, engine::Scene&) {
            std::string scene, why;
            if (!engine::ReadFile(path, scene, &why)) {
                engine::Log::Error("scene " + name + ": " + why);
                return;
            }
            json doc = json::parse(scene, nullptr, false);
            // The non-const [] adds a null for a missing key, so a document without objects fails
            // is_array and ends here.
            if (!doc.is_object() || !doc["objects"].is_array()) {
                engine::Log::Error("scene " + name + ": not a scene file");
                return;
            }
            for (const json& node : doc["objects"]) {
                if (!engine::TemplateLoader::Instantiate(w, node, nullptr, engine::BundleAssets(nullptr), &why))
                    engine::Log::Error("scene " + name + ": " + why);
            }
        });
    }
    return static_cast<int>(names.size());
}

}  // namespace lumo::app
