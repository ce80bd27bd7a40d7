// PayloadReader: reads a native callback's JSON payload into a record by key:
// absent keys keep the field's initial value, other keys are ignored, numbers
// fill int fields, strings (or null) fill string fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lumo {

class PayloadReader {
public:
    // Throws std::invalid_argument when `text` is not a JSON object.
    explicit PayloadReader(std::string_view text);

    void Read(const char* key, int32_t& field) const;
    void Read(const char* key, std::optional<std::string>& field) const;
    // A null leaves a non-nullable string as it was.
    void Read(const char* key, std::string& field) const;

private:
    nlohmann::json m_json;
};

}  // namespace lumo
