/*
 * Tells what kind of block a line can start and cuts table rows into cells. Each test reads just
 * the line it is given, except startsTable, which also needs the line after it.
 */
#include "manual/lines.h"

namespace qv::manual {

bool isSpaceChar(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trimSpace(std::string_view s) {
  while (!s.empty() && isSpaceChar(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpaceChar(s.back())) s.remove_suffix(1);
  return s;
}

bool isBlank(std::string_view line) { return trimSpace(line).empty(); }

// Other text may follow the backticks, such as a language name, but a tab before them is not
// skipped.
bool isFence(std::string_view line) {
  size_t i = line.find_first_not_of(' ');
  return i != std::string_view::npos && line.substr(i).starts_with("```");
}

bool isHeading(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && line[n] == '#') ++n;
  return n >= 1 && n <= 4 && n < line.size() && line[n] == ' ';
}

bool isBulletItem(std::string_view line) {
  return line.starts_with("- ") || line.starts_with("* ");
}

bool isNumberedItem(std::string_view line, size_t* markerLen) {
  size_t n = 0;
  while (n < line.size() && line[n] >= '0' && line[n] <= '9') ++n;
  // For "12. x" n is 2 and the marker is 4 long; a bare "12." is refused because the blank is
  // missing.
  if (n == 0 || line.substr(n, 2) != ". ") return false;
  if (markerLen) *markerLen = n + 2;
  return true;
}

bool isItem(std::string_view line) { return isBulletItem(line) || isNumberedItem(line); }

bool isTableSeparator(std::string_view line) {
  if (!line.starts_with('|')) return false;
  // Regex white space: blank, tab, line feed, form feed, carriage return.
  auto regexSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
  for (char c : line) {
    if (!(regexSpace(c) || c == ':' || c == '|' || c == '-')) return false;
  }
  // Trailing white space does not count: "|-| " gives 3 and passes, "||" gives 2 and fails.
  size_t end = line.size();
  while (end > 0 && regexSpace(line[end - 1])) --end;
  // The first "|", at least one character, and a closing "|".
  return end >= 3 && line[end - 1] == '|';
}

bool startsTable(const std::vector<std::string>& lines, size_t i) {
  return i < lines.size() && lines[i].starts_with('|') && i + 1 < lines.size() &&
         isTableSeparator(lines[i + 1]);
}

std::vector<std::string> cells(std::string_view row) {
  row = trimSpace(row);
  if (row.starts_with('|')) row.remove_prefix(1);
  if (row.ends_with('|')) row.remove_suffix(1);
  std::vector<std::string> out;
  std::string cur;
  bool inCode = false;
  for (char c : row) {
    // After a backtick without a partner, the rest of the row stays in one cell.
    if (c == '`') inCode = !inCode;
    if (c == '|' && !inCode) {
      out.emplace_back(trimSpace(cur));
      cur.clear();
      continue;
    }
    cur += c;
  }
  // No bar follows the last cell, so it is added here; a row of a single "|" yields one empty
  // cell.
  out.emplace_back(trimSpace(cur));
  return out;
}

}  // namespace qv::manual
