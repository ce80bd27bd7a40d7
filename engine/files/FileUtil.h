// Small file helpers shared by the engine: whole-file reads and crash-safe writes.
#pragma once

#include <string>
#include <string_view>

namespace lumo::engine {

// False (with a message) when the file cannot be read.
bool ReadFile(const std::string& path, std::string& out, std::string* error = nullptr);
// Writes a temporary file beside `path`, flushes it to disk and renames it over
// `path`, so a crash leaves either the old or the new content, never half.
bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error = nullptr);
// Creates the directory and its parents; true when it exists afterwards.
bool EnsureDirectory(const std::string& path, std::string* error = nullptr);
// Reads a plain path or a file:// URL.
bool ReadLocalUrl(const std::string& url, std::string& out, std::string* error = nullptr);

}  // namespace lumo::engine
