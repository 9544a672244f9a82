// The routes of the event log and the alert settings:
//   GET  /console/api/events         the newest events and how many are not seen
//   POST /console/api/events/seen    marks events up to "seq" (default: all) as seen
//   GET  /console/api/alerts         the settings
//   POST /console/api/alerts         changes them (400 and no change on a bad value)
//   POST /console/api/alerts/test    sends a test event through every configured way
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "console/alert_service.h"
#include "console/replies.h"

namespace qv::console {

namespace {

constexpr std::size_t kSettingsLimit = 16 * 1024;
constexpr std::size_t kDefaultListed = 200;

// For "a=1&limit=50" the first pass reads "a=1" and moves p to 4, the second reads "limit=50" and
// returns 50. A value outside 1 to 1000, or one on which stol throws, is passed over and the
// search goes on with the next item.
std::size_t listLimit(const std::string& query) {
  // "limit=N" anywhere in the query; anything unreadable gives the default.
  for (std::size_t p = 0; p < query.size();) {
    auto amp = query.find('&', p);
    std::string item = query.substr(p, amp == std::string::npos ? std::string::npos : amp - p);
    if (item.starts_with("limit=")) {
      try {
        long n = std::stol(item.substr(6));
        if (n >= 1 && n <= 1000) return static_cast<std::size_t>(n);
      } catch (...) {
      }
    }
    if (amp == std::string::npos) break;
    p = amp + 1;
  }
  return kDefaultListed;
}

// Waits on the event loop for a result that another thread delivers.
template <class T>
struct Awaited {
  // The timer never expires by itself; only the setter's cancel wakes the waiter.
  explicit Awaited(asio::any_io_executor ex) : ex(ex), wake(ex, asio::steady_timer::time_point::max()) {}
  asio::any_io_executor ex;
  asio::steady_timer wake;
  std::optional<T> value;
  // The returned function may be called from any thread. It only posts, so value and wake are
  // touched on the executor alone, and the captured self keeps the object alive until the result
  // has arrived, even if the waiting handler is gone.
  static std::function<void(const T&)> setter(std::shared_ptr<Awaited> self) {
    return [self](const T& v) {
      asio::post(self->ex, [self, v] {
        self->value = v;
        self->wake.cancel();
      });
    };
  }
  // The loop tests value first, so a result delivered before the call returns at once without
  // waiting, and a wake-up without a value just waits again.
  Task<T> get() {
    while (!value) co_await wake.async_wait(useTuple);
    co_return *value;
  }
};

json::object channelResult(const char* channel, bool ok, std::string text) {
  json::object o;
  o["channel"] = channel;
  o["ok"] = ok;
  o["text"] = std::move(text);
  return o;
}

// Binds a handler method to the service by bare pointer, so the service must outlive the router
// that holds these handlers.
template <class F>
Handler bindAlerts(AlertService* a, F f) {
  return [a, f](ResponseWriter& w, HttpRequest& r) -> Task<void> { co_await (a->*f)(w, r); };
}

}  // namespace

// Each route passes through guard, so the caller decides what a request must satisfy before a
// handler here sees it.
void AlertService::addRoutes(Router& router, const std::function<Handler(Handler)>& guard) {
  router.handle("GET /console/api/events", guard(bindAlerts(this, &AlertService::hEvents)));
  router.handle("POST /console/api/events/seen", guard(bindAlerts(this, &AlertService::hSeen)));
  router.handle("GET /console/api/alerts", guard(bindAlerts(this, &AlertService::hGetSettings)));
  router.handle("POST /console/api/alerts", guard(bindAlerts(this, &AlertService::hPutSettings)));
  router.handle("POST /console/api/alerts/test", guard(bindAlerts(this, &AlertService::hTest)));
}

Task<void> AlertService::hEvents(ResponseWriter& w, HttpRequest& r) {
  auto snap = events_->snapshot();
  std::size_t limit = listLimit(r.rawQuery);
  json::array list;
  // Walks the log from its end, so the newest events come first and the limit cuts off the oldest.
  // "total" below still counts the whole snapshot.
  for (auto it = snap.events.rbegin(); it != snap.events.rend() && list.size() < limit; ++it)
    list.push_back(alerts::eventToJson(*it));
  json::object o;
  o["events"] = std::move(list);
  o["total"] = snap.events.size();
  o["seen"] = snap.seen;
  o["unseen"] = snap.unseen;
  writeJSON(w, 200, o);
  co_return;
}

Task<void> AlertService::hSeen(ResponseWriter& w, HttpRequest& r) {
  auto body = co_await readJSONObject(r, 4096);
  if (!body) {
    writeErr(w, 400, "The request must be a JSON object.");
    co_return;
  }
  // Without "seq" the largest possible number stands in, which covers every event. A fraction, a
  // negative number or one beyond 64-bit signed range is answered with 400 before anything is
  // marked.
  std::int64_t seq = INT64_MAX;
  if (const json::value* v = body->if_contains("seq")) {
    if (!v->is_int64() || v->get_int64() < 0) {
      writeErr(w, 400, "seq must be a whole number.");
      co_return;
    }
    seq = v->get_int64();
  }
  events_->markSeen(seq);
  saveLog();
  // Taken again after markSeen, so the reply carries the counts as they now stand.
  auto snap = events_->snapshot();
  json::object o;
  o["ok"] = true;
  o["seen"] = snap.seen;
  o["unseen"] = snap.unseen;
  writeJSON(w, 200, o);
}

// Takes mu_ itself, so a caller must not hold it; hPutSettings unlocks before it builds its reply.
json::object AlertService::settingsReply() const {
  std::lock_guard lk(mu_);
  json::object o = alerts::settingsToJson(settings_);
  o["command_option"] = commandOption_;
  o["desktop"] = static_cast<bool>(sink_);
  return o;
}

Task<void> AlertService::hGetSettings(ResponseWriter& w, HttpRequest&) {
  writeJSON(w, 200, settingsReply());
  co_return;
}

Task<void> AlertService::hPutSettings(ResponseWriter& w, HttpRequest& r) {
  // Asks for one byte more than allowed: a body of 16385 bytes or more then shows as too large
  // instead of passing as a cut-off 16384.
  auto text = co_await r.readBody(kSettingsLimit + 1);
  if (!text || text->size() > kSettingsLimit) {
    writeErr(w, 400, "The settings are too large.");
    co_return;
  }
  auto v = jsonParse(*text);
  if (!v) {
    writeErr(w, 400, "The settings must be a JSON object.");
    co_return;
  }
  // Held from reading settings_ to replacing it, so two changes at the same time cannot each start
  // from the old values and lose one another. There is no co_await in between, so the coroutine
  // never suspends with the mutex held.
  std::unique_lock lk(mu_);
  auto next = alerts::applySettings(settings_, *v);
  if (!next) {
    lk.unlock();
    writeErr(w, 400, next.error().text());
    co_return;
  }
  // Saved before settings_ is replaced: if the write fails, memory keeps the old settings and the
  // caller gets a 500.
  if (Error e = alerts::saveSettings(settingsPath_, *next)) {
    lk.unlock();
    log_.warn("alert settings not saved", {{"err", e}});
    writeErr(w, 500, "The settings could not be saved: " + e.text());
    co_return;
  }
  settings_ = *next;
  lk.unlock();
  // Only the redacted form of the webhook goes to the log, as the full URL may carry a secret.
  log_.info("alert settings changed", {{"interval_s", next->intervalS},
                                       {"command", next->command},
                                       {"webhook", next->webhook.empty() ? "" : alerts::redactUrl(next->webhook)}});
  writeJSON(w, 200, settingsReply());
}

Task<void> AlertService::hTest(ResponseWriter& w, HttpRequest&) {
  auto ex = co_await asio::this_coro::executor;
  std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  alerts::Event e = alerts::makeEvent(alerts::kTest, now, msg::make("Test event from {console}", "console", name_));
  e.state = "test";
  // The log's own copy replaces e, so the sink, the command, the webhook and the reply all show
  // the event as it was recorded.
  e = events_->append({e}, now)[0];
  saveLog();
  log_.info("event", {{"kind", e.kind}, {"text", e.text}});

  json::array results;
  results.push_back(channelResult("log", true, "kept"));
  alerts::Settings s = settings();
  std::string cmd = command();
  EventSink sink;
  {
    // The sink is copied under the lock and called after it is released, so a slow sink does not
    // hold up others that need mu_.
    std::lock_guard lk(mu_);
    sink = sink_;
  }
  if (sink) {
    auto shown = sink(e);
    results.push_back(channelResult("desktop", shown.has_value(), shown ? *shown : shown.error().text()));
  }
  // The command and the webhook run side by side; the answer waits for both.
  std::shared_ptr<Awaited<alerts::CommandResult>> cmdWait;
  if (!cmd.empty()) {
    cmdWait = std::make_shared<Awaited<alerts::CommandResult>>(ex);
    // Started before the webhook is awaited, which is what lets the two overlap. Its result is
    // collected further down through cmdWait.
    commands_->run(cmd, e, Awaited<alerts::CommandResult>::setter(cmdWait));
  }
  std::optional<alerts::WebhookResult> hook;
  if (!s.webhook.empty()) {
    // One attempt, no retries: the administrator is waiting for the answer.
    alerts::WebhookLimits once;
    once.giveUpAfter = std::chrono::milliseconds(0);
    auto sender = alerts::WebhookSender::make(ex, log_, ctx_ ? ctx_ : Context::background(), once);
    // This suspends the handler but not the loop, so a command that finishes meanwhile can still
    // deliver its result.
    hook = co_await sender->deliver(s.webhook, jsonEncode(alerts::eventToJson(e)));
    log_.log(hook->ok ? LogLevel::Info : LogLevel::Warn, "test webhook",
             {{"to", alerts::redactUrl(s.webhook)}, {"result", hook->summary()}});
  }
  if (cmdWait) {
    auto r = co_await cmdWait->get();
    std::string text = r.summary();
    if (!r.stderrLine.empty()) text += ": " + r.stderrLine;
    // Success needs all three: the command started without error, was not killed, and exited with
    // 0.
    results.push_back(channelResult("command", !r.err && !r.killed && r.exitStatus == 0, text));
  }
  // Added after the command although it was awaited first, so the reply keeps a fixed order: log,
  // desktop, command, webhook.
  if (hook) results.push_back(channelResult("webhook", hook->ok, hook->summary()));
  json::object o;
  o["event"] = alerts::eventToJson(e);
  o["results"] = std::move(results);
  writeJSON(w, 200, o);
}

}  // namespace qv::console
