// Packer: turns a source content folder into a package directory.
//
//   SRC/config.json                       -> OUT/package/config.json
//   SRC/<app>/lua/Dir/Sub/Name.lua        -> OUT/package/lua/lua_dir_sub.zorb3d, asset "Name.lua.bytes"
//   SRC/<app>/bundles/<name>/<files>      -> OUT/package/<app>/<name>.zorb3d, one asset per file
//   SRC/<app>/bundles/<name>/bundle.json  -> {"dependencies": ["other.zorb3d"]}: the bundle's direct dependencies
//   SRC/<app>/raw/<files>                 -> OUT/package/<app>raw/<files>
// plus the base Lua bundles and one manifest per app (OUT/package/<app>/<app>).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace lumo::app {

struct PackResult {
    int bundles = 0;
    int scripts = 0;
    int assets = 0;
    int rawFiles = 0;
    std::vector<std::string> errors;  // each names its file
};

class Packer {
public:
    // Packs `src` into `out`/package. Nothing is written unless everything packed:
    // the new package replaces the old one at the end. `progress` gets a line per
    // file written when not null.
    static PackResult Pack(const std::string& src, const std::string& out, std::ostream* progress);
};

// `lumo pack SRC OUT`.
int RunPack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace lumo::app
