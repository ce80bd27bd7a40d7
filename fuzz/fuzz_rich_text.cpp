// Rich text from scripts and bundles: any bytes parse; the runs hold no more code
// points than the text decodes to, neighbours differ in colour or link, a text
// without '<' comes back whole, and plain mode is one run of the whole text. The
// layout of the runs in a small box keeps its glyphs and links consistent.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/ui/RichText.h"
#include "engine/ui/Text.h"
#include "fuzz/FuzzSupport.h"

using namespace lumo::engine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lumo::fuzz::QuietLog();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const Color base{1, 1, 1, 1};
    const std::u32string decoded = DecodeUtf8(text);
    const auto runs = ParseRichText(text, base);
    std::u32string joined;
    for (size_t i = 0; i < runs.size(); ++i) {
        joined += runs[i].text;
        if (i && runs[i].color == runs[i - 1].color && runs[i].href == runs[i - 1].href)
            lumo::fuzz::Violation("neighbouring runs look alike");
    }
    if (joined.size() > decoded.size()) lumo::fuzz::Violation("runs longer than the text");
    if (text.find('<') == std::string_view::npos && joined != decoded) lumo::fuzz::Violation("a text without tags changed");
    const auto plain = ParseRichText(text, base, false);
    std::u32string plainText;
    for (const auto& r : plain) plainText += r.text;
    if (plainText != decoded || plain.size() > 1) lumo::fuzz::Violation("plain text is not one run of the whole text");

    const TextLayout layout = LayoutText(std::string(text), base, true, 24.0f, TextAnchor::MiddleCenter, 1.0f, true, true,
                                         Rect{-100.0f, -40.0f, 200.0f, 80.0f});
    if (layout.glyphs.size() > decoded.size()) lumo::fuzz::Violation("more glyphs than code points");
    for (const auto& g : layout.glyphs)
        if (g.link < -1 || g.link >= static_cast<int>(layout.links.size())) lumo::fuzz::Violation("a glyph names no link");
    return 0;
}
