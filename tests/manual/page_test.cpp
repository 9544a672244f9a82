#include "manual/page.h"

#include <gtest/gtest.h>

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
  for (const char* part : parts) {
    size_t at = page.find(part, pos);
    EXPECT_NE(at, std::string::npos) << "missing or out of order: " << part;
    if (at != std::string::npos) pos = at;
  }
  EXPECT_TRUE(page.ends_with("<h2 id=\"use-ports\">Use <code>ports</code></h2>\n</div>\n</body>\n</html>\n"));
  EXPECT_EQ(check::nestingProblem(page, check::pageTags()), "");
}

TEST(ManualPage, StyleSheetCarriesBothSchemes) {
  std::string page = Page("", "v");
  for (const char* colour : {"#eef0f3", "#0f151b", "#fff", "#1b2530", "#121a23", "#e7ecf0", "#4a5663",
                             "#a9b4bf", "#d5dae0", "#2b3642", "#1c5cab", "#7ab3f0", "#0b1015",
                             "prefers-color-scheme:dark", "max-width:900px", "max-width:640px"})
    EXPECT_NE(page.find(colour), std::string::npos) << colour;
}

TEST(ManualPage, EmptyTextHasNoContentsAndAnEmptyBody) {
  std::string page = Page("", "v2");
  EXPECT_EQ(page.find("<nav"), std::string::npos);
  EXPECT_TRUE(page.ends_with("this is the one for what runs here.</span></header>\n</div>\n</body>\n</html>\n"));
}

TEST(ManualPage, VersionIsEscaped) {
  std::string page = Page("", "<b>&\"'");
  EXPECT_NE(page.find("Manual of version &lt;b&gt;&amp;&#34;&#39;. It comes"), std::string::npos);
  EXPECT_EQ(check::nestingProblem(page, check::pageTags()), "");
}

TEST(ManualPage, ResponseCarriesTypeAndCaching) {
  RenderedPage p = makePage("# T", "v1");
  EXPECT_EQ(p.status, 200);
  using H = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(p.headers, (H{{"Content-Type", "text/html; charset=utf-8"}, {"Cache-Control", "no-cache"}}));
  EXPECT_EQ(p.html, Page("# T", "v1"));
}

// The only test that touches the process-wide page.
TEST(ManualPage, CachedPageIsMadeOnceForAllCallers) {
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
