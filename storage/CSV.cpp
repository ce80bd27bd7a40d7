/*
 * Decodes the text in one pass, character by character, with inQuotes and fieldStart as its whole
 * state besides the field and row being built.
 */
#include "storage/CSV.h"

namespace lumo {

CSV::Rows CSV::Decode(std::string_view text) {
    Rows rows;
    std::vector<std::string> row;
    std::string field;
    bool inQuotes = false;
    // Cleared only by an unquoted data character, so in a"b the quote is plain data.
    bool fieldStart = true;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inQuotes) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                // Commas and carriage returns inside quotes are data too.
                field += c;
            }
            continue;
        }
        if (c == '\r') {
            if (!field.empty() || fieldStart) row.push_back(std::move(field));
            field.clear();
            rows.push_back(std::move(row));
            row.clear();
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            fieldStart = true;
        } else if (c == '"' && fieldStart) {
            inQuotes = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            field.clear();
            fieldStart = true;
        } else {
            field += c;
            fieldStart = false;
        }
    }
    // Closes a last row that has no line break. "a," gives "a" and an empty field, while "a\r"
    // adds no further row.
    if (!field.empty() || (fieldStart && !row.empty())) row.push_back(std::move(field));
    if (!row.empty()) rows.push_back(std::move(row));
    return rows;
}

std::optional<CSV::Rows> CSV::Decode(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return Decode(std::string_view(*text));
}

}  // namespace lumo
