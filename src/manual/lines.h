// Line tests and table-row splitting of the manual's Markdown subset.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::manual {

// White space as the renderer understands it (ASCII).
bool isSpaceChar(char c);
std::string_view trimSpace(std::string_view s);
// A line of white space only (or empty).
bool isBlank(std::string_view line);

// After leading blanks the line begins with three backticks.
bool isFence(std::string_view line);
// 1 to 4 "#" in the first column, then a blank.
bool isHeading(std::string_view line);
// "- " or "* " in the first column.
bool isBulletItem(std::string_view line);
// Digits, a point and a blank in the first column; `markerLen` gets their length.
bool isNumberedItem(std::string_view line, size_t* markerLen = nullptr);
bool isItem(std::string_view line);
// The separator row under a table's first row: "|", then only blanks, ":",
// "|" and "-", ending in "|" and optional white space.
bool isTableSeparator(std::string_view line);
// A line that starts a table: it begins with "|" and the next line is a separator.
bool startsTable(const std::vector<std::string>& lines, size_t i);

// The cells of a table row; a "|" inside a code span stays in its cell.
std::vector<std::string> cells(std::string_view row);

}  // namespace qv::manual
