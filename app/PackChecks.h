// PackChecks: what `lumo pack` checks in the source before it packs anything, so a
// content developer hears of a mistake at pack time with the file, the object and
// the nearest right names, not at run time: object templates against the class
// declarations (component types, their fields and the fields of records inside),
// JSON errors with their line and column, and sprites naming a texture their
// bundle does not have.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lumo::app {

// Appends one error per fault found in `src` (and its server overlay) to `errors`.
void CheckContent(const std::filesystem::path& src, std::vector<std::string>& errors);

// The names of `candidates` closest to `name` by edit distance (at most three, and
// only ones close enough to be a likely misspelling), nearest first.
std::vector<std::string> NearestNames(const std::string& name, const std::vector<std::string>& candidates);

}  // namespace lumo::app
