/*
 * Sends made-up requests straight to the console's HTTP handler and pins the status, headers and
 * often the exact body of the replies. Each fixture test starts a fresh console on its own
 * temporary state directory, so no password, session or server record carries over from another
 * test. Requests go through one helper that keeps the session cookie as a browser would, so the
 * order of calls decides who is asking: anonymous until the first password is set, logged in after
 * it, anonymous again after a logout.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/json.h"
#include "console/console.h"
#include "console/probe_proof.h"
#include "support/http_fixture.h"

namespace qv::console {

namespace {

class RoutesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen letters over the X's, so the template has to be a writable array
    // and not a string literal.
    char tmpl[] = "/tmp/qvroutesXXXXXX";
    dir_ = mkdtemp(tmpl);
    Options o;
    o.StateDir = dir_ + "/state";
    o.Name = "console-test";
    o.Version = "v1.29.1";
    auto c = Console::New(o);
    // A fatal failure here makes the framework skip the test body, so no test calls an unset
    // handler.
    ASSERT_TRUE(c) << c.error().text();
    console_ = std::move(*c);
    handler_ = console_->handler();
  }
  void TearDown() override {
    console_.reset();
    std::filesystem::remove_all(dir_);
  }
  // The default remote address is loopback, because the first password and the reset command are
  // for callers on the console's own computer; tests of distant callers pass another address.
  testing::Exchange call(const std::string& method, const std::string& target, const std::string& body = {},
                         const std::vector<std::pair<std::string, std::string>>& headers = {},
                         const std::string& remote = "127.0.0.1:50000") {
    auto r = testing::makeRequest(method, target, body, remote);
    for (const auto& [k, v] : headers) r.headers.set(k, v);
    if (!cookie_.empty()) r.headers.set("Cookie", "qv_console=" + cookie_);
    auto ex = testing::run(handler_, r);
    // Keeps the value between the first '=' and the next ';', whatever the cookie's name.
    // "qv_console=abc; Path=/" leaves "abc", and the logout's "qv_console=; Path=/; Max-Age=0"
    // leaves an empty string, after which the check above sends no Cookie header.
    for (const auto& c : ex.headers.values("Set-Cookie")) {
      auto v = c.substr(c.find('=') + 1);
      cookie_ = v.substr(0, v.find(';'));
    }
    return ex;
  }
  // Setting the first password also logs in: call() keeps the reply's cookie, so later requests in
  // the test carry a session.
  void setupPassword() {
    auto ex = call("POST", "/console/api/setup", R"({"password":"a good password"})", {{"X-QV", "1"}});
    ASSERT_EQ(ex.status, 200) << ex.body;
    ASSERT_FALSE(cookie_.empty());
  }

  std::string dir_;
  std::unique_ptr<Console> console_;
  Handler handler_;
  std::string cookie_;
};

// The policy is compared whole, so a change of a single directive in the console has to be
// repeated here.
void expectSecurityHeaders(const testing::Exchange& ex, const std::string& what) {
  EXPECT_EQ(ex.headers.get("X-Content-Type-Options"), "nosniff") << what;
  EXPECT_EQ(ex.headers.get("X-Frame-Options"), "DENY") << what;
  EXPECT_EQ(ex.headers.get("Referrer-Policy"), "no-referrer") << what;
  EXPECT_EQ(ex.headers.get("Content-Security-Policy"),
            "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; frame-ancestors 'none'")
      << what;
}

}  // namespace

TEST_F(RoutesFixture, StateReply) {
  auto ex = call("GET", "/console/api/state");
  EXPECT_EQ(ex.status, 200);
  EXPECT_EQ(ex.headers.get("Content-Type"), "application/json");
  EXPECT_EQ(ex.body.rfind(R"({"reset_command":")", 0), 0u) << ex.body;
  // One long needle pins the order of the fields as well as their values, up to the opening quote
  // of the website.
  EXPECT_NE(ex.body.find(R"("setup_needed":true,"logged_in":false,"name":"console-test","version":"v1.29.1","product":"Quorvantis","publisher":"Vellamor","website":")"),
            std::string::npos)
      << ex.body;
  EXPECT_EQ(ex.body.back(), '\n');
  auto far = call("GET", "/console/api/state", "", {}, "192.0.2.7:5000");
  EXPECT_NE(far.body.find(R"("reset_command":"")"), std::string::npos) << "only loopback callers see the command";
}

// The window's probe sends a nonce and gets a proof of the key in the
// state directory; other callers see the reply as it always was.
TEST_F(RoutesFixture, StateReplyProvesTheProbeKeyOnlyWhenAsked) {
  const std::string keyPath = dir_ + "/state/probe.key";
  struct stat st;
  ASSERT_EQ(::stat(keyPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string key = ReadProbeKey(dir_ + "/state");
  ASSERT_EQ(key.size(), 64u);
  const std::string nonce = "0123456789abcdefABCDEF-_";
  // The nonce that works has 24 characters, among them '-' and '_'. The refused ones are 10 and
  // 129 characters long or hold a space.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    bool proves;
  } cases[] = {
      {"no probe", {}, false},
      {"probe", {{"X-QV-Probe", nonce}}, true},
      {"nonce too short", {{"X-QV-Probe", "0123456789"}}, false},
      {"nonce with other characters", {{"X-QV-Probe", "0123456789abcdef 0123"}}, false},
      {"nonce too long", {{"X-QV-Probe", std::string(129, 'a')}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto ex = call("GET", "/console/api/state", "", c.headers);
    ASSERT_EQ(ex.status, 200);
    auto v = jsonParse(ex.body);
    ASSERT_TRUE(v && v->is_object()) << ex.body;
    auto proof = jsonString(v->as_object(), "probe");
    if (c.proves) {
      ASSERT_TRUE(proof) << ex.body;
      EXPECT_EQ(*proof, probeProof(key, nonce, ""));  // not listening: no address yet
      EXPECT_EQ(ex.body.find(key), std::string::npos) << "the key itself never goes out";
    } else {
      EXPECT_FALSE(proof) << ex.body;
    }
  }
}

TEST_F(RoutesFixture, GuardsAnswer401Before403AndServeGetsWithoutMarker) {
  // Session and marker are both missing here, so the 401 shows that the session is checked first.
  auto ex = call("POST", "/console/api/password", "{}");
  EXPECT_EQ(ex.status, 401);
  EXPECT_EQ(ex.body, "{\"error\":\"log in to the console\"}\n");
  setupPassword();
  ex = call("POST", "/console/api/password", R"({"old":"x","new":"y"})");
  EXPECT_EQ(ex.status, 403);
  EXPECT_EQ(ex.body, "{\"error\":\"missing X-QV header\"}\n");
  // From here on session and marker are right and one thing is wrong per request: first a new
  // password of 5 characters, then an old password that does not match.
  ex = call("POST", "/console/api/password", R"({"old":"a good password","new":"short"})", {{"X-QV", "1"}});
  EXPECT_EQ(ex.status, 400);
  EXPECT_EQ(ex.body, "{\"error\":\"use at least 10 characters\"}\n");
  ex = call("POST", "/console/api/password", R"({"old":"wrong password","new":"long enough now"})", {{"X-QV", "1"}});
  EXPECT_EQ(ex.status, 403);
  EXPECT_EQ(ex.body, "{\"error\":\"the current password is not right\"}\n");
}

// Every guarded route: without a session 401 (marker or not), then with a
// session 403 for a changing method without the marker; reading needs no marker.
TEST_F(RoutesFixture, EveryGuardedRouteAsksForASessionThenTheMarker) {
  struct Route {
    std::string method, target;
    int withSessionNoMarker;  // 403, or the status of a read that gets through
  } routes[] = {
      {"GET", "/console/api/overview", 200},
      {"POST", "/console/api/servers", 403},
      {"DELETE", "/console/api/servers/db1", 403},
      {"POST", "/console/api/pair", 403},
      {"POST", "/console/api/bridge", 403},
      {"POST", "/console/api/password", 403},
      {"GET", "/s/db1/api/v1/about", 404},  // through the guard to the proxy: no such server
      {"HEAD", "/s/db1/api/v1/about", 404},
      {"POST", "/s/db1/api/v1/pairing/token", 403},
      {"PUT", "/s/db1/api/v1/x", 403},
      {"DELETE", "/s/db1/api/v1/x", 403},
  };
  for (const auto& r : routes) {
    // No password is set yet, so cookie_ stays empty through this loop; calling setupPassword()
    // earlier would turn the 401 replies into others.
    for (bool marker : {false, true}) {
      std::vector<std::pair<std::string, std::string>> h;
      if (marker) h.push_back({"X-QV", "1"});
      auto ex = call(r.method, r.target, "{}", h);
      EXPECT_EQ(ex.status, 401) << r.method << " " << r.target << " marker " << marker;
      if (r.method != "HEAD") {
        EXPECT_EQ(ex.body, "{\"error\":\"log in to the console\"}\n") << r.target;
      }
    }
  }
  setupPassword();
  // db1 is registered nowhere in this test. Reads of it get through and end in 404, while changing
  // methods stop at 403, so the marker is checked before the server is looked up.
  for (const auto& r : routes) {
    auto ex = call(r.method, r.target, "{}");
    EXPECT_EQ(ex.status, r.withSessionNoMarker) << r.method << " " << r.target;
    if (r.withSessionNoMarker == 403) {
      EXPECT_EQ(ex.body, "{\"error\":\"missing X-QV header\"}\n") << r.target;
    }
    expectSecurityHeaders(ex, r.method + " " + r.target);
  }
  auto wrongMarker = call("POST", "/console/api/servers", "{}", {{"X-QV", "yes"}});
  EXPECT_EQ(wrongMarker.status, 403) << "the marker's value is \"1\"";
}

TEST_F(RoutesFixture, SetupLoginLogout) {
  auto ex = call("POST", "/console/api/setup", R"({"password":"a good password"})");
  EXPECT_EQ(ex.status, 403);
  EXPECT_EQ(ex.body, "{\"error\":\"missing X-QV header\"}\n");
  // The marker is right this time; the address that is not loopback is the sole reason for the
  // refusal.
  ex = call("POST", "/console/api/setup", R"({"password":"a good password"})", {{"X-QV", "1"}}, "192.0.2.7:5000");
  EXPECT_EQ(ex.status, 403);
  EXPECT_EQ(ex.body,
            "{\"error\":\"set the password from the computer running the console (http://localhost:8480)\"}\n");
  ex = call("POST", "/console/api/setup", R"(["not an object"])", {{"X-QV", "1"}});
  EXPECT_EQ(ex.status, 400);
  // The number has 11 digits, which would be long enough for a password, so the 400 comes from its
  // type and not its size.
  ex = call("POST", "/console/api/setup", R"({"password": 12345678901})", {{"X-QV", "1"}});
  EXPECT_EQ(ex.status, 400);
  setupPassword();
  EXPECT_NE(call("GET", "/console/api/state").body.find(R"("setup_needed":false,"logged_in":true)"), std::string::npos);

  // Logout asks for no marker. Its cookie with an empty value also empties cookie_, so the state
  // request after it comes from an anonymous caller.
  ex = call("POST", "/console/api/logout");
  EXPECT_EQ(ex.status, 200);
  EXPECT_EQ(ex.body, "{\"ok\":true}\n");
  EXPECT_EQ(ex.headers.get("Set-Cookie"), "qv_console=; Path=/; Max-Age=0");
  EXPECT_NE(call("GET", "/console/api/state").body.find(R"("logged_in":false)"), std::string::npos);

  // Without the marker, login answers 400, unlike the guarded routes with their 403.
  EXPECT_EQ(call("POST", "/console/api/login", R"({"password":"a good password"})").status, 400) << "no marker";
  EXPECT_EQ(call("POST", "/console/api/login", "{bad json", {{"X-QV", "1"}}).status, 400);
  ex = call("POST", "/console/api/login", R"({"password":"a bad password"})", {{"X-QV", "1"}});
  EXPECT_EQ(ex.status, 401);
  EXPECT_EQ(ex.body, "{\"error\":\"wrong password\"}\n");
  ex = call("POST", "/console/api/login", R"({"password":"a good password","extra":1})", {{"X-QV", "1"}});
  EXPECT_EQ(ex.status, 200);
}

TEST_F(RoutesFixture, PagesAndFiles) {
  // An empty location means that the header is not compared. The redirect of "/s/db1" adds the
  // slash that lets relative links of the dashboard resolve below "/s/db1/".
  struct Case {
    std::string method, target;
    int status;
    std::string location;
  } anonymous[] = {
      {"GET", "/s/nosuch/", 302, "/"},
      {"GET", "/s/db1", 301, "/s/db1/"},
      {"GET", "/manual", 302, "/"},
      {"GET", "/ui/", 200, ""},
      {"GET", "/ui/index.html", 301, "./"},
      {"GET", "/", 200, ""},
      {"GET", "/console.js", 200, ""},
      {"GET", "/index.html", 301, "./"},
      {"DELETE", "/console/api/state", 404, ""},
      {"GET", "/no-such-file", 404, ""},
  };
  // Without a session, the manual redirects to the front page where the API would answer 401. The
  // security headers are expected on redirects and 404 replies too.
  for (const auto& c : anonymous) {
    auto ex = call(c.method, c.target);
    EXPECT_EQ(ex.status, c.status) << c.method << " " << c.target;
    if (!c.location.empty()) {
      EXPECT_EQ(ex.headers.get("Location"), c.location) << c.target;
    }
    expectSecurityHeaders(ex, c.target);
  }
  EXPECT_EQ(call("GET", "/console.js").headers.get("Content-Type"), "text/javascript; charset=utf-8");
  setupPassword();
  EXPECT_EQ(call("GET", "/s/nosuch/").status, 302) << "unknown servers redirect with a session too";
  ServerRec db1;
  db1.Name = "db1";
  ASSERT_FALSE(console_->servers().put(db1));
  auto dash = call("GET", "/s/db1/");
  EXPECT_EQ(dash.status, 200);
  EXPECT_EQ(dash.headers.get("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(call("GET", "/s/db1/index.html").headers.get("Location"), "./");
  EXPECT_EQ(call("GET", "/s/db1/nosuch.js").status, 404);
  auto manual = call("GET", "/manual");
  EXPECT_EQ(manual.status, 200);
  EXPECT_NE(manual.body.find("v1.29.1"), std::string::npos);
  expectSecurityHeaders(manual, "manual");
}

TEST_F(RoutesFixture, ForeignHostNamesAreRefused) {
  // The caller's address is still loopback, so the Host header alone causes the refusal. It covers
  // a foreign name that was made to resolve to this computer.
  auto ex = call("GET", "/console/api/state", "", {{"Host", "rebound.example:8480"}});
  EXPECT_EQ(ex.status, 403);
  EXPECT_EQ(ex.body, "{\"error\":\"wrong host\"}\n");
  expectSecurityHeaders(ex, "wrong host");
  ex = call("POST", "/console/api/setup", R"({"password":"a good password"})",
            {{"X-QV", "1"}, {"Host", "rebound.example"}});
  EXPECT_EQ(ex.status, 403);
  EXPECT_EQ(call("GET", "/console/api/state", "", {{"Host", "[::1]:8480"}}).status, 200);
}

TEST_F(RoutesFixture, SecondConsoleOnTheSameDirectoryInThisProcessIsRefused) {
  Options o;
  o.StateDir = dir_ + "/state";
  // The fixture's console is still alive and holds the directory, so starting another on it has to
  // fail with an error that names the path.
  auto second = Console::New(o);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().text(), "another Quorvantis console already uses " + dir_ + "/state");
}

}  // namespace qv::console

namespace qv::console {

// What a browser says about a request's origin decides, on every API path:
// another origin's page (another port of localhost is one) is refused even
// for reading; the console's own pages and programs without those headers are not.
TEST_F(RoutesFixture, RequestsFromOtherOriginsAreRefusedOnTheApi) {
  setupPassword();
  // Two of the Origin cases differ from the console's own origin in one part, the port or the
  // scheme; "null" is what browsers send for an opaque origin. "none" marks a request the user
  // started directly, such as a typed address.
  struct Case {
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
  } cases[] = {
      {{{"Sec-Fetch-Site", "same-site"}}, 403},
      {{{"Sec-Fetch-Site", "cross-site"}}, 403},
      {{{"Origin", "http://localhost:3000"}}, 403},
      {{{"Origin", "https://localhost:8480"}}, 403},
      {{{"Origin", "null"}}, 403},
      {{{"Sec-Fetch-Site", "same-origin"}, {"Origin", "http://localhost:8480"}}, 200},
      {{{"Sec-Fetch-Site", "none"}}, 200},
      {{}, 200},
  };
  for (const auto& c : cases) {
    for (const std::string target : {"/console/api/overview", "/console/api/state"}) {
      auto ex = call("GET", target, "", c.headers);
      EXPECT_EQ(ex.status, c.status) << target << " " << (c.headers.empty() ? "" : c.headers[0].second);
      if (c.status == 403) {
        EXPECT_EQ(ex.body, "{\"error\":\"request from another site refused\"}\n");
      }
    }
  }
  // db1 is not registered, yet the answer is 403 and not 404: the origin is checked before the
  // lookup.
  auto proxied = call("GET", "/s/db1/api/v1/about", "", {{"Sec-Fetch-Site", "same-site"}});
  EXPECT_EQ(proxied.status, 403);
  auto login = call("POST", "/console/api/login", R"({"password":"a good password"})",
                    {{"X-QV", "1"}, {"Origin", "http://localhost:3000"}});
  EXPECT_EQ(login.status, 403) << "no login from another site's page";
  auto page = call("GET", "/", "", {{"Sec-Fetch-Site", "cross-site"}});
  EXPECT_EQ(page.status, 200) << "pages still open from a link";
}

// The proxy forwards only the dashboards' methods.
TEST_F(RoutesFixture, ProxyRefusesOtherMethods) {
  setupPassword();
  for (const std::string method : {"CONNECT", "TRACE", "OPTIONS", "PATCH"}) {
    // Session and marker are given and db1 is unknown, so a 405 shows that the method is judged
    // before the lookup that would give 404.
    auto ex = call(method, "/s/db1/api/v1/about", "", {{"X-QV", "1"}});
    EXPECT_EQ(ex.status, 405) << method;
    EXPECT_EQ(ex.headers.get("Allow"), "GET, HEAD, POST, PUT, DELETE") << method;
  }
}

}  // namespace qv::console
