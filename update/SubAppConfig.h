// SubAppConfig: one entry of the background queue, a sub-app and its version
// folder; and the rule for which names and directory prefixes from scripts may
// become paths in the writable directory.
#pragma once

#include <string>
#include <string_view>

namespace lumo {

struct SubAppConfig {
    SubAppConfig() = default;
    SubAppConfig(std::string name, int version) : ProjectName(std::move(name)), Version(version) {}

    std::string ProjectName;
    int Version = 0;

    // Whether `name` can name a sub-app's files: not empty, not ".", and without
    // "/", "\\", ".." or NUL, so that {name}.txt, {name}/ and its archives stay
    // directly inside the writable directory. False with the reason in `why`.
    static bool IsSafeName(std::string_view name, std::string* why = nullptr);
    // Whether `prefix` can lead an unpack directory below the writable directory:
    // empty, or relative without "..", backslash, NUL or drive prefix.
    static bool IsSafePrefix(std::string_view prefix, std::string* why = nullptr);

    bool operator==(const SubAppConfig&) const = default;
};

}  // namespace lumo
