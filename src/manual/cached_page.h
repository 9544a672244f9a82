// The manual page as the console serves it: made once per process.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::manual {

struct RenderedPage {
  int status = 200;
  // Response headers in the order they are set.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string html;  // the body bytes
};

// The page of the built-in manual. The first call renders it with its
// version; every later call, from any thread and with any version, returns
// the same page. Concurrent first calls wait for the one rendering.
const RenderedPage& cachedPage(std::string_view version);

// What cachedPage keeps, made fresh (for callers that must not share it).
RenderedPage makePage(std::string_view markdown, std::string_view version);

}  // namespace qv::manual
