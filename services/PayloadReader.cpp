/*
 * Parses the text once, in the constructor, and serves each Read from that stored object; a value
 * of the wrong type is skipped silently.
 */
#include "services/PayloadReader.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace lumo {

PayloadReader::PayloadReader(std::string_view text) {
    // The false turns parse exceptions off, so bad text gives a discarded value and meets the same
    // throw as a non-object.
    m_json = nlohmann::json::parse(text, nullptr, false);
    if (m_json.is_discarded() || !m_json.is_object())
        throw std::invalid_argument("payload is not a JSON object: " + std::string(text.substr(0, 200)));
}

void PayloadReader::Read(const char* key, int32_t& field) const {
    auto it = m_json.find(key);
    if (it == m_json.end() || !it->is_number()) return;
    double d = it->get<double>();
    // Tested before the cast, because converting an out-of-range double is undefined: 3000000000
    // is ignored, while -3.7 becomes -3.
    if (!std::isfinite(d) || d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max()) return;
    field = static_cast<int32_t>(d);
}

void PayloadReader::Read(const char* key, std::optional<std::string>& field) const {
    auto it = m_json.find(key);
    if (it == m_json.end()) return;
    if (it->is_null())
        field.reset();
    else if (it->is_string())
        field = it->get<std::string>();
}

void PayloadReader::Read(const char* key, std::string& field) const {
    auto it = m_json.find(key);
    if (it != m_json.end() && it->is_string()) field = it->get<std::string>();
}

}  // namespace lumo
