// Rich text, FreeType layout with the CJK fallback, and link taps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Font.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiInput.h"

namespace lumo::engine {
namespace {

// Follows text from markup to taps: a string is parsed into coloured and linked runs, laid out
// into placed glyphs and link boxes, and finally tapped on a canvas. Expected widths and baselines
// are computed from the shared font library's own advances and metrics, so the cases do not
// hard-code the numbers of one face. Two helpers turn runs and layouts back into UTF-8 strings,
// which lets a whole result be compared as a list and printed when it differs.
constexpr Color kWhite{1, 1, 1, 1};
// Written as byte / 255 and not as rounded decimals, because the parsed colour is compared with it
// directly.
constexpr Color kGold{0xFC / 255.0f, 0xE2 / 255.0f, 0x3E / 255.0f, 1};

// Picks the sequence length by code point range and puts six bits in each continuation byte.
// U+4F7F takes the three-byte branch: 0xE0 | 4, 0x80 | 0x3D, 0x80 | 0x3F, which is E4 BD BF.
// Surrogates and values above 0x10FFFF are not checked, so callers must pass valid code points.
std::string Utf8(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80) out += static_cast<char>(c);
        else if (c < 0x800) out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        else if (c < 0x10000)
            out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (c & 0x3F))};
        else
            out += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                    static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
    return out;
}

// Runs as "text|href|#rrggbb" strings.
std::vector<std::string> Show(const std::vector<RichRun>& runs) {
    std::vector<std::string> out;
    for (const RichRun& r : runs) {
        // Room for '#', six hex digits and the terminator, which is enough while each channel lies
        // within 0 to 1.
        char hex[8];
        // Adding 0.5 rounds to the nearest byte; plain truncation could turn a channel that comes
        // out just under 252 into FB instead of FC.
        std::snprintf(hex, sizeof hex, "#%02X%02X%02X", static_cast<int>(r.color.r * 255 + 0.5f),
                      static_cast<int>(r.color.g * 255 + 0.5f), static_cast<int>(r.color.b * 255 + 0.5f));
        // Alpha is not part of the string, so the eight-digit colour case below shows up as plain
        // #FF0000.
        out.push_back(Utf8(r.text) + "|" + r.href + "|" + hex);
    }
    return out;
}

// Each row pairs a markup with the runs it must give, in order. A tag that is not accepted stays
// in the text character for character, and malformed UTF-8 gives one U+FFFD per bad byte: the five
// bytes C0 AF ED A0 80 become five of them.
TEST(RichTextTest, TagsAndWhatIsKeptAsText) {
    struct Case {
        const char* in;
        std::vector<std::string> want;
    } cases[] = {
        {"plain", {"plain||#FFFFFF"}},
        {"a <color=#FCE23E>gold</color> b", {"a ||#FFFFFF", "gold||#FCE23E", " b||#FFFFFF"}},
        {"<color=#FCE23E><a href=1> terms</a></color> and <a href=\"2\">privacy</a>",
         {" terms|1|#FCE23E", " and ||#FFFFFF", "privacy|2|#FFFFFF"}},
        {"<b>bold</b>", {"<b>bold</b>||#FFFFFF"}},              // unknown tags stay
        {"</color>x</a>", {"</color>x</a>||#FFFFFF"}},          // nothing open
        {"<color=red>x", {"<color=red>x||#FFFFFF"}},            // not a #RRGGBB colour
        {"<color=#12345G>x", {"<color=#12345G>x||#FFFFFF"}},
        {"<a href=>x", {"<a href=>x||#FFFFFF"}},
        {"<color=#FF000080>half</color>", {"half||#FF0000"}},
        {"open <color=#00FF00>to the end", {"open ||#FFFFFF", "to the end||#00FF00"}},
        {"a < b > c", {"a < b > c||#FFFFFF"}},
        {"<", {"<||#FFFFFF"}},
        {"\xff\xfe ok \xe4\xbd", {"\xEF\xBF\xBD\xEF\xBF\xBD ok \xEF\xBF\xBD\xEF\xBF\xBD||#FFFFFF"}},
        {"\xc0\xaf\xed\xa0\x80", {"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD||#FFFFFF"}},  // overlong, surrogate
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Show(ParseRichText(c.in, kWhite)), c.want) << c.in;
    // With the last argument false, tags are not interpreted and the whole string stays one run in
    // the base colour.
    EXPECT_EQ(Show(ParseRichText("<color=#FCE23E>x</color>", kWhite, false)),
              std::vector<std::string>{"<color=#FCE23E>x</color>||#FFFFFF"});
    // Show rounds to bytes and drops alpha, so one parsed colour is also compared as it is.
    EXPECT_EQ(ParseRichText("<color=#FCE23E>x</color>", kWhite)[0].color, kGold);
}

