/*
 * Places the glyphs of a string in a rectangle and finds the link under a tap. LayoutText flattens
 * the parsed runs into items with advances, cuts them into lines as index ranges, then places each
 * kept line by the alignment and gathers link boxes on the way. Text::Layout caches that result
 * under a key made of its inputs. LinkAt goes through Layout first, so a click is tested against
 * the current text and rectangle.
 */
#include "engine/ui/Text.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <glm/gtc/matrix_inverse.hpp>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Font.h"
#include "engine/ui/RichText.h"

namespace lumo::engine {

bool IsCjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

namespace {

// One code point before placement. link indexes TextLayout::links, or is -1 outside links.
struct Item {
    char32_t cp;
    Color color;
    int link;
    float advance;
};

bool IsSpace(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000; }

}  // namespace

TextLayout LayoutText(const std::string& text, Color color, bool rich, float fontSize, TextAnchor alignment,
                      float lineSpacing, bool wrap, bool truncate, Rect rect) {
    TextLayout out;
    FontLibrary& lib = FontLibrary::Default();
    // NaN and infinity are replaced before the clamp, since NaN would pass through std::clamp
    // unchanged.
    float size = std::isfinite(fontSize) ? std::clamp(fontSize, 1.0f, 1024.0f) : 14.0f;
    out.fontSize = size;
    if (!std::isfinite(lineSpacing)) lineSpacing = 1.0f;

    std::vector<Item> items;
    for (const RichRun& run : ParseRichText(text, color, rich)) {
        int link = -1;
        if (!run.href.empty()) {
            // Added per run and not per tag: a link that changes colour midway gets two entries
            // with the same href.
            out.links.push_back(LinkBox{run.href, {}});
            link = static_cast<int>(out.links.size()) - 1;
        }
        for (char32_t cp : run.text) {
            float adv = cp == U'\n' || cp == U'\r' ? 0.0f : lib.GlyphFor(cp, size, false).advance;
            items.push_back(Item{cp, run.color, link, adv});
        }
    }

    // Break into lines: [begin, end) of items, trailing spaces not counted.
    struct Line {
        size_t begin, end;
        float width;
    };
    std::vector<Line> lines;
    size_t begin = 0, lastBreak = 0;
    float width = 0.0f;
    // Returns the end without trailing spaces and the width up to there, so centred and
    // right-aligned lines ignore those spaces.
    auto widthOf = [&](size_t b, size_t e) {
        while (e > b && IsSpace(items[e - 1].cp)) --e;
        float w = 0.0f;
        for (size_t k = b; k < e; ++k) w += items[k].advance;
        return std::make_pair(e, w);
    };
    // end is where this line stops and next where the following one starts. They differ only for a
    // newline, which belongs to neither line.
    auto endLine = [&](size_t end, size_t next) {
        auto [e, w] = widthOf(begin, end);
        lines.push_back(Line{begin, e, w});
        begin = next;
        lastBreak = next;
        width = 0.0f;
        for (size_t k = begin; k < next; ++k) width += items[k].advance;
    };
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        if (it.cp == U'\n') {
            endLine(i, i + 1);
            continue;
        }
        if (it.cp == U'\r') continue;
        if (IsCjk(it.cp) && i > begin) lastBreak = i;
        bool space = IsSpace(it.cp);
        // Spaces never force a wrap and may hang past the edge. i > begin lets a line take at
        // least one glyph, even one wider than the rectangle, and the small tolerance absorbs
        // float rounding.
        if (wrap && !space && i > begin && width + it.advance > rect.width + 1e-3f) {
            // Without a break point the word is split here. With advances of 10 and a width of 50,
            // "aaa bbb" overflows at the second b: the break falls after the space, the first line
            // measures 30, and the first b moves down.
            size_t at = lastBreak > begin ? lastBreak : i;
            endLine(at, at);
            // Spaces that open the new line are dropped.
            while (begin < i && IsSpace(items[begin].cp)) ++begin, lastBreak = begin;
            // Items between the break and i were already measured on the old line, so their width
            // is summed again for the new one.
            width = 0.0f;
            for (size_t k = begin; k < i; ++k) width += items[k].advance;
        }
        width += it.advance;
        if (space || IsCjk(it.cp)) lastBreak = i + 1;
    }
    // Empty text still gives one empty line, but a newline at the very end adds none.
    if (begin < items.size() || lines.empty()) endLine(items.size(), items.size());

