/*
 * Assembles the page by appending to one string. The text is rendered first, because the contents
 * box stands before the body but needs its headings.
 */
#include "manual/page.h"

#include "manual/escape.h"
#include "manual/render.h"
#include "manual/style.h"

namespace qv::manual {

std::string Page(std::string_view markdown, std::string_view version) {
  Rendered r = Render(markdown);
  std::string p;
  p.reserve(r.body.size() + kStyleSheet.size() + 4096);
  p += "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
       "<meta name=\"robots\" content=\"noindex\">\n"
       "<title>Quorvantis manual</title>\n<style>";
  p += kStyleSheet;
  p += "</style>\n</head>\n<body>\n<div class=\"wrap\">\n";
  p += "<header><b>Quorvantis</b><span>Manual of version ";
  // The version is plain text and must be escaped; the body is already HTML.
  appendEscaped(p, version);
  p += ". It comes with the product: this is the one for what runs here.</span></header>\n";
  if (!r.toc.empty()) {
    p += "<nav aria-label=\"Contents\"><strong>Contents</strong><ol>";
    // Neither part is escaped again: an id holds just a-z, 0-9 and dashes, and the title has been
    // through inlineMarkdown.
    for (const auto& h : r.toc) p += "<li><a href=\"#" + h.ID + "\">" + h.HTML + "</a></li>";
    p += "</ol></nav>\n";
  }
  p += r.body;
  p += "</div>\n</body>\n</html>\n";
  return p;
}

}  // namespace qv::manual
