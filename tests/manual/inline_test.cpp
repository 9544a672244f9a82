/*
 * Feeds short pieces of Markdown to inlineMarkdown and compares the whole HTML text it returns, so
 * a stray blank or a wrong escape fails as surely as a missing tag. One table covers escaping,
 * code spans, bold, links and the ways these overlap; text that does not qualify as markup must
 * come out as written, only escaped. A second test puts many code spans into one text.
 */
#include "manual/inline.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::manual {
namespace {

TEST(ManualInline, Cases) {
  struct Case {
    const char* name;
    // A std::string rather than a plain pointer because one case holds NUL bytes: it passes the
    // length 9 so that the text is not cut at the first NUL, and expects each NUL back as the
    // three bytes of U+FFFD.
    std::string text;
    std::string html;
  };
  const Case cases[] = {
      {"escaping", "a < b & 'c' \"d\" > e", "a &lt; b &amp; &#39;c&#39; &#34;d&#34; &gt; e"},
      {"code span", "run `sudo quorvantis pair`", "run <code>sudo quorvantis pair</code>"},
      {"code spans keep their order", "`a` and `b`", "<code>a</code> and <code>b</code>"},
      {"code span content escaped", "`a < b && c`", "<code>a &lt; b &amp;&amp; c</code>"},
      {"empty backtick pair", "`` x", "`` x"},
      {"unclosed backtick", "`open", "`open"},
      {"second backtick of a pair opens", "``a`", "`<code>a</code>"},
      {"bold", "a **word** b", "a <strong>word</strong> b"},
      {"bold inside code stays", "`**word**`", "<code>**word**</code>"},
      {"bold needs content", "****", "****"},
      {"single star inside breaks bold", "**a*b**", "**a*b**"},
      {"link to heading", "[start](#getting-started)", "<a href=\"#getting-started\">start</a>"},
      {"https link", "see [site](https://example.com/a?b=1&c=2)",
       "see <a href=\"https://example.com/a?b=1&amp;c=2\">site</a>"},
      {"http link stays", "[site](http://example.com)", "[site](http://example.com)"},
      {"relative link stays", "[doc](docs/a.md)", "[doc](docs/a.md)"},
      {"javascript link stays", "[x](javascript:alert(1))", "[x](javascript:alert(1))"},
      {"blank in target", "[a](#x y)", "[a](#x y)"},
      {"empty text", "[](#x)", "[](#x)"},
      {"brackets inside code stay", "`[a](#x)`", "<code>[a](#x)</code>"},
      {"code inside link text", "[`cfg`](#cfg)", "<a href=\"#cfg\"><code>cfg</code></a>"},
      {"bold inside link text", "[**a**](#a)", "<a href=\"#a\"><strong>a</strong></a>"},
      {"link inside bold", "**[a](#a)**", "<strong><a href=\"#a\">a</a></strong>"},
      {"two links", "[a](#a), [b](#b)", "<a href=\"#a\">a</a>, <a href=\"#b\">b</a>"},
      {"refused link then good one", "[a](ftp://x) [b](#b)", "[a](ftp://x) <a href=\"#b\">b</a>"},
      // Matches that would put a tag inside an address or cut an element in
      // two stay as written.
      {"bold across the target", "**[a](#x**)", "<strong>[a](#x</strong>)"},
      {"bold across the text", "[a **b](#x) c**", "[a <strong>b](#x) c</strong>"},
      {"code span in target", "[x](#`a`)", "[x](#<code>a</code>)"},
      {"NUL is not a placeholder", std::string("a\0" "0\0" "b `c`", 9),
       "a\xEF\xBF\xBD" "0\xEF\xBF\xBD" "b <code>c</code>"},
  };
  // The name tells the rows apart in a failure, and the rows after it still run.
  for (const auto& c : cases) EXPECT_EQ(inlineMarkdown(c.text), c.html) << c.name;
}

TEST(ManualInline, ManyCodeSpansComeBackInPlace) {
  std::string text, want;
  // Numbers 0 to 24 reach two digits, so mixing up c1 and c10 would show.
  for (int i = 0; i < 25; ++i) {
    text += "`c" + std::to_string(i) + "` ";
    want += "<code>c" + std::to_string(i) + "</code> ";
  }
  EXPECT_EQ(inlineMarkdown(text), want);
}

}  // namespace
}  // namespace qv::manual
