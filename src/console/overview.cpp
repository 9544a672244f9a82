// GET /console/api/overview: every stored server asked at once, their views
// merged into one fleet view.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>

#include "console/console.h"
#include "console/replies.h"
#include "fleet/fleet.h"

namespace qv::console {

namespace {

using ServerSlot = ServerStatus;

// Counts the tasks still running and wakes the handler when none is left.
struct Gather {
  explicit Gather(asio::any_io_executor ex, std::size_t n) : left(n), done(ex, asio::steady_timer::time_point::max()) {}
  std::size_t left;
  asio::steady_timer done;
  // Must be called exactly once per task: one call too few leaves buildOverview waiting, one too
  // many wraps the unsigned counter.
  void finished() {
    if (--left == 0) done.cancel();
  }
};

json::object slotJson(const ServerSlot& s) {
  json::object o;
  o["name"] = s.name;
  o["route"] = s.route;
  if (!s.via.empty()) o["via"] = s.via;
  o["addr"] = s.addr;
  o["reachable"] = s.reachable;
  if (!s.error.empty()) o["error"] = s.error;
  if (!s.version.empty()) o["version"] = s.version;
  // Left out when zero, which also happens for a server that answered in under a millisecond.
  if (s.rttMs != 0) o["rtt_ms"] = s.rttMs;
  return o;
}

// Writes only through slot, which points into buildOverview's vector; that coroutine stays
// suspended until every task has called finished().
Task<void> askServer(std::shared_ptr<Reach> reach, Ctx ctx, ServerSlot* slot, std::shared_ptr<Gather> g) {
  auto start = std::chrono::steady_clock::now();
  json::value about;
  Error e = co_await reach->call(ctx, slot->name, "GET", "/about", std::nullopt, &about);
  if (e) {
    slot->error = shortErr(e);
  } else {
    slot->reachable = true;
    if (about.is_object()) slot->version = jsonString(about.get_object(), "version").value_or("");
    slot->rttMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    json::value ov;
    // call returns an Error, so the negation means success. If this second request fails or its
    // answer cannot be read, the server still counts as reachable and just adds no view.
    if (!co_await reach->call(ctx, slot->name, "GET", "/overview", std::nullopt, &ov, kOverviewAnswerLimit)) {
      if (auto v = fleet::viewFromJson(ov)) slot->view = std::move(*v);
    }
  }
  g->finished();
}

}  // namespace

Task<void> Console::hOverview(ResponseWriter& w, HttpRequest& r) {
  Overview ov = co_await buildOverview(r.ctx);
  json::array servers;
  for (const auto& s : ov.servers) servers.push_back(slotJson(s));
  json::object o;
  o["servers"] = std::move(servers);
  o["fleet"] = fleet::viewToJson(ov.fleet);
  writeJSON(w, 200, o);
}

Task<Overview> Console::buildOverview(Ctx ctx) {
  auto ex = co_await asio::this_coro::executor;
  auto recs = servers_->list();
  // Sized in full before any task starts, because each task keeps a pointer to its element and a
  // growing vector would move them.
  std::vector<ServerSlot> slots(recs.size());
  auto g = std::make_shared<Gather>(ex, recs.size());
  for (size_t i = 0; i < recs.size(); ++i) {
    auto& s = slots[i];
    s.name = recs[i].Name;
    s.route = recs[i].Via.empty() ? "tunnel" : "relay";
    s.via = recs[i].Via;
    s.addr = recs[i].Addr;
    // The 6 seconds cover both requests of a server together, and each server has its own limit,
    // so a slow one does not use up another's time. The tasks overlap, so the whole wait stays
    // near 6 seconds rather than 6 per server.
    auto sctx = Context::withTimeout(ctx, std::chrono::seconds(6), ex);
    asio::co_spawn(ex, askServer(reach_, sctx, &s, g), asio::detached);
  }
  while (g->left > 0) co_await g->done.async_wait(useTuple);

  fleet::View merged;
  merged.Self = opt_.Name;
  merged.At = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
  // Merged first and sorted once: sorting after every server made a large
  // fleet's refresh quadratic, all of it on the event loop.
  fleet::Merger merger(merged);
  for (auto& s : slots) {
    // Unreachable servers have no view; they still appear in the server list with their error.
    if (!s.view) continue;
    s.view->Errors.clear();  // agents' own error lists stay with them
    merger.add(*s.view);
  }
  fleet::sortView(merged);
  // Moving slots is possible only now that no task holds a pointer into it.
  co_return Overview{std::move(slots), std::move(merged)};
}

}  // namespace qv::console
