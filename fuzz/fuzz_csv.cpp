// CSV.Decode: any text decodes; rows are never empty, fields hold no more bytes
// than the text, and a text without quotes or carriage returns is its one row
// joined by commas.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "storage/CSV.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    lumo::CSV::Rows rows = lumo::CSV::Decode(text);
    size_t bytes = 0;
    for (const auto& row : rows) {
        if (row.empty()) lumo::fuzz::Violation("an empty row");
        for (const auto& field : row) bytes += field.size();
    }
    if (bytes > size) lumo::fuzz::Violation("fields longer than the text");
    if (!text.empty() && text.find_first_of("\"\r") == std::string_view::npos) {
        if (rows.size() != 1) lumo::fuzz::Violation("a plain text is not one row");
        std::string joined;
        for (size_t i = 0; i < rows[0].size(); ++i) joined += (i ? "," : "") + rows[0][i];
        if (joined != text) lumo::fuzz::Violation("a plain text does not join back");
    }
    return 0;
}
