// The relay: GET "/control/v1/connect?target=..." with the upgrade
// "quorvantis-relay" joins the caller's stream to a paired agent's
// pairing/control port.
#include <boost/asio/write.hpp>

#include <boost/json.hpp>

#include "agent/agent.h"
#include "base/json.h"
#include "protocol/splice.h"

namespace qv::sim {

namespace {

// Gives 0 to 15 for a hex digit of either case ('f' and 'F' are 15) and -1 for other characters,
// which lets unescapeQuery tell a real escape from a stray percent sign.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes form style: "a%20b+c" becomes "a b c". An incomplete or malformed escape, such as "%4"
// at the end or "%zz", is kept as it stands rather than rejected.
std::string unescapeQuery(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Answers a refusal on the taken-over connection and closes it, as a relay
// does: nothing else follows a refusal on that connection.
Task<void> refuse(HttpRequest& r, int status, std::string contentType, std::string body) {
  // Taking over the connection bypasses the ResponseWriter, so the status line and headers have to
  // be written by hand below.
  Stream s = r.hijack();
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + statusText(status) +
                     "\r\nContent-Type: " + contentType + "\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\nConnection: close\r\n\r\n";
  head += body;
  co_await asio::async_write(s, asio::buffer(head), useTuple);
  s.close();
}

Task<void> refuseJson(HttpRequest& r, int status, std::string text) {
  json::object o;
  o["error"] = text;
  co_await refuse(r, status, "application/json", jsonEncode(o));
}

}  // namespace

// The first matching parameter wins, and names are compared after decoding: in "a=1&target=db%2D1"
// the target is "db-1". A missing key, "target" and "target=" all give an empty string, so callers
// can't tell them apart.
std::string queryParam(std::string_view rawQuery, std::string_view key) {
  while (!rawQuery.empty()) {
    auto amp = rawQuery.find('&');
    std::string_view part = rawQuery.substr(0, amp);
    rawQuery = amp == std::string_view::npos ? std::string_view() : rawQuery.substr(amp + 1);
    auto eq = part.find('=');
    if (unescapeQuery(part.substr(0, eq)) == key)
      return eq == std::string_view::npos ? std::string() : unescapeQuery(part.substr(eq + 1));
  }
  return {};
}

// True means the fault has already answered or closed the connection and handleConnect must stop;
// false means the relay goes on, perhaps after a delay.
Task<bool> Agent::applyRelayFault(HttpRequest& r) {
  auto f = faults_.take("relay", r.path);
  if (!f) co_return false;
  counters_.faultsApplied++;
  if (f->delayMs > 0) co_await sleepCtx(r.ctx, std::chrono::milliseconds(f->delayMs));
  if (f->drop) {
    counters_.relaysRefused++;
    Stream dropped = r.hijack();
    dropped.close();
    co_return true;
  }
  // A fault with neither status nor body only delays: it counts as applied, but not as a refusal.
  if (f->status == 0 && f->body.empty()) co_return false;
  counters_.relaysRefused++;
  // A fault that has a body but no status answers 503.
  int status = f->status ? f->status : 503;
  bool looksJson = !f->body.empty() && (f->body[0] == '{' || f->body[0] == '[');
  if (f->body.empty())
    co_await refuseJson(r, status, "relay refused");
  else
    co_await refuse(r, status, looksJson ? "application/json" : "text/plain; charset=utf-8", f->body);
  co_return true;
}

Task<void> Agent::handleConnect(ResponseWriter&, HttpRequest& r) {
  if (!equalFold(r.headers.get("Upgrade"), "quorvantis-relay")) {
    co_await refuseJson(r, 400, "expected Upgrade: quorvantis-relay");
    co_return;
  }
  std::string target = queryParam(r.rawQuery, "target");
  if (target.empty()) {
    co_await refuseJson(r, 400, "missing target");
    co_return;
  }
  // A target is named as it was paired, or, for a code without a name, by
  // its pairing address.
  auto peer = peers_->get(target);
  if (!peer || peer->role == "console") peer = peers_->byAddr(target);
  if (!peer) {
    counters_.relaysRefused++;
    co_await refuseJson(r, 404, "not paired with \"" + target + "\"");
    co_return;
  }
  // Drawn only after the target is known to be paired, so a malformed or unpaired request doesn't
  // use up a staged fault.
  if (co_await applyRelayFault(r)) co_return;

  auto ctx = Context::withTimeout(r.ctx, std::chrono::seconds(10), ex_);
  // The agent is dialled before the caller's stream is taken over, because refuseJson needs to do
  // that itself to send the 502.
  auto up = co_await dialPeerControl(ctx, *peer, false);
  if (!up) {
    counters_.relaysRefused++;
    co_await refuseJson(r, 502, "cannot reach " + target + ": " + up.error().text());
    co_return;
  }
  Stream down = r.hijack();
  static const std::string kSwitching =
      "HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\nUpgrade: quorvantis-relay\r\n\r\n";
  // The 101 has to be out before the streams are joined, or the agent's bytes could reach the
  // caller ahead of it.
  auto [ec, n] = co_await asio::async_write(down, asio::buffer(kSwitching), useTuple);
  if (ec) {
    down.close();
    up->close();
    co_return;
  }
  counters_.relays++;
  log_.info("relay joined", {{"target", peer->name}});
  splice(ex_, std::move(down), std::move(*up));
}

}  // namespace qv::sim
