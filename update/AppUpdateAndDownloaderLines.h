// The foreground downloader's log prefixes, shared by its source files.
#pragma once

namespace lumo::update_lines {

inline constexpr const char* kTag = "AppUpdateAndDownload>> ";
inline constexpr const char* kOnProgress = "AppUpdateAndDownload>> OnProgress: ";
inline constexpr const char* kOnComplete = "AppUpdateAndDownload>> OnComplete: ";
inline constexpr const char* kOnFail = "AppUpdateAndDownload>> OnFail: ";
inline constexpr const char* kOnNoUpdate = "AppUpdateAndDownload>> OnNoUpdate: ";
inline constexpr const char* kCallback = "AppUpdateAndDownload>> callback: ";

}  // namespace lumo::update_lines
