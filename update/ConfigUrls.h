// ConfigUrls: one content server: its base URL, the path separator it wants and
// the query text it wants on every request.
#pragma once

#include <string>

namespace lumo {

struct ConfigUrls {
    std::string url;     // base URL of the content root, ending in "/"
    std::string slash;   // separator in the part after the base URL; "/" (or "") for ordinary hosts
    std::string suffix;  // query text for every request, such as an access parameter; "" for none

    bool operator==(const ConfigUrls&) const = default;
};

}  // namespace lumo