TEST(FontTest, TheCjkFallbackDrawsWhatThePrimaryLacks) {
    FontLibrary& lib = FontLibrary::Default();
    // Asserted because the glyph checks below mean nothing when no face could be loaded.
    ASSERT_TRUE(lib.HasFace());
    EXPECT_TRUE(lib.GlyphFor(U'A', 24, true).found);
    EXPECT_GT(lib.GlyphFor(U'A', 24, true).width, 0);
    const Glyph& han = lib.GlyphFor(U'\u4F7F', 24, true);  // 使
    EXPECT_TRUE(han.found);
    EXPECT_GT(han.width, 10);
    // A Han glyph fills a full em, so its advance is about the font size.
    EXPECT_NEAR(han.advance, 24.0f, 1.0f);
    // Advances scale with the size (unhinted), so layouts hold at any scale.
    EXPECT_NEAR(lib.GlyphFor(U'W', 40, false).advance, 2.0f * lib.GlyphFor(U'W', 20, false).advance, 0.01f);
    // A private-use code point at the very end of Unicode, which stands for a character that
    // neither face has.
    EXPECT_FALSE(lib.GlyphFor(0x10FFFD, 24, false).found);
}

// Starts a new string whenever the baseline changes. This relies on glyphs coming line by line and
// on glyphs of one line sharing exactly the same baseline value.
std::vector<std::string> LinesOf(const TextLayout& l) {
    std::vector<std::string> out;
    // No real baseline is this large, so the first glyph opens a line and out.back() is valid. A
    // layout without glyphs returns an empty list.
    float baseline = 1e9f;
    for (const PlacedGlyph& g : l.glyphs) {
        if (g.baseline != baseline) out.emplace_back(), baseline = g.baseline;
        out.back() += Utf8(std::u32string(1, g.cp));
    }
    return out;
}

TEST(TextLayoutTest, WrapsAtSpacesAndAnywhereInCjk) {
    // Limits are given in multiples of measured advances. The extra 0.5 in some rows absorbs
    // rounding: at 3 * w + 0.5 three letters fit and a fourth does not, so seven letters break as
    // 3, 3 and 1. The space at which a line breaks appears in neither line.
    float w = FontLibrary::Default().GlyphFor(U'a', 20, false).advance;
    float han = FontLibrary::Default().GlyphFor(U'\u4F7F', 20, false).advance;
    struct Case {
        std::string text;
        float width;
        std::vector<std::string> want;
    } cases[] = {
        {"aaa aaa", w * 5, {"aaa", "aaa"}},
        {"aaa aaa", w * 8, {"aaa aaa"}},
        {"aaaaaaa", w * 3 + 0.5f, {"aaa", "aaa", "a"}},  // no space: breaks where it must
        {"aa\naa", w * 10, {"aa", "aa"}},
        {"\u4F7F\u7528\u6761\u6B3E\u53CA", han * 2 + 0.5f, {"\u4F7F\u7528", "\u6761\u6B3E", "\u53CA"}},
        {"aa\u4F7F\u7528", w * 2 + han + 0.5f, {"aa\u4F7F", "\u7528"}},
    };
    for (const Case& c : cases) {
        TextLayout l = LayoutText(c.text, kWhite, true, 20, TextAnchor::UpperLeft, 1.0f, true, false,
                                  Rect{0, 0, c.width, 500});
        EXPECT_EQ(LinesOf(l), c.want) << c.text;
    }
    // Without wrapping the line runs on; with truncation lines that do not fit go.
    EXPECT_EQ(LinesOf(LayoutText("aaa aaa", kWhite, true, 20, TextAnchor::UpperLeft, 1, false, false, Rect{0, 0, w, 500})).size(), 1u);
    // A height of 30 holds one line at size 20 but not two, so one of the three lines is left.
    EXPECT_EQ(LayoutText("a\na\na", kWhite, true, 20, TextAnchor::UpperLeft, 1, true, true, Rect{0, 0, 100, 30}).lines, 1);
}

