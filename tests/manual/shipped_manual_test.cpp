// Checks on the manual text that ships in the program.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "html_nesting.h"
#include "manual/manual_text.h"
#include "manual/page.h"
#include "manual/render.h"

namespace qv::manual {
namespace {

// Values of every attribute `attr` ("id" or "href") in the HTML.
std::vector<std::string> attributeValues(const std::string& html, const std::string& attr) {
  std::vector<std::string> out;
  // The leading space keeps longer attribute names out: a search for id does not stop at data-id.
  // With href="#updates" the value starts right after the opening quote and runs to the next one,
  // giving #updates.
  const std::string key = " " + attr + "=\"";
  for (size_t at = html.find(key); at != std::string::npos; at = html.find(key, at + 1)) {
    size_t start = at + key.size();
    out.push_back(html.substr(start, html.find('"', start) - start));
  }
  return out;
}

// The HTML with every code element and code block removed.
std::string withoutCode(std::string html) {
  // The search resumes at the same position, not one past it, because the erase moves the
  // following text there; of two adjacent code elements the second would otherwise be missed. The
  // 7 is the length of the closing tag.
  for (size_t at = html.find("<code>"); at != std::string::npos; at = html.find("<code>", at)) {
    size_t end = html.find("</code>", at);
    html.erase(at, end + 7 - at);
  }
  return html;
}

TEST(ShippedManual, EmbeddedTextIsTheSourceFile) {
  // Binary mode, since the comparison is byte for byte and must not see translated line ends. The
  // size check at the end keeps two empty texts from passing as equal.
  std::ifstream f(QV_MANUAL_MD_PATH, std::ios::binary);
  ASSERT_TRUE(f) << QV_MANUAL_MD_PATH;
  std::string source((std::istreambuf_iterator<char>(f)), {});
  EXPECT_EQ(Markdown(), source);
  EXPECT_GT(source.size(), 30000u);
}

TEST(ShippedManual, StartsWithTheProductTitle) {
  Rendered r = Render(Markdown());
  EXPECT_TRUE(r.body.starts_with("<h1 id=\"")) << r.body.substr(0, 80);
  size_t titleEnd = r.body.find("</h1>");
  // The test must stop here without a closing tag: substr with npos would take the whole body, and
  // the name could then be found anywhere in it.
  ASSERT_NE(titleEnd, std::string::npos);
  EXPECT_NE(r.body.substr(0, titleEnd).find("Quorvantis"), std::string::npos);
  EXPECT_EQ(r.body.find("<h1", 1), std::string::npos) << "only one level-1 title";
}

TEST(ShippedManual, EveryChapterIsALevelTwoHeading) {
  Rendered r = Render(Markdown());
  std::set<std::string> chapters;
  // Only membership is checked below: a further chapter or a new order passes, a changed id fails.
  for (const auto& h : r.toc) chapters.insert(h.ID);
  const char* const expected[] = {
      "getting-started",
      "supported-distributions",
      "ports-and-firewall",
      "what-protects-the-data",
      "copying-the-data-from-a-busy-master",
      "monitoring",
      "updates",
      "site-files",
      "the-console-in-a-browser",
      "the-console-password",
      "promoting-a-replica-by-hand",
      "the-advisor",
      "going-back-in-time",
  };
  for (const char* id : expected) EXPECT_TRUE(chapters.contains(id)) << "missing chapter " << id;
}

TEST(ShippedManual, SectionsCoverTheirTopics) {
  // Sections (level 3) the chapters promise.
  std::string body = Render(Markdown()).body;
  // Each entry includes the closing quote, so that an id such as metrics-2 cannot stand in for
  // metrics.
  const char* const sections[] = {
      "id=\"who-needs-to-reach-what\"",  "id=\"choosing-other-ports\"",
      "id=\"read-only-replicas\"",       "id=\"a-restarting-master-waits-for-its-replica\"",
      "id=\"decisions-left-to-a-person\"", "id=\"a-former-master-with-transactions-of-its-own\"",
      "id=\"metrics\"",                  "id=\"an-outside-probe\"",
      "id=\"sizing\"",                   "id=\"location\"",
      "id=\"retention\"",                "id=\"markers\"",
      "id=\"a-copy-next-to-production\"", "id=\"a-full-rollback\"",
      "id=\"restoring-by-hand\"",
  };
  for (const char* s : sections) EXPECT_NE(body.find(s), std::string::npos) << s;
}

TEST(ShippedManual, EveryInternalLinkResolves) {
  std::string page = Page(Markdown(), "v1.29.1");
  std::vector<std::string> ids = attributeValues(page, "id");
  std::set<std::string> idSet(ids.begin(), ids.end());
  // The set drops duplicates, so the sizes differ as soon as one id occurs twice.
  EXPECT_EQ(idSet.size(), ids.size()) << "ids repeat";
  size_t internal = 0;
  for (const auto& href : attributeValues(page, "href")) {
    if (!href.starts_with("#")) {
      EXPECT_TRUE(href.starts_with("https://")) << href;
      continue;
    }
    ++internal;
    EXPECT_TRUE(idSet.contains(href.substr(1))) << "dangling link " << href;
  }
  // Without this count the loop above would also pass on a page that has no links.
  EXPECT_GT(internal, 13u) << "the contents box and the text link to the headings";
}

TEST(ShippedManual, UsesOnlyTheSupportedSubset) {
  // Code goes first, because it may show these very marks as its text.
  std::string body = withoutCode(Render(Markdown()).body);
  // A link or bold text the renderer did not take would show its markup.
  EXPECT_EQ(body.find("]("), std::string::npos) << body.substr(body.find("]("), 80);
  // The message is built only when the check fails, so find has a position by then; with npos,
  // substr would throw.
  EXPECT_EQ(body.find("**"), std::string::npos) << body.substr(body.find("**"), 80);
  EXPECT_EQ(body.find('`'), std::string::npos) << body.substr(body.find('`'), 80);
  EXPECT_EQ(body.find("<p>#"), std::string::npos) << "a heading that did not parse";
}

TEST(ShippedManual, PageIsWellNested) {
  std::string page = Page(Markdown(), "v1.29.1");
  EXPECT_EQ(check::nestingProblem(page, check::pageTags()), "");
}

}  // namespace
}  // namespace qv::manual
