/*
 * Checks the rules that keep the desktop window on the console's own pages. An address is first
 * reduced to its origin, meaning scheme, host and port; the navigation decision then weighs a
 * target address against the console's origin and allows it, sends it to the outside browser or
 * refuses it.
 */
#include "desktop/window_origin.h"

#include <gtest/gtest.h>

namespace qv::desktop {
namespace {

TEST(WindowOrigin, OriginsOfWebAddresses) {
  struct Case {
    const char* url;
    const char* origin;
  } cases[] = {
      {"http://localhost:8480/", "http://localhost:8480"},
      {"HTTP://LocalHost:8480/manual#x", "http://localhost:8480"},
      {"http://localhost:80/a", "http://localhost"},
      {"https://example.com:443/", "https://example.com"},
      {"https://example.com:8443", "https://example.com:8443"},
      {"http://[::1]:8480/", "http://[::1]:8480"},
      {"http://user:pw@localhost:8480/", "http://localhost:8480"},
      {"mailto:x@example.com", ""},
      {"file:///etc/passwd", ""},
      {"http:///nohost", ""},
      {"not a url", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(originOf(c.url), c.origin) << c.url;
}

TEST(WindowOrigin, TheWindowKeepsToTheConsolesPages) {
  const char* console = "http://localhost:8480";
  struct Case {
    const char* url;
    const char* origin;
    Navigation want;
  } cases[] = {
      {"http://localhost:8480/manual", console, Navigation::Allow},
      {"http://localhost:8480/s/db1/?x=1", console, Navigation::Allow},
      {"about:blank", console, Navigation::Allow},
      {"blob:http://localhost:8480/6f1c", console, Navigation::Allow},
      {"https://example.com/docs", console, Navigation::OpenOutside},
      {"http://localhost:8481/", console, Navigation::OpenOutside},  // another port is another program
      {"https://localhost:8480/", console, Navigation::OpenOutside},
      {"http://127.0.0.1:8480/", console, Navigation::OpenOutside},  // another origin to the browser's storage
      {"blob:https://example.com/6f1c", console, Navigation::Refuse},
      {"data:text/html,<p>hi", console, Navigation::Refuse},
      {"file:///etc/passwd", console, Navigation::Refuse},
      {"mailto:x@example.com", console, Navigation::Refuse},
      {"javascript:alert(1)", console, Navigation::Refuse},
      // The error page belongs to no console: web addresses go to the browser.
      {"https://quorvantis.com", "", Navigation::OpenOutside},
      {"about:blank", "", Navigation::Allow},
      {"data:text/html,x", "", Navigation::Refuse},
  };
  // A blob: address is judged by the origin inside it, and a foreign one is refused, not opened
  // outside. An empty console origin must not count as a match for addresses that have no web
  // origin themselves, so data: stays refused on the error page too.
  for (const auto& c : cases) EXPECT_EQ(decideNavigation(c.url, c.origin), c.want) << c.url << " in " << c.origin;
}

}  // namespace
}  // namespace qv::desktop