    LineMetrics lm = lib.Metrics(size);
    float lineHeight = lm.height * lineSpacing;
    // Relies on the order of TextAnchor: LowerCenter is 7, so row 2 and column 1.
    int row = static_cast<int>(alignment) / 3, col = static_cast<int>(alignment) % 3;
    size_t count = lines.size();
    // The first line needs only ascender plus descender. With 12 and 4, a line height of 20 and a
    // rectangle 40 high, the bottoms lie at 16, 36 and 56, so two lines stay.
    if (truncate) {
        // Lines whose bottom would fall below the rectangle are dropped.
        size_t fit = 0;
        while (fit < count && fit * lineHeight + lm.ascender + lm.descender <= rect.height + 1e-3f) ++fit;
        count = fit;
    }
    // count is unsigned, so count - 1 would wrap at zero.
    float block = count == 0 ? 0.0f : (count - 1) * lineHeight + lm.ascender + lm.descender;
    float top = row == 0 ? rect.yMax() : row == 1 ? rect.y + (rect.height + block) / 2.0f : rect.y + block;
    out.lines = static_cast<int>(count);
    for (size_t l = 0; l < count; ++l) {
        const Line& line = lines[l];
        float baseline = top - lm.ascender - static_cast<float>(l) * lineHeight;
        float x = col == 0 ? rect.x : col == 1 ? rect.x + (rect.width - line.width) / 2.0f : rect.xMax() - line.width;
        for (size_t k = line.begin; k < line.end; ++k) {
            const Item& it = items[k];
            if (it.cp == U'\r') continue;
            out.glyphs.push_back(PlacedGlyph{it.cp, x, baseline, it.advance, it.color, it.link});
            if (it.link >= 0) {
                auto& boxes = out.links[static_cast<size_t>(it.link)].boxes;
                Rect g{x, baseline - lm.descender, it.advance, lm.ascender + lm.descender};
                bool joined = false;
                if (!boxes.empty()) {
                    Rect& b = boxes.back();
                    // A glyph extends the last box only when it sits on the same line and touches
                    // its right edge. A wrapped link thus starts a new box on each line.
                    if (std::abs(b.y - g.y) < 1e-3f && std::abs(b.xMax() - g.x) < 1e-3f) {
                        b.width += g.width;
                        joined = true;
                    }
                }
                if (!joined) boxes.push_back(g);
            }
            x += it.advance;
        }
    }
    return out;
}

// The reference points at the cached layout, which a later call may replace. GetRect runs each
// time, even on a cache hit, because the rectangle is part of the key.
const TextLayout& Text::Layout() {
    RectTransform* rt = GetRectTransform();
    Rect r = rt ? rt->GetRect() : Rect{};
    // Any new input to LayoutText must be added here, or changing it would leave the old layout in
    // place. Floats enter with six decimals, so smaller changes go unnoticed.
    std::string key = text;
    key.append("\x1f").append(std::to_string(fontSize)).append("\x1f").append(std::to_string(static_cast<int>(alignment)));
    for (float v : {r.x, r.y, r.width, r.height, lineSpacing, color.r, color.g, color.b, color.a})
        key.append("\x1f").append(std::to_string(v));
    key.append(supportRichText ? "r" : "p").append(horizontalOverflow == HorizontalWrapMode::Wrap ? "w" : "o");
    key.append(verticalOverflow == VerticalWrapMode::Truncate ? "t" : "o");
    if (key != m_key) {
        m_layout = LayoutText(text, color, supportRichText, static_cast<float>(fontSize), alignment, lineSpacing,
                              horizontalOverflow == HorizontalWrapMode::Wrap,
                              verticalOverflow == VerticalWrapMode::Truncate, r);
        m_key = std::move(key);
    }
    return m_layout;
}

std::string Text::LinkAt(glm::vec2 screen) {
    const TextLayout& layout = Layout();
    if (layout.links.empty()) return "";
    // The boxes are in the element's own space, so the point is brought there instead of moving
    // every box to the screen.
    glm::vec4 p = glm::inverse(GetTransform()->WorldMatrix()) * glm::vec4(screen, 0.0f, 1.0f);
    for (const LinkBox& link : layout.links)
        for (const Rect& b : link.boxes)
            if (b.Contains(glm::vec2(p))) return link.href;
    return "";
}

void Text::OnPointerClick(const PointerEvent& e) {
    std::string href = LinkAt(e.position);
    if (href.empty() || !onLinkClick) return;
    auto handler = onLinkClick;  // it may replace itself
    // A std::exception from the handler is logged here and does not reach the code that sent the
    // click.
    try {
        handler(href);
    } catch (const std::exception& ex) {
        Log::Exception(std::string("link handler: ") + ex.what());
    }
}

}  // namespace lumo::engine
