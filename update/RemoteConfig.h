// RemoteConfig: the content server lists in force, one for production and one for
// test builds, either built in (host names are build settings) or handed over by
// the native side as JSON text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "update/ConfigUrls.h"

namespace lumo {

struct RemoteConfig {
    std::vector<ConfigUrls> urls;       // production
    std::vector<ConfigUrls> test_urls;  // when AppConst.DebugMode is true

    // The lists built into the shell: one China CDN when `inChina`, otherwise the
    // object-storage endpoint and then the CDN. Both lists are the same array.
    static RemoteConfig BuiltIn(bool inChina);
    // Parses the native answer {"urls": [...], "test_urls": [...]}, each entry
    // {"url", "slash", "suffix"}. A list the answer leaves out is taken from
    // `current`; null entries become empty ones, which the probe skips. Throws
    // std::runtime_error with the reason when the text is not such an object.
    static RemoteConfig Parse(std::string_view json, const RemoteConfig& current);
    // `text` (an answer, maybe malformed) with the value of every "suffix" key shown
    // as "***", so that a log line never carries an access parameter.
    static std::string RedactSuffixes(const std::string& text);

    bool operator==(const RemoteConfig&) const = default;
};

}  // namespace lumo
