// NativeSignature: a method's native type signature, "(<params>)<result>" in
// descriptor form, for example "(ILjava/util/HashMap;)Z". Overloads are told
// apart by it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/native/NativeValue.h"

namespace lumo::engine {

struct NativeSignature {
    std::vector<std::string> params;  // one descriptor each
    std::string result;

    // Null when `text` is not a well-formed signature.
    static std::optional<NativeSignature> Parse(std::string_view text);
    // The signature that the values' own types give, with `result` as the result descriptor.
    static std::string Of(const std::vector<NativeValue>& args, std::string_view result);

    std::string Text() const;
};

}  // namespace lumo::engine
