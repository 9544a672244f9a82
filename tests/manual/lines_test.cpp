/*
 * Pins down how single lines of Markdown are told apart: the tests for a fence, a heading and a
 * list item, the test for a table's separator row, and the splitting of a row into cells. Each
 * test walks a table of lines with the wanted answers.
 */
#include "manual/lines.h"

#include <gtest/gtest.h>

namespace qv::manual {
namespace {

TEST(ManualLines, LineTests) {
  struct Case {
    const char* line;
    bool fence, heading, item;
  };
  // Every line is put to all three tests and passes at most one. Leading blanks are allowed before
  // a fence but not before a heading or an item, and "# " with nothing after the blank still
  // counts as a heading.
  const Case cases[] = {
      {"```", true, false, false},
      {"```yaml extra", true, false, false},
      {"    ```", true, false, false},
      {"``", false, false, false},
      {"# Title", false, true, false},
      {"#### Four", false, true, false},
      {"##### Five", false, false, false},
      {"#NoBlank", false, false, false},
      {"#", false, false, false},
      {"# ", false, true, false},
      {" # indented", false, false, false},
      {"- a", false, false, true},
      {"* a", false, false, true},
      {"-a", false, false, false},
      {" - a", false, false, false},
      {"1. a", false, false, true},
      {"123. a", false, false, true},
      {"1.a", false, false, false},
      {"1) a", false, false, false},
      {". a", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(isFence(c.line), c.fence);
    EXPECT_EQ(isHeading(c.line), c.heading);
    EXPECT_EQ(isItem(c.line), c.item);
  }
}

TEST(ManualLines, TableSeparator) {
  const std::pair<const char*, bool> cases[] = {
      {"|---|---|", true},     {"|:--|--:|", true}, {"| :-: | --- |  ", true}, {"| |", true},
      {"|-|", true},           {"||", false},       {"|---", false},           {"---|", false},
      {"|--x--|", false},      {"|---|--- x", false},
  };
  for (const auto& [line, want] : cases) EXPECT_EQ(isTableSeparator(line), want) << line;
}

TEST(ManualLines, Cells) {
  using V = std::vector<std::string>;
  // A bar between backticks does not split, and the closing bar may be missing.
  const std::pair<const char*, V> cases[] = {
      {"| a | b |", V{"a", "b"}},
      {"  |a|b|  ", V{"a", "b"}},
      {"| a | b", V{"a", "b"}},
      {"| `x | y` | z |", V{"`x | y`", "z"}},
      {"| a || b |", V{"a", "", "b"}},
      {"|", V{""}},
  };
  for (const auto& [row, want] : cases) EXPECT_EQ(cells(row), want) << row;
}

}  // namespace
}  // namespace qv::manual
