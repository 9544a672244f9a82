// The manual's Markdown renderer: the block structure of the text.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qv::manual {

// One entry of the table of contents: a level-2 heading.
struct Heading {
  std::string ID;    // the heading's id
  std::string HTML;  // its rendered title
};

struct Rendered {
  std::string body;          // the HTML of the text
  std::vector<Heading> toc;  // level-2 headings in document order
};

// The state of one rendering.
class renderer {
 public:
  // Renders the lines as blocks, appending to `b`.
  void blocks(const std::vector<std::string>& lines);
  // The id of a heading; repeats get "-2", "-3" and so on.
  std::string slug(std::string_view title);

  std::string b;
  std::vector<Heading> toc;
  std::map<std::string, int> ids;  // slug -> times it was produced

 private:
  size_t fence(const std::vector<std::string>& lines, size_t i);
  size_t heading(const std::vector<std::string>& lines, size_t i);
  size_t table(const std::vector<std::string>& lines, size_t i);
  size_t list(const std::vector<std::string>& lines, size_t i);
  size_t paragraph(const std::vector<std::string>& lines, size_t i);

  std::set<std::string> used_;  // every id handed out, so that none repeats
  int depth_ = 0;                // items rendered as blocks inside each other
};

// Renders the Markdown text to the HTML body and its table of contents.
Rendered Render(std::string_view markdown);

}  // namespace qv::manual
