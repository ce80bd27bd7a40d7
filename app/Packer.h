// Packer: turns a source content folder into a package directory.
//
//   SRC/config.json                       -> OUT/package/config.json
//   SRC/<app>/lua/Dir/Sub/Name.lua        -> OUT/package/lua/lua_dir_sub.zorb3d, asset "Name.lua.bytes"
//   SRC/<app>/bundles/<name>/<files>      -> OUT/package/<app>/<name>.zorb3d, one asset per file
//   SRC/<app>/bundles/<name>/bundle.json  -> {"dependencies": ["other.zorb3d"]}: the bundle's direct dependencies
//   SRC/<app>/raw/<files>                 -> OUT/package/<app>raw/<files>
// plus the base Lua bundles and one manifest per app (OUT/package/<app>/<app>);
// the hub's list and archives (mainapp.txt, lua.zip, mainapp.zip, mainappraw.zip)
// and those of the sub-apps config.json names ({name}.txt, {name}lua.zip, ...).
//
// OUT/server is the content server's folder: for each platform (android, ios) and
// channel (production, test), the version folder of wrapVersion with every app's
// list {app}.txt, its archives {app}.zip (everything), {app}lua.zip, {app}raw.zip,
// each with its description {archive}.txt ("md5|size"), and its files. The server
// holds SRC with SRC/server-overlay/ laid over it (see docs/content.md). Archives
// are deterministic: packing the same folder twice gives the same bytes. What each
// app folder's lua/, bundles/ and raw/ become is done by the steps of PackSteps.h.
// Signed (`sign`), every list and description in OUT/server gets its signature
// and each version folder its statement (PackSign.h).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "app/PackSign.h"

namespace lumo::app {

struct PackResult {
    int bundles = 0;
    int scripts = 0;
    int assets = 0;
    int rawFiles = 0;
    std::vector<std::string> errors;  // each names its file
};

struct PackOptions {
    // Store the package's archives scrambled, as an iOS build ships them: each under
    // its name followed by the scramble suffix (see update/ContentScramble.h).
    bool scramble = false;
    // Sign OUT/server (see PackSign.h).
    SignOptions sign;
};

class Packer {
public:
    // Packs `src` into `out`/package and `out`/server. Nothing changes unless
    // everything packed and was written: the new folders replace the old ones at the
    // end (see PackOutput.h). `progress`, when not null, gets a line counting what is written.
    static PackResult Pack(const std::string& src, const std::string& out, std::ostream* progress,
                           const PackOptions& options = {});
};

// `lumo pack [--scramble] SRC OUT [--sign SECRET_KEY [--expires DAYS]]`.
int RunPack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace lumo::app
