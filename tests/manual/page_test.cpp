/*
 * Checks the complete manual page built around rendered Markdown: its head, contents list, style
 * sheet and version line, then the response that wraps it and the copy shared by the process. The
 * page tests call Page and search the text it returns, some also passing it through the nesting
 * checker. makePage adds a status and headers to the same HTML, and cachedPage hands every caller
 * a reference to one page, whose version the first call fixes.
 */
#include "manual/page.h"

#include <gtest/gtest.h>

#include <map>

#include <set>
#include <thread>
#include <vector>

#include "html_nesting.h"
#include "manual/cached_page.h"

namespace qv::manual {
namespace {

TEST(ManualPage, HeadHeaderContentsAndBody) {
  std::string page = Page("# Quorvantis\n\nIntro.\n\n## Getting started\n\n## Use `ports`\n", "v1.29.1");
  const char* const parts[] = {
      "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n",
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">",
      "<meta name=\"robots\" content=\"noindex\">",
      "<title>Quorvantis manual</title>",
      "<style>",
      "<body>\n<div class=\"wrap\">\n<header><b>Quorvantis</b><span>Manual of version v1.29.1. It comes "
      "with the product: this is the one for what runs here.</span></header>\n",
      "<nav aria-label=\"Contents\"><strong>Contents</strong><ol>"
      "<li><a href=\"#getting-started\">Getting started</a></li>"
      "<li><a href=\"#use-ports\">Use <code>ports</code></a></li></ol></nav>\n"
      "<h1 id=\"quorvantis\">Quorvantis</h1>\n<p>Intro.</p>\n",
  };
  size_t pos = 0;
  // Each search starts where the last part was found, so the parts must appear in this order. A
  // missing part leaves pos alone, and the later ones are still checked.
  for (const char* part : parts) {
    size_t at = page.find(part, pos);
    EXPECT_NE(at, std::string::npos) << "missing or out of order: " << part;
    if (at != std::string::npos) pos = at;
  }
  EXPECT_TRUE(page.ends_with("<h2 id=\"use-ports\">Use <code>ports</code></h2>\n</div>\n</body>\n</html>\n"));
  EXPECT_EQ(check::nestingProblem(page, check::pageTags()), "");
}

// The custom properties set by the first ":root{...}" block at or after from.
std::map<std::string, std::string> rootVars(const std::string& css, size_t from) {
  std::map<std::string, std::string> vars;
  size_t open = css.find(":root{", from);
  if (open == std::string::npos) return vars;
  size_t close = css.find('}', open);
  // The 6 is the length of ":root{".
  std::string body = css.substr(open + 6, close - open - 6);
  // In "--bg:#fff;--ink:#000" the first name runs from the dashes to the colon and its value to
  // the semicolon; the search goes on from there, so dashes inside a value are not taken for a
  // name. The last value may lack its semicolon and then runs to the end of the block.
  for (size_t at = body.find("--"); at != std::string::npos; at = body.find("--", at + 1)) {
    size_t colon = body.find(':', at);
    size_t end = body.find(';', colon);
    vars[body.substr(at, colon - at)] = body.substr(colon + 1, end == std::string::npos ? end : end - colon - 1);
    if (end == std::string::npos) break;
    at = end;
  }
  return vars;
}

// Both schemes are whole: every colour the page uses is defined, and the dark
// scheme gives the page's own surfaces, text, lines and links colours of their own.
TEST(ManualPage, StyleSheetCarriesBothSchemes) {
  std::string page = Page("", "v");
  size_t styleAt = page.find("<style>");
  ASSERT_NE(styleAt, std::string::npos);
  std::string css = page.substr(styleAt, page.find("</style>") - styleAt);
  // Reads the first :root block in the sheet, so the light one has to stand ahead of the dark one.
  auto light = rootVars(css, 0);
  size_t darkAt = css.find("@media (prefers-color-scheme:dark)");
  ASSERT_NE(darkAt, std::string::npos);
  auto dark = rootVars(css, darkAt);
  ASSERT_FALSE(light.empty());
  for (size_t at = css.find("var(--"); at != std::string::npos; at = css.find("var(--", at + 1)) {
    // For "var(--bg)" the 4 skips "var(" and keeps the dashes, giving "--bg", the form rootVars
    // uses as its key.
    std::string name = css.substr(at + 4, css.find(')', at) - at - 4);
    EXPECT_TRUE(light.count(name)) << name << " is used but not defined";
  }
  for (const char* surface : {"--bg", "--card", "--ink", "--ink-2", "--hair", "--link"}) {
    ASSERT_TRUE(dark.count(surface)) << surface << " has no dark colour";
    EXPECT_NE(dark[surface], light[surface]) << surface;
  }
  for (const auto& [name, value] : dark) EXPECT_TRUE(light.count(name)) << name << " only in the dark scheme";
  EXPECT_NE(css.find("color-scheme:light dark"), std::string::npos) << "form controls follow the scheme";
}

TEST(ManualPage, EmptyTextHasNoContentsAndAnEmptyBody) {
  std::string page = Page("", "v2");
  EXPECT_EQ(page.find("<nav"), std::string::npos);
  EXPECT_TRUE(page.ends_with("this is the one for what runs here.</span></header>\n</div>\n</body>\n</html>\n"));
}

TEST(ManualPage, VersionIsEscaped) {
  // The version holds all five characters that need escaping.
  std::string page = Page("", "<b>&\"'");
  EXPECT_NE(page.find("Manual of version &lt;b&gt;&amp;&#34;&#39;. It comes"), std::string::npos);
  EXPECT_EQ(check::nestingProblem(page, check::pageTags()), "");
}

TEST(ManualPage, ResponseCarriesTypeAndCaching) {
  RenderedPage p = makePage("# T", "v1");
  EXPECT_EQ(p.status, 200);
  using H = std::vector<std::pair<std::string, std::string>>;
  // The headers are a list of pairs, so their order counts too.
  EXPECT_EQ(p.headers, (H{{"Content-Type", "text/html; charset=utf-8"}, {"Cache-Control", "no-cache"}}));
  EXPECT_EQ(p.html, Page("# T", "v1"));
}

// The only test that touches the process-wide page.
TEST(ManualPage, CachedPageIsMadeOnceForAllCallers) {
  // Sized before the threads start, so each one writes its own slot and nothing moves; the joins
  // come before the reading.
  std::vector<const RenderedPage*> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = &cachedPage("v9." + std::to_string(i)); });
  for (auto& t : threads) t.join();
  std::set<const RenderedPage*> distinct(seen.begin(), seen.end());
  ASSERT_EQ(distinct.size(), 1u);
  const RenderedPage& page = *seen[0];
  // Whichever call came first fixed the version; later ones get the same bytes.
  size_t at = page.html.find("Manual of version v9.");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(&cachedPage("v-later"), &page);
  EXPECT_EQ(page.html.find("v-later"), std::string::npos);
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.headers.size(), 2u);
}

}  // namespace
}  // namespace qv::manual
