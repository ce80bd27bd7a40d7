/*
 * Turns JSON text into a Config through one small reader per value type. Each reader treats a
 * missing key as success and leaves the default alone, and on a bad value writes the reason and
 * returns false. Parse chains them over a local Config and hands it over only when all have
 * passed.
 */
#include "launch/Config.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace lumo {
namespace {

using nlohmann::json;

bool ReadInt(const json& doc, const char* key, int& out, std::string& error) {
    auto it = doc.find(key);
    if (it == doc.end()) return true;
    // Unsigned first: read as signed, 18446744073709551615 would pass as -1.
    bool inRange = false;
    // The library stores non-negative integers as unsigned, so 2147483648 is caught here, while
    // negative ones reach the signed branch.
    if (it->is_number_unsigned()) {
        auto v = it->get<unsigned long long>();
        inRange = v <= static_cast<unsigned long long>(std::numeric_limits<int>::max());
        if (inRange) out = static_cast<int>(v);
    } else if (it->is_number_integer()) {
        auto v = it->get<long long>();
        inRange = v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
        if (inRange) out = static_cast<int>(v);
    } else if (it->is_number_float()) {
        double v = it->get<double>();
        // A number written as 3.0 is accepted as 3, but 2.5 is refused. Integers too large for 64
        // bits also arrive as doubles and fail the range check below.
        if (std::isfinite(v) && std::floor(v) != v) {
            error = std::string("\"") + key + "\" must be a whole number";
            return false;
        }
        // The range is tested before the cast, because converting a double that does not fit in
        // int is undefined behaviour.
        inRange = std::isfinite(v) && v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
        if (inRange) out = static_cast<int>(v);
    } else {
        error = std::string("\"") + key + "\" must be a whole number";
        return false;
    }
    if (!inRange) error = std::string("\"") + key + "\" is out of range (a whole number from -2147483648 to 2147483647)";
    return inRange;
}

bool ReadBool(const json& doc, const char* key, bool& out, std::string& error) {
    auto it = doc.find(key);
    if (it == doc.end()) return true;
    // No conversion is made: 0, 1 and "true" are refused, and so is null.
    if (!it->is_boolean()) {
        error = std::string("\"") + key + "\" must be true or false";
        return false;
    }
    out = it->get<bool>();
    return true;
}

bool ReadString(const json& doc, const char* key, std::string& out, std::string& error) {
    auto it = doc.find(key);
    if (it == doc.end()) return true;
    if (!it->is_string()) {
        error = std::string("\"") + key + "\" must be a string";
        return false;
    }
    out = it->get<std::string>();
    return true;
}

}  // namespace

bool Config::Parse(std::string_view text, Config& out, std::string* error) {
    std::string why;
    // The last argument turns exceptions off, so bad text comes back as a discarded value.
    json doc = json::parse(text.begin(), text.end(), nullptr, false);
    Config c;
    bool ok = false;
    if (doc.is_discarded()) {
        why = "not valid JSON";
    } else if (!doc.is_object()) {
        why = "not a JSON object";
    } else {
        // The chain stops at the first reader that fails, so the reason names the first bad key in
        // this order.
        ok = ReadInt(doc, "wrapVersion", c.wrapVersion, why) && ReadInt(doc, "resVersion", c.resVersion, why) &&
             ReadInt(doc, "timeOut", c.timeOut, why) && ReadBool(doc, "prelaunch", c.prelaunch, why) &&
             ReadBool(doc, "testLocalUrl", c.testLocalUrl, why) &&
             ReadString(doc, "iosLocalPro", c.iosLocalPro, why) &&
             ReadString(doc, "androidLocalPro", c.androidLocalPro, why) &&
             ReadString(doc, "contentPublicKey", c.contentPublicKey, why);
    }
    if (!ok) {
        if (error) *error = why;
        return false;
    }
    out = std::move(c);
    return true;
}

}  // namespace lumo
