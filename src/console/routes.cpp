// The console's HTTP surface: the route table, the guards, the security
// headers and the handlers of the password and the state reply.
#include <boost/asio/co_spawn.hpp>

#include "base/embedded.h"
#include "console/addr.h"
#include "console/alert_service.h"
#include "console/console.h"
#include "console/cross_origin.h"
#include "console/password_cmd.h"
#include "console/probe_proof.h"
#include "console/replies.h"
#include "manual/cached_page.h"
#include "net/router.h"
#include "net/static_files.h"

namespace qv::console {

namespace {

// Request bodies read here hold a password or two, so a small limit does and keeps unauthenticated
// clients from filling memory.
constexpr std::size_t kBodyLimit = 4096;

// Called before the guards and the router, so refusals and static files carry these headers as
// well.
void setSecurityHeaders(ResponseWriter& w) {
  auto& h = w.header();
  h.set("X-Content-Type-Options", "nosniff");
  h.set("X-Frame-Options", "DENY");
  h.set("Referrer-Policy", "no-referrer");
  h.set("Content-Security-Policy", std::string(kSecurityPolicy));
}

// A form on another site cannot add a header of its own, and a script there must first get the
// browser's permission by a CORS preflight. The header's presence thus tells a console request
// from a forged one.
bool hasMarker(const HttpRequest& r) { return r.headers.get("X-QV") == "1"; }

// Wraps a member handler so that routes can name it.
template <class F>
Handler bindMember(Console* c, F f) {
  return [c, f](ResponseWriter& w, HttpRequest& r) -> Task<void> { co_await (c->*f)(w, r); };
}

}  // namespace

// Guard for API routes: the session first, then the marker, and h runs only when both are in
// order. GET and HEAD need no marker, so a handler behind this guard must not change state on
// them.
Handler Console::need(Handler h) {
  return [this, h = std::move(h)](ResponseWriter& w, HttpRequest& r) -> Task<void> {
    if (!auth_->use(&w, r)) {
      writeErr(w, 401, "log in to the console");
      co_return;
    }
    if (r.method != "GET" && r.method != "HEAD" && !hasMarker(r)) {
      writeErr(w, 403, "missing X-QV header");
      co_return;
    }
    co_await h(w, r);
  };
}

// Guard for pages a person opens in the browser: without a session it leads to the start page
// rather than answering with a JSON error.
Handler Console::needPage(Handler h) {
  return [this, h = std::move(h)](ResponseWriter& w, HttpRequest& r) -> Task<void> {
    if (!auth_->use(&w, r)) {
      redirect(w, r, "/", 302);
      co_return;
    }
    co_await h(w, r);
  };
}

// The routes keep this as a plain pointer, so the Console must outlive the returned handler. The
// router itself is shared into that handler and lives as long as it does.
Handler Console::handler() {
  auto router = std::make_shared<Router>();
  const auto* web = embeddedTree("web");
  const auto* dist = embeddedTree("web_dist");

  // These first four routes have no need guard, because they serve a browser that has no session
  // yet or is giving one up. Their handlers do their own checks.
  router->handle("GET /console/api/state", bindMember(this, &Console::hState));
  router->handle("POST /console/api/setup", bindMember(this, &Console::hSetup));
  router->handle("POST /console/api/login", bindMember(this, &Console::hLogin));
  router->handle("POST /console/api/logout", bindMember(this, &Console::hLogout));
  router->handle("POST /console/api/password", need(bindMember(this, &Console::hPassword)));
  router->handle("GET /console/api/overview", need(bindMember(this, &Console::hOverview)));
  router->handle("POST /console/api/servers", need(bindMember(this, &Console::hAdd)));
  router->handle("DELETE /console/api/servers/{name}", need(bindMember(this, &Console::hRemove)));
  router->handle("POST /console/api/pair", need(bindMember(this, &Console::hPair)));
  router->handle("POST /console/api/bridge", need(bindMember(this, &Console::hBridge)));
  // The alert service registers its own routes but gets need passed in, so they can stand behind
  // the same session and marker checks.
  alerts_->addRoutes(*router, [this](Handler h) { return need(std::move(h)); });
  router->handle("/s/{name}/api/", need(bindMember(this, &Console::hProxy)));
  router->handle("/s/{name}/", needPage(bindMember(this, &Console::hDashboardFiles)));
  router->handle("GET /manual", needPage(bindMember(this, &Console::hManual)));
  // Open without a session, like "/" below: needPage redirects to "/", so a guard there would send
  // the browser round in circles.
  router->handle("/ui/", fileServer(dist, "/ui"));
  // The prefix to strip contains the server's name, so the file server is made per request and not
  // once like the others.
  dashboardFiles_ = [dist](ResponseWriter& w, HttpRequest& r) -> Task<void> {
    // "/s/db1/app.js" serves "app.js" of the dashboard tree.
    Handler files = fileServer(dist, "/s/" + r.pathValue("name"));
    co_await files(w, r);
  };
  router->handle("/", fileServer(web));

  bool loopback = loopback_;
  return [router, loopback](ResponseWriter& w, HttpRequest& r) -> Task<void> {
    setSecurityHeaders(w);
    // A page on another site can reach a loopback console through DNS
    // rebinding; such requests carry that site's name as their Host.
    if (loopback && !isLoopbackHostHeader(r.headers.get("Host"))) {
      writeErr(w, 403, "wrong host");
      co_return;
    }
    // A page of another origin (another program on localhost among them)
    // must not use the cookie it sends along: not even to read.
    if (isApiPath(r.path) && fromAnotherOrigin(r)) {
      writeErr(w, 403, "request from another site refused");
      co_return;
    }
    co_await router->serve(w, r);
  };
}

// Answers without a session, since the start page must learn from it whether to show the setup,
// the login or the console.
Task<void> Console::hState(ResponseWriter& w, HttpRequest& r) {
  json::object o;
  // The command is built from the state directory, so only a client on this computer gets it;
  // others get an empty string.
  o["reset_command"] = isLoopback(r.remoteAddr) ? ResetCommand(opt_.StateDir) : std::string();
  o["setup_needed"] = !auth_->hasPassword();
  // Only asks whether the session is good: with nullptr there is no response for the check to
  // write to, unlike in the guards.
  o["logged_in"] = auth_->use(nullptr, r);
  o["name"] = opt_.Name;
  o["version"] = opt_.Version;
  o["product"] = kProduct;
  o["publisher"] = kPublisher;
  o["website"] = kWebsite;
  // Only the window's start sends the header (a page of another site cannot
  // without the browser asking first), and the answer proves the key without
  // giving it away.
  if (auto nonce = r.headers.get(kProbeHeader); validProbeNonce(nonce))
    o["probe"] = probeProof(probeKey_, nonce, boundAddr_);
  writeJSON(w, 200, o);
  co_return;
}

Task<void> Console::hSetup(ResponseWriter& w, HttpRequest& r) {
  if (!hasMarker(r)) {
    writeErr(w, 403, "missing X-QV header");
    co_return;
  }
  // No session can be asked for at this point, so being on the console's own computer takes its
  // place. Otherwise whoever reached a new console first could choose its password.
  if (!isLoopback(r.remoteAddr)) {
    writeErr(w, 403, "set the password from the computer running the console (http://localhost:8480)");
    co_return;
  }
  auto body = co_await readJSONObject(r, kBodyLimit);
  std::string password;
  if (!body || !textMember(*body, "password", password)) {
    writeErr(w, 400, "bad request");
    co_return;
  }
  if (Error e = co_await auth_->setPassword(std::move(password))) {
    writeErr(w, 400, e.text());
    co_return;
  }
  // Logs the browser in at once. It must come before writeOK, because what it sets on the response
  // has to go out with the headers.
  auth_->newSession(w, r.tls);
  writeOK(w);
}

Task<void> Console::hLogin(ResponseWriter& w, HttpRequest& r) {
  auto body = co_await readJSONObject(r, kBodyLimit);
  std::string password;
  if (!body || !textMember(*body, "password", password)) {
    writeErr(w, 400, "bad request");
    co_return;
  }
  if (!hasMarker(r)) {
    writeErr(w, 400, "bad request");
    co_return;
  }
  // Only Match leaves the switch and gets a session; the other outcomes answer and return inside
  // it.
  switch (co_await auth_->checkPassword(std::move(password))) {
    case CheckOutcome::Match:
      break;
    case CheckOutcome::Busy:
      // Busy says nothing about the password, so the client is told to try again in a second and
      // no failed login is logged.
      w.header().set("Retry-After", "1");
      writeErr(w, 429, kChecksBusy);
      co_return;
    case CheckOutcome::Refused:
      // A guessing client must not be able to fill the disk with these lines.
      if (auto leftOut = loginWarnings_.pass()) {
        // pass gives nothing while lines are being held back. Otherwise it gives the number left
        // out: after 12 silent failures the next line carries more_since_last 12, and with 0 the
        // field is omitted.
        if (*leftOut > 0)
          log_.warn("console login failed", {{"from", r.remoteAddr}, {"more_since_last", *leftOut}});
        else
          log_.warn("console login failed", {{"from", r.remoteAddr}});
      }
      writeErr(w, 401, "wrong password");
      co_return;
  }
  auth_->newSession(w, r.tls);
  writeOK(w);
}

Task<void> Console::hLogout(ResponseWriter& w, HttpRequest& r) {
  auth_->logout(w, r);
  writeOK(w);
  co_return;
}

Task<void> Console::hPassword(ResponseWriter& w, HttpRequest& r) {
  auto body = co_await readJSONObject(r, kBodyLimit);
  std::string oldPw, newPw;
  if (!body || !textMember(*body, "old", oldPw) || !textMember(*body, "new", newPw)) {
    writeErr(w, 400, "bad request");
    co_return;
  }
  // Read before the change and handed to it, so that auth knows which session is asking; without a
  // cookie it is empty.
  std::string keep = r.cookie(kSessionCookie).value_or("");
  if (Error e = co_await auth_->change(std::move(oldPw), std::move(newPw), keep)) {
    // The cases are told apart by the error's text, so the wording here and in auth must stay the
    // same. A reworded message would still reach the user, but with status 400 and without the
    // Retry-After header or the warning in the log.
    if (e.text() == kChecksBusy) {
      w.header().set("Retry-After", "1");
      writeErr(w, 429, e.text());
    } else if (e.text() == "the current password is not right") {
      log_.warn("console password change refused: wrong current password", {{"from", r.remoteAddr}});
      writeErr(w, 403, e.text());
    } else {
      writeErr(w, 400, e.text());
    }
    co_return;
  }
  log_.info("console password changed", {{"from", r.remoteAddr}});
  writeOK(w);
}

Task<void> Console::hDashboardFiles(ResponseWriter& w, HttpRequest& r) {
  std::string name = r.pathValue("name");
  // The name comes from the URL and may belong to a server since removed, for instance in a
  // bookmark; that leads back to the start page.
  if (!servers_->get(name)) {
    redirect(w, r, "/", 302);
    co_return;
  }
  co_await dashboardFiles_(w, r);
}

Task<void> Console::hManual(ResponseWriter& w, HttpRequest&) {
  const auto& page = manual::cachedPage(opt_.Version);
  // Headers go in before writeHeader, which sends them. A header the page shares with the security
  // headers is set a second time here.
  for (const auto& [k, v] : page.headers) w.header().set(k, v);
  w.writeHeader(page.status);
  w.write(page.html);
  co_return;
}

}  // namespace qv::console
