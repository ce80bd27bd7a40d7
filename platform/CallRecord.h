// CallRecord: one native call the stand-in answered or refused: the frame, the
// class and method, the signature, the typed arguments and the result or error.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/native/NativeValue.h"

namespace lumo::platform {

struct CallRecord {
    long long frame = 0;
    std::string kind;  // "call", "new" or "field"
    std::string className;
    std::string method;  // the field name for "field", "<init>" for "new"
    std::string signature;
    std::vector<engine::NativeValue> args;
    engine::NativeValue result;
    std::optional<std::string> error;
    nlohmann::ordered_json json;  // the line of the call log, taken when the call was made
};

// {"type": "int", "value": 2722}; a null String or object has the value null; a
// map shows its entries; another object shows its class name.
nlohmann::ordered_json NativeValueJson(const engine::NativeValue& value);
// The record as one JSON object (the call log's line).
nlohmann::ordered_json CallRecordJson(const CallRecord& record);

}  // namespace lumo::platform
