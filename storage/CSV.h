// CSV: the comma-separated text decoder scripts use for tables shipped as text.
// Rows end at a carriage return (a line feed right after it belongs to the break);
// a lone line feed is data. A field opened by a double quote runs to the next lone
// double quote, a doubled one standing for one quote character. Never fails:
// every text decodes to some rows.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

class CSV {
public:
    using Rows = std::vector<std::vector<std::string>>;

    static Rows Decode(std::string_view text);
    // Null for null text.
    static std::optional<Rows> Decode(const std::optional<std::string>& text);
};

}  // namespace lumo
