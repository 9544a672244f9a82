/*
 * Runs whole Markdown texts through Render and checks the HTML body, along with the contents list
 * that comes with it. The largest test is a table of blocks: headings, fences, tables, lists and
 * paragraphs, and where one ends and the next begins. The others look at line ends, heading ids
 * and very deep nesting; ids are also tested directly through a renderer's slug method, which
 * remembers what it has handed out. Bodies from the block table and the deep list also go through
 * the nesting checker.
 */
#include "manual/render.h"

#include <gtest/gtest.h>

#include "html_nesting.h"

namespace qv::manual {
namespace {

struct BlockCase {
  const char* name;
  const char* markdown;
  const char* body;
};

TEST(ManualRender, Blocks) {
  // A fence's own indent is taken off its lines, but only as far as they have blanks: with a fence
  // two blanks in, "    a" becomes "  a", "  c" becomes "c" and " b" stays as it is. A blank line
  // inside an item turns its text into paragraphs, while one between two items does not. List
  // numbers are dropped, so a list starting at 3 comes out as a plain ol.
  const BlockCase cases[] = {
      {"level-2 heading", "## Ports and firewall",
       "<h2 id=\"ports-and-firewall\">Ports and firewall</h2>\n"},
      {"level-3 heading", "### Who needs to reach what",
       "<h3 id=\"who-needs-to-reach-what\">Who needs to reach what</h3>\n"},
      {"five hashes make a paragraph", "##### word", "<p>##### word</p>\n"},
      {"hash without blank makes a paragraph", "#word", "<p>#word</p>\n"},
      {"heading title is trimmed and formatted", "#   Use `sudo` **now**  ",
       "<h1 id=\"use-sudo-now\">Use <code>sudo</code> <strong>now</strong></h1>\n"},
      {"all punctuation", "### ?!?", "<h3 id=\"section\">?!?</h3>\n"},
      {"fenced code inside a numbered item",
       "1. Edit the file:\n\n   ```\n   if a < b && c\n     indented\n   ```\n2. Save it.",
       "<ol>\n<li><p>Edit the file:</p>\n<pre><code>if a &lt; b &amp;&amp; c\n  indented</code></pre>\n"
       "</li>\n<li>Save it.</li>\n</ol>\n"},
      {"heading-like line inside a fence stays code",
       "```yaml\n# /etc/quorvantis/config.yaml\n**not bold**\n```",
       "<pre><code># /etc/quorvantis/config.yaml\n**not bold**</code></pre>\n"},
      {"unclosed fence runs to the end", "```\na\n\nb", "<pre><code>a\n\nb</code></pre>\n"},
      {"fence indent only removed where there is white space", "  ```\n    a\n b\n  c\n```",
       "<pre><code>  a\n b\nc</code></pre>\n"},
      {"table with colons in the separator",
       "| Port | Use |\n|:-----|:---:|\n| `51820/udp` | tunnel |\n| `a|b` | one cell |",
       "<table><thead><tr><th>Port</th><th>Use</th></tr></thead><tbody>\n"
       "<tr><td><code>51820/udp</code></td><td>tunnel</td></tr>\n"
       "<tr><td><code>a|b</code></td><td>one cell</td></tr>\n</tbody></table>\n"},
      {"rows are not padded and the table ends at a line without |",
       "| a | b |\n|---|---|\n| 1 |\nafter",
       "<table><thead><tr><th>a</th><th>b</th></tr></thead><tbody>\n<tr><td>1</td></tr>\n"
       "</tbody></table>\n<p>after</p>\n"},
      {"a | line without separator is a paragraph", "| a |\nnext", "<p>| a | next</p>\n"},
      {"links", "[go](#getting-started) [site](https://example.com) [old](http://x) [rel](a/b)",
       "<p><a href=\"#getting-started\">go</a> <a href=\"https://example.com\">site</a> "
       "[old](http://x) [rel](a/b)</p>\n"},
      {"bold, and literal inside code", "**word** `**word**`",
       "<p><strong>word</strong> <code>**word**</code></p>\n"},
      {"continuation line joins the item", "- a\n  b", "<ul>\n<li>a b</li>\n</ul>\n"},
      {"blank line inside an item gives paragraphs", "- a\n\n  b",
       "<ul>\n<li><p>a</p>\n<p>b</p>\n</li>\n</ul>\n"},
      {"numbered list counts from 1", "3. three\n4. four", "<ol>\n<li>three</li>\n<li>four</li>\n</ol>\n"},
      {"one blank line keeps one list", "- a\n\n- b", "<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n"},
      {"two blank lines make two lists", "- a\n\n\n- b",
       "<ul>\n<li>a</li>\n</ul>\n<ul>\n<li>b</li>\n</ul>\n"},
      {"other kind starts a new list", "- a\n1. b\n* c",
       "<ul>\n<li>a</li>\n</ul>\n<ol>\n<li>b</li>\n</ol>\n<ul>\n<li>c</li>\n</ul>\n"},
      {"nested list needs the item's blank line", "- a\n\n  - b\n  - c\n- d",
       "<ul>\n<li><p>a</p>\n<ul>\n<li>b</li>\n<li>c</li>\n</ul>\n</li>\n<li>d</li>\n</ul>\n"},
      {"without a blank line nested markers are text", "- a\n  - b", "<ul>\n<li>a - b</li>\n</ul>\n"},
      {"blank line of blanks between items", "- a\n   \n- b", "<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n"},
      {"table inside an item, two blanks in", "1. Ports:\n\n  | a | b |\n  |---|---|\n  | 1 | 2 |",
       "<ol>\n<li><p>Ports:</p>\n<table><thead><tr><th>a</th><th>b</th></tr></thead><tbody>\n"
       "<tr><td>1</td><td>2</td></tr>\n</tbody></table>\n</li>\n</ol>\n"},
      {"item ends at an unindented line", "- a\nnot in it", "<ul>\n<li>a</li>\n</ul>\n<p>not in it</p>\n"},
      {"paragraph lines are trimmed and joined", "  one  \n two\n## Next",
       "<p>one two</p>\n<h2 id=\"next\">Next</h2>\n"},
      {"paragraph stops at a fence, an item and a table",
       "a\n```\nx\n```\nb\n- c\nd\n| h |\n|---|",
       "<p>a</p>\n<pre><code>x</code></pre>\n<p>b</p>\n<ul>\n<li>c</li>\n</ul>\n<p>d</p>\n"
       "<table><thead><tr><th>h</th></tr></thead><tbody>\n</tbody></table>\n"},
      {"empty text", "", ""},
      {"only blank lines", "\n  \n\t\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rendered r = Render(c.markdown);
    EXPECT_EQ(r.body, c.body);
    // The checker judges the output by itself, so a wanted text that is badly nested fails even
    // when the output matches it.
    EXPECT_EQ(check::nestingProblem(r.body, check::bodyTags()), "");
  }
}

TEST(ManualRender, ContentsHoldLevelTwoHeadingsOnly) {
  // The title and the level-3 heading must be left out; an entry keeps its markup in HTML while
  // its ID is plain.
  Rendered r = Render("# Title\n## Ports and firewall\n### Who needs to reach what\n## Use **bold**\n");
  // Stops the test on a wrong size, since the lines below index into toc.
  ASSERT_EQ(r.toc.size(), 2u);
  EXPECT_EQ(r.toc[0].ID, "ports-and-firewall");
  EXPECT_EQ(r.toc[0].HTML, "Ports and firewall");
  EXPECT_EQ(r.toc[1].ID, "use-bold");
  EXPECT_EQ(r.toc[1].HTML, "Use <strong>bold</strong>");
}

TEST(ManualRender, CrLfLineEndsRenderLikeLineFeeds) {
  // One text with a heading, list, table, fence and paragraph, so a carriage return left behind in
  // any of them would show.
  const char* lf = "# T\n\n- a\n  b\n\n| x | y |\n|---|---|\n| 1 | 2 |\n\n```\ncode\n```\ntext\n";
  std::string crlf;
  for (const char* p = lf; *p; ++p) crlf += *p == '\n' ? std::string("\r\n") : std::string(1, *p);
  Rendered a = Render(lf), b = Render(crlf);
  EXPECT_EQ(a.body, b.body);
  EXPECT_EQ(b.body.find('\r'), std::string::npos);
}

TEST(ManualRender, SlugsRepeat) {
  struct Case {
    std::vector<std::string> titles;
    std::vector<std::string> ids;
  };
  // In the last row the second Ports takes ports-2, so the title "Ports 2" finds its slug in use
  // and gets ports-2-2. In the row before it a title already holds ports-2, so the second Ports
  // moves on to ports-3. A title with no letter or digit falls back to section, and a run of other
  // characters becomes one dash, dropped at the ends.
  const Case cases[] = {
      {{"Ports", "Ports", "Ports!"}, {"ports", "ports-2", "ports-3"}},
      {{"Choosing other ports"}, {"choosing-other-ports"}},
      {{"?!?", "", "..."}, {"section", "section-2", "section-3"}},
      {{"--Getting  started--"}, {"getting-started"}},
      {{"Héllo Wörld"}, {"h-llo-w-rld"}},
      {{"UDP 51820 / TCP 9443"}, {"udp-51820-tcp-9443"}},
      // An id made from a repeat never collides with a title's own slug.
      {{"Ports 2", "Ports", "Ports"}, {"ports-2", "ports", "ports-3"}},
      {{"Ports", "Ports", "Ports 2"}, {"ports", "ports-2", "ports-2-2"}},
  };
  for (const auto& c : cases) {
    // A new renderer for each row, since ids used in one row would otherwise count as repeats in
    // the next.
    renderer r;
    std::vector<std::string> got;
    for (const auto& t : c.titles) got.push_back(r.slug(t));
    EXPECT_EQ(got, c.ids) << c.titles.front();
  }
}

TEST(ManualRender, RepeatedHeadingsInTextGetDistinctIds) {
  Rendered r = Render("## Ports\n## Ports\n## Ports!\n");
  EXPECT_EQ(r.body,
            "<h2 id=\"ports\">Ports</h2>\n<h2 id=\"ports-2\">Ports</h2>\n<h2 id=\"ports-3\">Ports!</h2>\n");
  ASSERT_EQ(r.toc.size(), 3u);
  EXPECT_EQ(r.toc[2].ID, "ports-3");
}

TEST(ManualRender, DeepNestingStaysWellFormed) {
  // Each level is indented two blanks further and opened by a blank line.
  std::string md;
  // The innermost of the 200 items is indented by 398 blanks.
  for (int level = 0; level < 200; ++level) {
    std::string indent(2 * level, ' ');
    md += indent + "- item\n\n";
  }
  Rendered r = Render(md);
  EXPECT_EQ(check::nestingProblem(r.body, check::bodyTags()), "");
  // An empty body would pass the checker too, so this makes sure that a list came out.
  EXPECT_NE(r.body.find("<li>"), std::string::npos);
}

}  // namespace
}  // namespace qv::manual
