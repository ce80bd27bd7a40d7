/*
 * Parses the payload once to check that its outermost value is a JSON object, then drops the
 * parsed tree and stores the text itself.
 */
#include "engine/bundles/ObjectTemplate.h"

#include <nlohmann/json.hpp>

namespace lumo::engine {

std::unique_ptr<ObjectTemplate> ObjectTemplate::Decode(std::string name, std::string_view payload,
                                                       std::string& reason) {
    // With exceptions off, malformed text parses to a discarded value, which is not an object
    // either.
    if (!nlohmann::json::parse(payload, nullptr, false).is_object()) {
        reason = "object template is not a JSON object";
        return nullptr;
    }
    return std::make_unique<ObjectTemplate>(std::move(name), std::string(payload));
}

}  // namespace lumo::engine
