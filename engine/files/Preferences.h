// Preferences: the engine's small key-value store of ints, floats and strings.
// Changes are written at the end of the frame (or on Save) by an atomic replace
// of one JSON file in the writable directory.
#pragma once

#include <map>
#include <string>
#include <variant>

namespace lumo::engine {

class Preferences {
public:
    static constexpr const char* kFileName = "preferences.json";

    // Loads `path`; a missing file is an empty store. Values set before (with no
    // file yet) are kept over the file's and saved with the next save. An unreadable or corrupt
    // file is moved aside to `path`.bad (kept for the player) and the store starts empty.
    void Open(const std::string& path);
    const std::string& Path() const { return m_path; }

    int GetInt(const std::string& key, int fallback = 0) const;
    float GetFloat(const std::string& key, float fallback = 0.0f) const;
    std::string GetString(const std::string& key, const std::string& fallback = {}) const;
    void SetInt(const std::string& key, int value);
    void SetFloat(const std::string& key, float value);
    void SetString(const std::string& key, const std::string& value);
    bool HasKey(const std::string& key) const;
    void DeleteKey(const std::string& key);
    void DeleteAll();

    bool Dirty() const { return m_dirty; }
    // Writes when changed; false (and logged) when the write fails, the change stays pending.
    bool Save();
    // For a save written elsewhere (a worker): the file's new text and path, taken
    // now, and the store counts as saved. False when there is nothing to save.
    bool TakeSave(std::string& path, std::string& text);

private:
    std::string Text() const;  // the file's content
    using Value = std::variant<int, float, std::string>;
    std::map<std::string, Value> m_values;
    std::string m_path;
    bool m_dirty = false;
};

}  // namespace lumo::engine
