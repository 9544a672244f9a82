/*
 * Checks the HTML page that tells the user the console could not start. The escaping helper is
 * tested alone first, then through the page built from a message and a log path. The page tests
 * search for fragments instead of comparing the whole document, so the markup around those
 * fragments can change without breaking them.
 */
#include "desktop/error_page.h"

#include <gtest/gtest.h>

namespace qv::desktop {
namespace {

TEST(HtmlEscape, EscapesTheFiveCharacters) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"a & b", "a &amp; b"},
      {"it's", "it&#39;s"},
      {"<b>", "&lt;b&gt;"},
      {"say \"hi\"", "say &#34;hi&#34;"},
      {"&amp;", "&amp;amp;"},
      {"żółć · ünïcode", "żółć · ünïcode"},
  };
  // An ampersand is escaped even where it already begins an entity, so "&amp;" becomes "&amp;amp;"
  // and is displayed as it was written. Bytes outside ASCII pass through unchanged.
  for (const auto& c : cases) EXPECT_EQ(htmlEscape(c.in), c.out) << c.in;
}

TEST(ErrorPage, ShowsMessageAndLogPathEscaped) {
  std::string page = errorPage("another <Quorvantis> console & more", "/home/o'neil/\"x\"/desktop.log");
  EXPECT_NE(page.find("<p>another &lt;Quorvantis&gt; console &amp; more</p>"), std::string::npos) << page;
  EXPECT_NE(page.find("Log: /home/o&#39;neil/&#34;x&#34;/desktop.log</p>"), std::string::npos) << page;
  // The raw form must be missing from the whole page, not just from the paragraph checked above.
  EXPECT_EQ(page.find("<Quorvantis>"), std::string::npos);
}

TEST(ErrorPage, FixedTextsAndStyle) {
  // An empty log path keeps its line, with nothing after "Log: ".
  std::string page = errorPage("the console did not start within 15 seconds", "");
  for (const char* want : {"<meta charset=\"utf-8\">", "font-size:15px", "margin:48px", "max-width:640px",
                           "color:#15202b", "font-size:22px\">Quorvantis Console could not start</h1>",
                           "<p>the console did not start within 15 seconds</p>",
                           "<p style=\"color:#6f7c89\">Log: </p>",
                           "<p style=\"color:#6f7c89\">Quorvantis by Vellamor \u00b7 https://quorvantis.com</p>"}) {
    EXPECT_NE(page.find(want), std::string::npos) << want << "\n" << page;
  }
}

TEST(ErrorPage, ScriptInMessageCannotRun) {
  std::string page = errorPage("<script>alert(1)</script><img src=x onerror=alert(2)>", "<script>");
  // Leaving out the closing bracket also catches a tag with attributes. Message and log path both
  // carry a tag, so either one left unescaped fails here.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
}

}  // namespace
}  // namespace qv::desktop
