// Text: a Graphic that lays out a string in its rectangle with FreeType (Font.h):
// rich-text colour and link tags (RichText.h), word wrap at spaces and before or
// after any CJK character, explicit line breaks, alignment in nine places, and
// lines that do not fit dropped unless vertical overflow is allowed. A tap on a
// link calls `onLinkClick` with its href; a tap elsewhere on the text does nothing.
// Layout is in the element's own space (canvas units); the UI pass scales it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiInput.h"

namespace lumo::engine {

enum class TextAnchor {
    UpperLeft = 0, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight
};

struct PlacedGlyph {
    char32_t cp = 0;
    float x = 0.0f;         // pen position, own space
    float baseline = 0.0f;  // own space, y up
    float advance = 0.0f;
    Color color;
    int link = -1;          // index into TextLayout::links, -1 outside links
};

struct LinkBox {
    std::string href;
    std::vector<Rect> boxes;  // one per line the link spans
};

struct TextLayout {
    std::vector<PlacedGlyph> glyphs;
    std::vector<LinkBox> links;
    int lines = 0;
    float fontSize = 0.0f;
};

class Text : public Graphic, public PointerClickHandler {
public:
    enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
    enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };

    std::string text;
    int fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool supportRichText = true;
    float lineSpacing = 1.0f;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    // Called with the href of a tapped link.
    std::function<void(std::string)> onLinkClick;

    // The layout for the current text, size and rectangle.
    const TextLayout& Layout();
    // The href of the link under the screen point, "" when none.
    std::string LinkAt(glm::vec2 screen);

    void OnPointerClick(const PointerEvent& e) override;

private:
    TextLayout m_layout;
    std::string m_key;
};

// Lays `text` out in `rect` (exposed for tests and the UI pass).
TextLayout LayoutText(const std::string& text, Color color, bool rich, float fontSize, TextAnchor alignment,
                      float lineSpacing, bool wrap, bool truncate, Rect rect);
// Whether a line may break before or after the code point anywhere (CJK scripts).
bool IsCjk(char32_t cp);

}  // namespace lumo::engine
