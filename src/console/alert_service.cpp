/*
 * Turns fleet overviews into events and delivers them. After open has loaded the state, run loops:
 * sleep, build an overview, let the watcher derive events from it, and pass them to dispatch,
 * which logs and sends them. The settings and the sink are shared under mu_, which is held only
 * for short copies. The webhook sender and the worker executor exist only once run has started, so
 * dispatch also copes without them.
 */
#include "console/alert_service.h"

#include <boost/asio/post.hpp>

#include "base/files.h"

namespace qv::console {

namespace {

std::int64_t unixMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

alerts::Round roundOf(const Overview& ov) {
  alerts::Round r;
  r.servers.reserve(ov.servers.size());
  for (const auto& s : ov.servers) r.servers.push_back({s.name, s.reachable, s.error});
  r.fleet = ov.fleet;
  return r;
}

}  // namespace

Result<std::unique_ptr<AlertService>> AlertService::open(const std::string& stateDir, Logger log,
                                                         std::string consoleName, std::string commandOption) {
  std::unique_ptr<AlertService> a(new AlertService());
  a->log_ = log;
  a->name_ = std::move(consoleName);
  a->commandOption_ = std::move(commandOption);
  a->settingsPath_ = joinPath(stateDir, "alerts.json");
  auto s = alerts::loadSettings(a->settingsPath_);
  if (!s) return fail(s.error());
  a->settings_ = *s;
  a->events_ = alerts::EventLog::open(joinPath(stateDir, "events.json"), log);
  a->commands_ = std::make_unique<alerts::CommandRunner>(log);
  return a;
}

AlertService::~AlertService() = default;

void AlertService::setEventSink(EventSink s) {
  std::lock_guard lk(mu_);
  sink_ = std::move(s);
}

alerts::Settings AlertService::settings() const {
  std::lock_guard lk(mu_);
  return settings_;
}

// A command option given at open wins over the stored one. Takes mu_, which is not recursive, so
// the caller must not hold it.
std::string AlertService::command() const {
  std::lock_guard lk(mu_);
  return commandOption_.empty() ? settings_.command : commandOption_;
}

void AlertService::saveLog() {
  // The lambda captures this, so the service has to outlive any write still queued on the workers.
  auto write = [this] {
    if (Error e = events_->save()) log_.warn("event log not saved", {{"err", e}});
  };
  if (workers_) {
    asio::post(*workers_, write);
  } else {
    write();
  }
}

void AlertService::dispatch(std::vector<alerts::Event> events, std::int64_t nowMs) {
  alerts::Settings s = settings();
  // Disabled kinds are dropped before the append, so they reach neither the event log nor a
  // sender.
  std::erase_if(events, [&](const alerts::Event& e) { return !s.enabled(e.kind); });
  if (events.empty()) return;
  events = events_->append(std::move(events), nowMs);
  saveLog();
  std::string cmd = command();
  EventSink sink;
  {
    std::lock_guard lk(mu_);
    // Copied so that the sink runs without mu_; a sink that calls setEventSink would otherwise
    // deadlock.
    sink = sink_;
  }
  for (const auto& e : events) {
    log_.info("event", {{"kind", e.kind}, {"subject", e.subject()}, {"text", e.text}});
    if (!cmd.empty()) commands_->run(cmd, e);
    if (!s.webhook.empty() && webhook_) webhook_->send(s.webhook, e);
    if (sink) {
      if (auto r = sink(e); !r) log_.warn("desktop notification not shown", {{"err", r.error()}});
    }
  }
}

Task<void> AlertService::run(Ctx ctx, OverviewFn overview, asio::any_io_executor workers) {
  auto ex = co_await asio::this_coro::executor;
  ctx_ = ctx;
  workers_ = workers;
  webhook_ = alerts::WebhookSender::make(ex, log_, ctx);
  for (;;) {
    // Read anew each round, so a changed interval applies from the next sleep on.
    auto interval = std::chrono::seconds(settings().intervalS);
    if (co_await sleepCtx(ctx, interval)) break;
    Overview ov = co_await overview(ctx);
    // An overview that finishes after ctx has ended is dropped and never reaches the watcher.
    if (ctx->done()) break;
    auto events = watcher_.observe(roundOf(ov), unixMillis());
    dispatch(std::move(events), unixMillis());
  }
}

}  // namespace qv::console
