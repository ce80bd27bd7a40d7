// Rich text: the colour and link tags a Text understands, parsed from UTF-8.
//   <color=#RRGGBB> ... </color>   (also #RRGGBBAA)
//   <a href=N> ... </a>            (N: the href handed to the link callback; quotes allowed)
// Tags nest. Anything else that looks like a tag, a closing tag with nothing open,
// or a malformed tag is kept as text. Bytes that are not UTF-8 become U+FFFD.
// The parser reads at most what it is given and never fails.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Color.h"

namespace lumo::engine {

struct RichRun {
    std::u32string text;
    Color color;
    std::string href;  // "" outside links
    bool operator==(const RichRun&) const = default;
};

// Runs in order; neighbouring runs differ in colour or link. With `rich` false the
// whole text is one run in `base`.
std::vector<RichRun> ParseRichText(std::string_view utf8, Color base, bool rich = true);

// UTF-8 to code points, bad bytes as U+FFFD.
std::u32string DecodeUtf8(std::string_view utf8);

}  // namespace lumo::engine
