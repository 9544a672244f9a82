/*
 * Exercises route matching, path cleaning and cookie lookup through table-driven cases. Handlers
 * made by one helper write their own label and the captured path values, so the response body
 * shows which pattern won. Requests go from the fixture through a small wrapper into the router's
 * serve, and the recorded status, body or Location is compared with the table.
 */
#include "net/router.h"

#include <gtest/gtest.h>

#include "support/http_fixture.h"

namespace qv {

namespace {
// The label is held in the closure, not in the coroutine frame, so the Handler must stay alive
// until its Task finishes. For a server named db1, "remove" gives "remove name=db1".
Handler tag(std::string name) {
  return [name](ResponseWriter& w, HttpRequest& r) -> Task<void> {
    std::string out = name;
    for (const auto& [k, v] : r.pathValues) out += " " + k + "=" + v;
    w.write(out);
    co_return;
  };
}

// The patterns overlap on purpose: "/s/db1/api/v1/dashboard" fits the proxy, dash and web
// patterns. Because "/" takes whatever is left, a method mismatch here ends in "web" rather than
// an error status.
Router consoleLikeRouter() {
  Router rt;
  rt.handle("GET /console/api/state", tag("state"));
  rt.handle("POST /console/api/login", tag("login"));
  rt.handle("DELETE /console/api/servers/{name}", tag("remove"));
  rt.handle("/s/{name}/api/", tag("proxy"));
  rt.handle("/s/{name}/", tag("dash"));
  rt.handle("GET /manual", tag("manual"));
  rt.handle("/ui/", tag("ui"));
  rt.handle("/", tag("web"));
  return rt;
}
}  // namespace

TEST(Router, MostSpecificPatternWins) {
  Router rt = consoleLikeRouter();
  // Holds the router by reference, so rt has to outlive each run of h.
  Handler h = [&rt](ResponseWriter& w, HttpRequest& r) { return rt.serve(w, r); };
  struct Case {
    std::string method, target;
    int status;
    std::string body;  // or the Location of a redirect
  } cases[] = {
      {"GET", "/console/api/state", 200, "state"},
      {"HEAD", "/console/api/state", 200, "state"},
      {"DELETE", "/console/api/state", 200, "web"},  // no pattern for the method: falls through to "/"
      {"GET", "/console/api/login", 200, "web"},
      {"DELETE", "/console/api/servers/db1", 200, "remove name=db1"},
      {"GET", "/s/db1/api/v1/dashboard", 200, "proxy name=db1"},
      {"POST", "/s/db1/api/", 200, "proxy name=db1"},
      {"GET", "/s/db1/", 200, "dash name=db1"},
      {"GET", "/s/db1/app.js", 200, "dash name=db1"},
      {"GET", "/s/db1", 301, "/s/db1/"},
      {"GET", "/s/db1/api?x=1", 301, "/s/db1/api/?x=1"},
      {"GET", "/ui", 301, "/ui/"},
      {"GET", "/ui/overview.js", 200, "ui"},
      {"GET", "/manual", 200, "manual"},
      {"POST", "/manual", 200, "web"},
      {"GET", "/manual/", 200, "web"},
      {"GET", "/", 200, "web"},
      {"GET", "/nope/deeper", 200, "web"},
      {"GET", "/s//db1/", 301, "/s/db1/"},
      {"GET", "/ui/../console/api/state?a=b", 301, "/console/api/state?a=b"},
      {"GET", "/./manual", 301, "/manual"},
      {"GET", "/s/db%201/", 200, "dash name=db 1"},
  };
  for (const auto& c : cases) {
    auto r = testing::makeRequest(c.method, c.target);
    // Targets with an escape get their path decoded here, with the query cut off first:
    // "/s/db%201/" becomes "/s/db 1/", hence the space in the expected value.
    if (c.target.find('%') != std::string::npos) unescapePath(c.target.substr(0, c.target.find('?')), r.path);
    auto ex = testing::run(h, r);
    EXPECT_EQ(ex.status, c.status) << c.method << " " << c.target;
    if (c.status == 301) {
      EXPECT_EQ(ex.headers.get("Location"), c.body) << c.target;
    } else {
      EXPECT_EQ(ex.body, c.body) << c.method << " " << c.target;
    }
  }
}

// Needs a router without a "/" pattern, since that one would catch "/other".
TEST(Router, NothingMatchingIs404) {
  Router rt;
  rt.handle("GET /only", tag("only"));
  Handler h = [&rt](ResponseWriter& w, HttpRequest& r) { return rt.serve(w, r); };
  auto r = testing::makeRequest("GET", "/other");
  EXPECT_EQ(testing::run(h, r).status, 404);
}

TEST(Router, CleanPathTable) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", "/"},          {"/", "/"},          {"a", "/a"},           {"/a//b", "/a/b"},
      {"/a/./b/", "/a/b/"}, {"/a/../b", "/b"}, {"/..", "/"},          {"/a/b/..", "/a"},
      {"/a/b/.", "/a/b"}, {"/a/b/../", "/a/"}, {"//", "/"},           {"/s/db1/", "/s/db1/"},
  };
  // A trailing slash survives cleaning, but a final dot segment does not leave one: "/a/b/../"
  // gives "/a/", while "/a/b/.." gives "/a".
  for (const auto& c : cases) EXPECT_EQ(cleanPath(c.in), c.out) << c.in;
}

TEST(Router, CookiesAreFoundByExactName) {
  auto r = testing::makeRequest("GET", "/");
  // The first name merely starts with the wanted one, so a prefix match would return "no". The
  // second header repeats the exact name, and the earlier value must win.
  r.headers.add("Cookie", "a=1; qv_console_x=no; qv_console=tok1");
  r.headers.add("Cookie", "qv_console=tok2");
  EXPECT_EQ(r.cookie("qv_console").value_or(""), "tok1");
  EXPECT_FALSE(r.cookie("missing"));
}

}  // namespace qv
