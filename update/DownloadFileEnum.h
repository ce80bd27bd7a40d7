// DownloadFileEnum: which archives of a sub-app the background queue fetches, as
// bit flags: its scripts, its bundles, its raw files.
#pragma once

namespace lumo {

enum DownloadFileEnum : int {
    LuaFile = 1,  // {app}lua.zip
    ABFile = 2,   // {app}.zip
    RawFile = 4,  // {app}raw.zip
};

}  // namespace lumo
