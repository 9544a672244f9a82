// Fuzz target for the manual's Markdown renderer: any text renders without a
// crash, to HTML whose tags are the renderer's own and are well nested, with
// distinct heading ids.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "../manual/html_nesting.h"
#include "manual/inline.h"
#include "manual/page.h"
#include "manual/render.h"

namespace {

void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

void checkIdsDistinct(const std::string& html) {
  std::set<std::string> ids;
  const std::string key = " id=\"";
  for (size_t at = html.find(key); at != std::string::npos; at = html.find(key, at + 1)) {
    size_t start = at + key.size();
    std::string id = html.substr(start, html.find('"', start) - start);
    if (!ids.insert(id).second) fail("repeated id", id);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view md(reinterpret_cast<const char*>(data), size);
  using namespace qv::manual;

  Rendered r = Render(md);
  if (auto p = check::nestingProblem(r.body, check::bodyTags()); !p.empty()) fail("body", p);
  for (const auto& h : r.toc)
    if (auto p = check::nestingProblem(h.HTML, check::bodyTags()); !p.empty()) fail("contents entry", p);
  checkIdsDistinct(r.body);

  if (auto p = check::nestingProblem(inlineMarkdown(md), check::bodyTags()); !p.empty()) fail("inline", p);

  std::string page = Page(md, md.substr(0, 16));
  if (auto p = check::nestingProblem(page, check::pageTags()); !p.empty()) fail("page", p);
  return 0;
}
