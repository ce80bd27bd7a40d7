/*
 * Writes numbers as text and parses them back. Parsing trims the text, checks its whole form by
 * hand and only then calls the C library, because strtoll and strtod stop quietly at the first
 * character they cannot use. The check and the library both follow the current locale's decimal
 * point, so a text written under one locale may be refused under another.
 */
#include "storage/NumberText.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <type_traits>

namespace lumo {
namespace {

std::string_view Trimmed(std::string_view s) {
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// [sign] digits
bool WholeForm(std::string_view s) {
    size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    // Refuses an empty text and a lone sign, which strtoll would turn into 0.
    if (i == s.size()) return false;
    for (; i < s.size(); ++i)
        if (!IsDigit(s[i])) return false;
    return true;
}

// [sign] digits [point digits] [exponent], with the point of the locale.
bool RealForm(std::string_view s) {
    const char point = *std::localeconv()->decimal_point;
    size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == point) {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    }
    // Digits on either side of the point are enough: "5." and ".5" pass, "." does not.
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exp = 0;
        while (i < s.size() && IsDigit(s[i])) ++i, ++exp;
        if (exp == 0) return false;
    }
    return i == s.size();
}

template <class T>
std::optional<T> ParseReal(std::string_view text) {
    std::string s(Trimmed(text));
    if (s == "NaN") return std::numeric_limits<T>::quiet_NaN();
    if (s == "Infinity" || s == "+Infinity") return std::numeric_limits<T>::infinity();
    if (s == "-Infinity") return -std::numeric_limits<T>::infinity();
    if (!RealForm(s)) return std::nullopt;
    // Converting directly to T rounds once and judges overflow by T's own range: "1E39" is a valid
    // double but null as a float. Underflow is not refused.
    T v;
    if constexpr (std::is_same_v<T, float>) v = std::strtof(s.c_str(), nullptr);
    else v = std::strtod(s.c_str(), nullptr);
    if (std::isinf(v)) return std::nullopt;  // out of the type's range
    return v;
}

}  // namespace

std::string RealText(double v, int digits) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.*G", digits, v);
    return buf;
}

std::optional<int64_t> ParseWhole(std::string_view text, int64_t min, int64_t max) {
    std::string s(Trimmed(text));
    if (!WholeForm(s)) return std::nullopt;
    // strtoll never clears errno, so an old ERANGE would refuse a good number.
    errno = 0;
    long long v = std::strtoll(s.c_str(), nullptr, 10);
    // With the full int64_t range only ERANGE reveals overflow, since strtoll then returns the
    // nearest limit.
    if (errno == ERANGE || v < min || v > max) return std::nullopt;
    return v;
}

std::optional<double> ParseDouble(std::string_view text) { return ParseReal<double>(text); }
std::optional<float> ParseFloat(std::string_view text) { return ParseReal<float>(text); }

}  // namespace lumo
