/*
 * Turns Markdown lines into HTML, one block after another. Render splits the text and passes the
 * lines to blocks, which picks a handler by the line at hand; the handler appends to b and returns
 * the index of the first line it did not use. For some items list calls blocks again with the
 * item's own lines, so nested blocks share the output, the contents and the ids of the whole text.
 */
#include "manual/render.h"

#include "manual/escape.h"
#include "manual/inline.h"
#include "manual/lines.h"

namespace qv::manual {
namespace {

// Drops a carriage return only in front of a line feed; one elsewhere stays in its line. The
// result is never empty: "a\n" gives "a" and "", and an empty text gives one empty line.
std::vector<std::string> splitLines(std::string_view markdown) {
  std::string text;
  text.reserve(markdown.size());
  for (size_t i = 0; i < markdown.size(); ++i) {
    if (markdown[i] == '\r' && i + 1 < markdown.size() && markdown[i + 1] == '\n') continue;
    text += markdown[i];
  }
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

size_t leadingBlanks(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

// Items nest only this deep as blocks; deeper ones are kept as plain text so
// that a hostile text cannot exhaust the stack.
constexpr int kMaxNesting = 32;

bool isListItemOf(std::string_view line, bool numbered) {
  return numbered ? isNumberedItem(line) : isBulletItem(line);
}

}  // namespace

std::string renderer::slug(std::string_view title) {
  std::string s;
  bool pendingDash = false;
  for (char c : title) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      // A run of other characters becomes one dash, written only when a further letter or digit
      // follows, so "Ports & Paths!" gives "ports-paths" with no dash at the end. Bytes outside
      // ASCII count as separators.
      if (pendingDash && !s.empty()) s += '-';
      pendingDash = false;
      s += c;
    } else {
      pendingDash = true;
    }
  }
  if (s.empty()) s = "section";
  // The n-th use of a slug becomes "slug-n"; should that id exist already
  // (a heading titled "Ports 2"), counting goes on until the id is new.
  int& count = ids[s];
  for (;;) {
    ++count;
    std::string id = count == 1 ? s : s + "-" + std::to_string(count);
    // The headings "Ports", "Ports 2", "Ports" get "ports", "ports-2" and "ports-3": for the
    // third, count 2 builds an id that is already in used_, so the loop goes on to 3.
    if (used_.insert(id).second) return id;
  }
}

// Each handler must return an index beyond the one it got, or this loop would not end. The
// paragraph is the fallback for lines that no test claims.
void renderer::blocks(const std::vector<std::string>& lines) {
  size_t i = 0;
  while (i < lines.size()) {
    const std::string& line = lines[i];
    if (isBlank(line)) ++i;
    else if (isFence(line)) i = fence(lines, i);
    else if (isHeading(line)) i = heading(lines, i);
    else if (startsTable(lines, i)) i = table(lines, i);
    else if (isItem(line)) i = list(lines, i);
    else i = paragraph(lines, i);
  }
}

size_t renderer::fence(const std::vector<std::string>& lines, size_t i) {
  size_t indent = leadingBlanks(lines[i]);
  ++i;
  b += "<pre><code>";
  bool first = true;
  // Without a closing fence the code runs to the end of the given lines, which inside a list item
  // is the end of that item.
  for (; i < lines.size() && !isFence(lines[i]); ++i) {
    std::string_view code = lines[i];
    // Removes the opening fence's indentation, but only from lines that have all of it: under a
    // fence indented by 2, four leading blanks become two, and a line with one blank stays as it
    // is.
    if (code.size() >= indent) {
      bool allSpace = true;
      for (size_t k = 0; k < indent; ++k) allSpace = allSpace && isSpaceChar(code[k]);
      if (allSpace) code.remove_prefix(indent);
    }
    if (!first) b += '\n';
    first = false;
    appendEscaped(b, code);
  }
  b += "</code></pre>\n";
  return i < lines.size() ? i + 1 : i;  // the closing fence, when there is one
}

size_t renderer::heading(const std::vector<std::string>& lines, size_t i) {
  const std::string& line = lines[i];
  // isHeading has ensured a blank after one to four "#", so a position is found and equals the
  // level.
  size_t level = line.find_first_not_of('#');
  std::string_view title = trimSpace(std::string_view(line).substr(level));
  // Call slug once per heading, since each call uses up an id. It gets the raw title, so
  // formatting marks act as separators and no tags reach the id.
  std::string id = slug(title);
  std::string html = inlineMarkdown(title);
  std::string n = std::to_string(level);
  b += "<h" + n + " id=\"" + id + "\">" + html + "</h" + n + ">\n";
  if (level == 2) toc.push_back({id, html});
  return i + 1;
}

size_t renderer::table(const std::vector<std::string>& lines, size_t i) {
  b += "<table><thead><tr>";
  for (const auto& cell : cells(lines[i])) b += "<th>" + inlineMarkdown(cell) + "</th>";
  b += "</tr></thead><tbody>\n";
  // startsTable has checked that the separator exists, so this cannot pass the end of the lines.
  i += 2;  // the first row and the separator
  for (; i < lines.size() && lines[i].starts_with('|'); ++i) {
    b += "<tr>";
    for (const auto& cell : cells(lines[i])) b += "<td>" + inlineMarkdown(cell) + "</td>";
    b += "</tr>\n";
  }
  b += "</tbody></table>\n";
  return i;
}

size_t renderer::list(const std::vector<std::string>& lines, size_t i) {
  const bool numbered = !isBulletItem(lines[i]);
  const char* kind = numbered ? "ol" : "ul";
  b += std::string("<") + kind + ">\n";
  while (i < lines.size() && isListItemOf(lines[i], numbered)) {
    size_t marker = 2;
    if (numbered) isNumberedItem(lines[i], &marker);
    std::vector<std::string> item{lines[i].substr(marker)};
    ++i;
    // Continuation: lines indented by two blanks, and blank lines that lead
    // to such a line.
    while (i < lines.size()) {
      if (isBlank(lines[i])) {
        // Looks ahead before taking blank lines: they join the item only if an indented line
        // follows, else they are left for the check after the item or for the caller.
        size_t next = i;
        while (next < lines.size() && isBlank(lines[next])) ++next;
        if (next == lines.size() || !lines[next].starts_with("  ")) break;
        for (; i < next; ++i) item.emplace_back();
      } else if (lines[i].starts_with("  ")) {
        // Cutting two blanks moves nested content to the first column, where the tests for items
        // and headings expect it: "  - b" becomes "- b".
        item.push_back(lines[i].substr(2));
        ++i;
      } else {
        break;
      }
    }
    bool simple = depth_ < kMaxNesting;
    for (const auto& l : item) simple = simple && !isBlank(l) && !isFence(l);
    if (simple) {
      // The lines become one text before formatting, so bold or a code span may run across a line
      // break.
      std::string text;
      for (const auto& l : item) {
        if (!text.empty()) text += ' ';
        text += trimSpace(l);
      }
      b += "<li>" + inlineMarkdown(text) + "</li>\n";
    } else {
      b += "<li>";
      ++depth_;
      blocks(item);
      --depth_;
      b += "</li>\n";
    }
    // One blank line between items keeps the list going; two or more end it.
    if (i + 1 < lines.size() && isBlank(lines[i]) && isListItemOf(lines[i + 1], numbered)) ++i;
  }
  b += std::string("</") + kind + ">\n";
  return i;
}

// Takes the first line untested, as blocks has already ruled out the other kinds, and so always
// advances. The line that ends the paragraph is left for blocks.
size_t renderer::paragraph(const std::vector<std::string>& lines, size_t i) {
  std::string text(trimSpace(lines[i]));
  for (++i; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (isBlank(l) || isFence(l) || isHeading(l) || isItem(l) || startsTable(lines, i)) break;
    text += ' ';
    text += trimSpace(l);
  }
  b += "<p>" + inlineMarkdown(text) + "</p>\n";
  return i;
}

Rendered Render(std::string_view markdown) {
  renderer r;
  r.blocks(splitLines(markdown));
  return {std::move(r.b), std::move(r.toc)};
}

}  // namespace qv::manual
