// Number texts as the store keeps them and Util reads them, in the process
// locale's number format: the general form with a given number of significant
// digits ("1E+07", "0.1", "NaN", "Infinity"), and strict parsers that take
// surrounding white space, a sign and nothing else (no hex, no trailing words).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

std::string RealText(double value, int significantDigits);
// A whole number in [min, max]; null for any other text.
std::optional<int64_t> ParseWhole(std::string_view text, int64_t min, int64_t max);
// A number in the type's range ("NaN" and "Infinity" included); null for any other text.
std::optional<double> ParseDouble(std::string_view text);
std::optional<float> ParseFloat(std::string_view text);

}  // namespace lumo
