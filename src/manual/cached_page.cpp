/*
 * Builds the manual page with its response headers and keeps one shared copy for the process.
 */
#include "manual/cached_page.h"

#include <mutex>

#include "manual/manual_text.h"
#include "manual/page.h"

namespace qv::manual {

RenderedPage makePage(std::string_view markdown, std::string_view version) {
  RenderedPage p;
  p.status = 200;
  p.headers = {{"Content-Type", "text/html; charset=utf-8"}, {"Cache-Control", "no-cache"}};
  p.html = Page(markdown, version);
  return p;
}

const RenderedPage& cachedPage(std::string_view version) {
  static std::once_flag once;
  static RenderedPage page;
  // If rendering throws, the flag stays unset and the next call tries again.
  std::call_once(once, [&] { page = makePage(Markdown(), version); });
  return page;
}

}  // namespace qv::manual