TEST(TextLayoutTest, AlignmentPlacesTheBlock) {
    // Centred on the origin: x runs from -100 to 100 and y from -50 to 50, with y growing upwards.
    Rect r{-100, -50, 200, 100};
    float w = 0;
    // The block's width is the plain sum of its advances, so the right-aligned row must start at
    // 100 - w and the centred one at -w / 2.
    for (char32_t c : std::u32string(U"ab")) w += FontLibrary::Default().GlyphFor(c, 20, false).advance;
    struct Case {
        TextAnchor a;
        float x;
    } cases[] = {{TextAnchor::UpperLeft, -100}, {TextAnchor::MiddleCenter, -w / 2}, {TextAnchor::LowerRight, 100 - w}};
    for (const Case& c : cases) {
        TextLayout l = LayoutText("ab", kWhite, true, 20, c.a, 1, true, true, r);
        ASSERT_EQ(l.glyphs.size(), 2u);
        EXPECT_NEAR(l.glyphs[0].x, c.x, 1e-3f) << static_cast<int>(c.a);
    }
    LineMetrics m = FontLibrary::Default().Metrics(20);
    // The top line hangs its ascender from the upper edge, and the bottom line keeps its descender
    // above the lower edge. The descender is added there, so it counts as a positive distance.
    EXPECT_NEAR(LayoutText("ab", kWhite, true, 20, TextAnchor::UpperLeft, 1, true, true, r).glyphs[0].baseline,
                50 - m.ascender, 1e-3f);
    EXPECT_NEAR(LayoutText("ab", kWhite, true, 20, TextAnchor::LowerLeft, 1, true, true, r).glyphs[0].baseline,
                -50 + m.descender, 1e-3f);
}

TEST(TextLinkTest, TapsOnLinksCallBackWithTheirHref) {
    World world;
    SceneObject* co = world.CreateObject("Canvas");
    co->AddComponent<Canvas>();
    co->AddComponent<GraphicRaycaster>();
    SceneObject* to = world.CreateObject("Link", co->GetTransform());
    auto* rt = to->AddComponent<RectTransform>();
    rt->sizeDelta = {900, 200};
    auto* text = to->AddComponent<Text>();
    text->fontSize = 40;
    text->alignment = TextAnchor::MiddleCenter;
    text->text = "Tap to go on and agree to the <a href=1>Terms</a> and <a href=2>Privacy</a>.";
    std::vector<std::string> hrefs;
    text->onLinkClick = [&](std::string h) { hrefs.push_back(h); };

    const TextLayout& l = text->Layout();
    ASSERT_EQ(l.links.size(), 2u);
    // Boxes are relative to the element's centre, which lies in the middle of the canvas. Adding
    // 540, 960 gives screen pixels on a 1080 x 1920 screen at scale 1, a size this test expects
    // without setting it. A link can have several boxes; its first is tapped.
    auto centre = [&](const LinkBox& b) {
        Rect r = b.boxes.front();
        return glm::vec2(540 + r.x + r.width / 2, 960 + r.y + r.height / 2);
    };
    glm::vec2 terms = centre(l.links[0]), privacy = centre(l.links[1]);
    glm::vec2 plain(540 + l.glyphs[1].x + 2, terms.y + (l.lines > 1 ? 0 : 0));
    struct Case {
        glm::vec2 at;
        std::vector<std::string> want;
    } cases[] = {{terms, {"1"}}, {privacy, {"2"}}, {plain, {}}, {{5, 5}, {}}};
    // The element covers x 90 to 990 and y 860 to 1060, so the tap at 5, 5 misses it altogether,
    // while the plain one hits the text outside a link.
    for (const Case& c : cases) {
        hrefs.clear();
        SendTap(world, c.at);
        EXPECT_EQ(hrefs, c.want) << c.at.x << "," << c.at.y;
    }
    // A handler that throws is logged; the next tap still works.
    text->onLinkClick = [&](std::string h) {
        hrefs.push_back(h);
        throw std::runtime_error("bad handler");
    };
    // The handler records before it throws, so two entries show that the exception neither left
    // SendTap nor removed the handler.
    hrefs.clear();
    SendTap(world, terms);
    SendTap(world, terms);
    EXPECT_EQ(hrefs.size(), 2u);
}

}  // namespace
}  // namespace lumo::engine
