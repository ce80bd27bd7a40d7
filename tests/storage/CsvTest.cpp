/*
 * Decodes a table of texts and compares the complete row lists, then checks the optional form,
 * where null text gives null instead of an empty list.
 */
#include <gtest/gtest.h>

#include "storage/CSV.h"

namespace lumo {
namespace {

struct CsvCase {
    const char* name;
    std::string text;
    CSV::Rows rows;
};

// CR or CRLF ends a row, and a final one adds no extra row; a lone LF stays in the field. Quotes
// count only at the start of a field. An empty quoted field alone yields no rows, yet after a
// comma it yields an empty field.
const std::vector<CsvCase> kCases = {
    {"two CRLF lines with a quoted field", "a,b\r\nc,\"d,\"\"e\"\"\"", {{"a", "b"}, {"c", "d,\"e\""}}},
    {"a lone line feed is data", "a,b\nc\nd", {{"a", "b\nc\nd"}}},
    {"a trailing comma", "a,b,", {{"a", "b", ""}}},
    {"a blank CRLF line", "a\r\n\r\nb\r\n", {{"a"}, {""}, {"b"}}},
    {"CR-only lines", "a,b\rc\r", {{"a", "b"}, {"c"}}},
    {"a quote inside a field", "ab\"c,d\"", {{"ab\"c", "d\""}}},
    {"a quoted CRLF", "\"x\r\ny\",z\r\n", {{"x\r\ny", "z"}}},
    {"text after a closing quote", "\"a\"b,c", {{"ab", "c"}}},
    {"an unclosed quote runs to the end", "a,\"b\r\nc", {{"a", "b\r\nc"}}},
    {"a lone comma", ",", {{"", ""}}},
    {"empty text", "", {}},
    {"an empty quoted field alone", "\"\"", {}},
    {"an empty quoted field after a comma", "a,\"\"", {{"a", ""}}},
    {"bytes pass through", std::string("\xff\x00;", 3), {{std::string("\xff\x00;", 3)}}},
};

TEST(CsvTest, DecodeStepByStep) {
    for (const CsvCase& c : kCases) EXPECT_EQ(CSV::Decode(std::string_view(c.text)), c.rows) << c.name;
}

TEST(CsvTest, NullTextDecodesToNull) {
    EXPECT_FALSE(CSV::Decode(std::optional<std::string>()).has_value());
    EXPECT_EQ(CSV::Decode(std::optional<std::string>("x")), CSV::Rows{{"x"}});
}

}  // namespace
}  // namespace lumo
