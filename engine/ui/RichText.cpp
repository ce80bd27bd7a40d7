/*
 * Turns UTF-8 text into runs of code points that share a colour and a link. ParseRichText walks
 * the bytes once: an accepted tag pushes or pops one of two stacks, and everything else is decoded
 * by Next and added under the tops of both. A refused tag loses only its '<' to the text, and the
 * scan goes on right behind it. DecodeUtf8 uses the same decoder without tags.
 */
#include "engine/ui/RichText.h"

#include <cctype>

namespace lumo::engine {
namespace {

// Decodes one code point at `i`; advances `i`. Overlong forms, surrogates and
// values above U+10FFFF are rejected byte by byte.
char32_t Next(std::string_view s, size_t& i) {
    // The caller must ensure i < s.size(). Each path advances i by at least one, which is what
    // ends the callers' loops.
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        ++i;
        return b;
    }
    // n is the number of continuation bytes the lead byte promises. Stray continuation bytes,
    // 0xC0, 0xC1 and bytes above 0xF4 get 0 and are refused.
    size_t n = b >= 0xF0 && b <= 0xF4 ? 3 : b >= 0xE0 && b < 0xF0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : 0;
    if (n == 0 || i + n >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for n of 1, 2 or 3. For E2 82 AC,
    // 2 becomes 0x82 and then 0x20AC.
    char32_t cp = b & (0x3F >> n);
    for (size_t k = 1; k <= n; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) {
            // Skips the lead byte alone, so a valid character right after a broken sequence is
            // still decoded.
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    bool overlong = (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += n + 1;
    return cp;
}

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ParseColor(std::string_view v, Color& out) {
    if (v.size() != 7 && v.size() != 9) return false;
    if (v[0] != '#') return false;
    float ch[4] = {0, 0, 0, 1};
    for (size_t k = 0; k * 2 + 1 < v.size(); ++k) {
        int hi = Hex(v[1 + k * 2]), lo = Hex(v[2 + k * 2]);
        if (hi < 0 || lo < 0) return false;
        ch[k] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    // Written only once every digit has passed, so a failed parse leaves out untouched. "#FF8000"
    // gives 1, 128/255, 0 and the default alpha of 1.
    out = Color{ch[0], ch[1], ch[2], ch[3]};
    return true;
}

std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) return v.substr(1, v.size() - 2);
    return v;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

}  // namespace

std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) out.push_back(Next(s, i));
    return out;
}

std::vector<RichRun> ParseRichText(std::string_view s, Color base, bool rich) {
    std::vector<RichRun> runs;
    // The bottom entries are never popped, because closing tags require a size above 1, so back()
    // is valid throughout.
    std::vector<Color> colors{base};
    std::vector<std::string> links{""};
    auto emit = [&](char32_t cp) {
        if (runs.empty() || runs.back().color != colors.back() || runs.back().href != links.back())
            runs.push_back(RichRun{{}, colors.back(), links.back()});
        runs.back().text.push_back(cp);
    };
    size_t i = 0;
    while (i < s.size()) {
        if (rich && s[i] == '<') {
            size_t close = s.find('>', i + 1);
            if (close != std::string_view::npos) {
                std::string_view tag = s.substr(i + 1, close - i - 1);
                bool handled = false;
                if (EqualsNoCase(tag, "/color") && colors.size() > 1) {
                    colors.pop_back();
                    handled = true;
                } else if (EqualsNoCase(tag, "/a") && links.size() > 1) {
                    links.pop_back();
                    handled = true;
                } else if (tag.size() > 6 && EqualsNoCase(tag.substr(0, 6), "color=")) {
                    Color c;
                    if (ParseColor(Unquote(tag.substr(6)), c)) {
                        colors.push_back(c);
                        handled = true;
                    }
                } else if (tag.size() > 7 && EqualsNoCase(tag.substr(0, 7), "a href=")) {
                    std::string_view href = Unquote(tag.substr(7));
                    // An empty href is refused because "" is what marks text outside links.
                    if (!href.empty() && href.find_first_of("<>") == std::string_view::npos) {
                        links.emplace_back(href);
                        handled = true;
                    }
                }
                if (handled) {
                    i = close + 1;
                    continue;
                }
            }
        }
        emit(Next(s, i));
    }
    return runs;
}

}  // namespace lumo::engine
