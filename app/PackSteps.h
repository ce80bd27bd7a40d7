// Pack steps: what `lumo pack` does with one app folder, one step per kind of
// content (scripts under lua/, bundle folders under bundles/, raw files under raw/).
// A new kind of content gets a step of its own, in a file of its own, named in the
// list kAppSteps of Packer.cpp. A step only reads sources and adds to the context:
// the packer writes everything at the end, and nothing at all when any step
// reported an error.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/bundles/BundleFormat.h"

namespace lumo::app {

class PackContext {
public:
    virtual ~PackContext() = default;

    // The app being packed, lower case ("mainapp", "game1").
    virtual const std::string& App() const = 0;
    // Its folder in the source, relative to the content root ("Game1"), for messages.
    virtual const std::string& Folder() const = 0;
    // The files below the app folder's `sub` ("lua", "raw", "bundles/comm"), relative to it, sorted.
    virtual std::vector<std::string> Files(const std::string& sub) const = 0;
    // The source file of `rel` below `sub`.
    virtual std::filesystem::path Source(const std::string& sub, const std::string& rel) const = 0;
    // Reads a source file; false with an error recorded for it.
    virtual bool Read(const std::filesystem::path& file, std::string& out) = 0;

    // Adds an asset to the bundle at `bundlePath` ("mainapp/comm.zorb3d", "lua/lua_comm.zorb3d"),
    // which belongs to this app; `sourceFile` is named in errors.
    virtual void AddAsset(const std::string& bundlePath, const std::string& name, engine::AssetType type,
                          std::string payload, const std::string& sourceFile) = 0;
    // Adds a script (a path below lua/, such as "Comm/Main.lua") to its Lua bundle.
    virtual void AddScript(const std::string& scriptPath, std::string text, const std::string& sourceFile) = 0;
    // Declares a bundle of this app even when it gets no asset.
    virtual void AddBundle(const std::string& bundlePath) = 0;
    // Copies `source` as it is to `packagePath` ("mainappraw/notes/a.txt").
    virtual void AddFile(const std::string& packagePath, const std::filesystem::path& source) = 0;

    // Records an error; `file` names what is wrong. Nothing is written when any was recorded.
    virtual void Error(const std::string& file, const std::string& why) = 0;
};

using PackStep = void (*)(PackContext&);

void PackScripts(PackContext& ctx);  // lua/
void PackBundles(PackContext& ctx);  // bundles/
void PackRaw(PackContext& ctx);      // raw/

}  // namespace lumo::app
