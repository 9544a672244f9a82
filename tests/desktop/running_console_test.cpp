/*
 * Checks how a console already running on an address is recognised as this user's own. The probe
 * sends a fresh nonce, and the reply must name the product and carry a proof made from the shared
 * key, that nonce and the address asked. A local fake server plays the other side and builds its
 * replies from each request, so single ingredients of the proof can be made wrong. A recognised
 * console gives its URL; everything else gives an empty string.
 */
#include "desktop/running_console.h"

#include <gtest/gtest.h>

#include "console/probe_proof.h"
#include "fake_server.h"

namespace qv::desktop {
namespace {

const std::string kKey(64, 'a');

// Content-Length is taken from the body as passed, so placeholders must be filled in before this
// call. A non-empty extra must end with its own line break, because the blank line follows it
// directly.
std::string reply(const std::string& status, const std::string& body, const std::string& extra = "") {
  return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
}

// A header's value in a request head, empty without it.
std::string headerOf(const std::string& request, const std::string& name) {
  // The leading line break ties the match to the start of a header line, so the name cannot match
  // inside another header's value. The comparison is case-sensitive.
  const std::string h = "\r\n" + name + ": ";
  auto at = request.find(h);
  if (at == std::string::npos) return {};
  at += h.size();
  return request.substr(at, request.find("\r\n", at) - at);
}

std::string nonceOf(const std::string& request) { return headerOf(request, console::kProbeHeader); }

// How a server makes the proof that stands for "$PROOF" in its reply.
struct Answer {
  std::string key;
  std::string address;  // empty: the server's own
  std::string nonce;    // empty: the request's
};

TEST(RunningConsole, RecognisesOnlyThisUsersConsoleOfThisProduct) {
  // $PROOF is replaced for each request, because the nonce is known only once the probe has
  // arrived.
  const std::string ours = R"({"product":"Quorvantis","version":"v1.29.1","probe":"$PROOF"})";
  struct Case {
    const char* name;
    std::function<std::string(const std::string& body)> wrap;
    std::string body;
    Answer how;
    bool found;
  } cases[] = {
      {"ours", [](auto b) { return reply("200 OK", b); }, ours, {kKey, "", ""}, true},
      {"ours with error status", [](auto b) { return reply("401 Unauthorized", b); }, ours, {kKey, "", ""}, true},
      {"chunked",
       [](auto b) {
         // Chunk sizes must be written in hexadecimal.
         auto hex = [](size_t n) {
           char buf[16];
           std::snprintf(buf, sizeof buf, "%zx", n);
           return std::string(buf);
         };
         // The first chunk holds just the five bytes {"pro, so the product member is found only if
         // the chunks are joined before the JSON is read.
         return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n" + b.substr(0, 5) + "\r\n" +
                hex(b.size() - 5) + "\r\n" + b.substr(5) + "\r\n0\r\n\r\n";
       },
       ours, {kKey, "", ""}, true},
      {"no length, ends with the connection", [](auto b) { return "HTTP/1.0 200 OK\r\n\r\n" + b; }, ours, {kKey, "", ""},
       true},
      {"says it is ours, proves nothing", [](auto b) { return reply("200 OK", b); }, R"({"product":"Quorvantis"})",
       {kKey, "", ""}, false},
      {"proof with another key", [](auto b) { return reply("200 OK", b); }, ours, {std::string(64, 'b'), "", ""}, false},
      {"proof for another address: a relayed probe", [](auto b) { return reply("200 OK", b); }, ours,
       {kKey, "127.0.0.1:8480", ""}, false},
      {"proof for another nonce: a replayed answer", [](auto b) { return reply("200 OK", b); }, ours,
       {kKey, "", "0123456789abcdef0123456789abcdef"}, false},
      {"proof not text", [](auto b) { return reply("200 OK", b); }, R"({"product":"Quorvantis","probe":1})",
       {kKey, "", ""}, false},
      {"other product with a proof", [](auto b) { return reply("200 OK", b); },
       R"({"product":"Grafana","probe":"$PROOF"})", {kKey, "", ""}, false},
      {"product in other case", [](auto b) { return reply("200 OK", b); },
       R"({"product":"quorvantis","probe":"$PROOF"})", {kKey, "", ""}, false},
      {"array", [](auto b) { return reply("200 OK", b); }, R"(["Quorvantis","$PROOF"])", {kKey, "", ""}, false},
      {"html", [](auto b) { return reply("200 OK", b); }, "<html>Quorvantis $PROOF</html>", {kKey, "", ""}, false},
      {"empty body", [](auto b) { return reply("404 Not Found", b); }, "", {kKey, "", ""}, false},
      {"body cut short",
       [](auto b) { return "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + b; }, ours, {kKey, "", ""}, false},
      {"not http", [](auto) { return std::string("SSH-2.0-OpenSSH_9.2\r\n"); }, "", {kKey, "", ""}, false},
      {"nothing", [](auto) { return std::string(); }, "", {kKey, "", ""}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This runs on the server's thread and refers to c, which is fine because the server is
    // destroyed, and its thread joined, before the loop moves on.
    FakeServer s([&](const std::string& request) {
      // The probe names the address it asks in its Host header.
      std::string address = c.how.address.empty() ? headerOf(request, "Host") : c.how.address;
      std::string nonce = c.how.nonce.empty() ? nonceOf(request) : c.how.nonce;
      std::string body = c.body;
      // Bodies without the placeholder are sent as they are, which gives the cases that offer no
      // proof.
      if (auto at = body.find("$PROOF"); at != std::string::npos)
        body.replace(at, 6, console::probeProof(c.how.key, nonce, address));
      // Wrapping comes last, so that lengths and chunk sizes count the real proof and not the
      // placeholder.
      return c.wrap(body);
    });
    std::string got = runningConsole(s.address(), kKey);
    EXPECT_EQ(got, c.found ? "http://localhost:" + std::to_string(s.port()) + "/" : "");
  }
}

TEST(RunningConsole, AsksForTheStateReplyWithAFreshNonce) {
  std::vector<std::string> nonces;
  FakeServer s([&](const std::string& request) {
    // EXPECT is needed here: ASSERT returns without a value, which a lambda returning a string
    // does not allow.
    EXPECT_TRUE(request.starts_with("GET /console/api/state HTTP/1.1\r\n")) << request;
    EXPECT_NE(request.find("\r\nHost: 127.0.0.1:"), std::string::npos) << request;
    nonces.push_back(nonceOf(request));
    return reply("200 OK", R"({"product":"Quorvantis"})");
  });
  runningConsole(s.address(), kKey);
  runningConsole(s.address(), kKey);
  // Each call makes one request, even though this reply carries no proof and the calls find no
  // console.
  ASSERT_EQ(nonces.size(), 2u);
  EXPECT_TRUE(console::validProbeNonce(nonces[0])) << nonces[0];
  // A nonce used twice would let an answer to an earlier probe pass again.
  EXPECT_NE(nonces[0], nonces[1]);
}

TEST(RunningConsole, WithoutAKeyNothingIsAsked) {
  bool asked = false;
  FakeServer s([&](const std::string&) {
    asked = true;
    return reply("200 OK", R"({"product":"Quorvantis"})");
  });
  // The key is needed to check a proof, so without one the call returns before sending a request.
  EXPECT_EQ(runningConsole(s.address(), ""), "");
  EXPECT_FALSE(asked);
}

TEST(RunningConsole, SilentServerCountsAsNone) {
  FakeServer s("", /*hold=*/true);
  // The short timeout keeps the test quick. Once the probe gives up and closes its end, the
  // server's read loop finishes and its destructor can join the thread.
  EXPECT_EQ(runningConsole(s.address(), kKey, std::chrono::milliseconds(100)), "");
}

TEST(RunningConsole, RefusedOrBadAddressCountsAsNone) {
  int port;
  {
    // Leaving this block closes the listener, so the port number is known but nothing answers on
    // it.
    FakeServer s("");
    port = s.port();
  }
  EXPECT_EQ(runningConsole("127.0.0.1:" + std::to_string(port), kKey), "");
  EXPECT_EQ(runningConsole("no port here", kKey), "");
}

}  // namespace
}  // namespace qv::desktop
