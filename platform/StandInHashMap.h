// StandInHashMap: the stand-in's java.util.HashMap, keeping what "put" stored
// (in insertion order, a repeated key replacing its value) so the call record
// shows the map's entries.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/StandInObject.h"

namespace lumo::platform {

class StandInHashMap : public StandInObject {
public:
    StandInHashMap() : StandInObject("java.util.HashMap") {}

    // The previous value of `key`, or null.
    std::optional<std::string> Put(const std::string& key, std::optional<std::string> value) {
        for (auto& [k, v] : m_entries)
            if (k == key) return std::exchange(v, std::move(value));
        m_entries.emplace_back(key, std::move(value));
        return std::nullopt;
    }
    const std::vector<std::pair<std::string, std::optional<std::string>>>& Entries() const { return m_entries; }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_entries;
};

}  // namespace lumo::platform
