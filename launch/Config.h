// Config: the build settings read from the package's config.json. Field names
// are the file's keys.
#pragma once

#include <string>
#include <string_view>

namespace lumo {

struct Config {
    int wrapVersion = 0;         // hub content version folder on the server
    int resVersion = 0;          // content version packaged with this build
    int timeOut = 0;             // launch time-out in seconds
    bool prelaunch = false;      // pre-launch build
    bool testLocalUrl = false;   // probe only the built-in server list
    std::string iosLocalPro;     // comma-separated sub-apps packaged for iOS
    std::string androidLocalPro; // comma-separated sub-apps packaged for Android
    std::string contentPublicKey; // when set, server lists must carry this key's signatures

    // Fills `out` from JSON text: keys matched exactly, unknown keys ignored,
    // missing keys keep their defaults. False, with a reason, when the text is not
    // a JSON object or a known key has a value of the wrong type; `out` is then untouched.
    static bool Parse(std::string_view text, Config& out, std::string* error = nullptr);
};

}  // namespace lumo
