// The console's fleet watcher and where its events go: every interval it
// builds the overview through the same function as the overview route,
// hands the round to the watcher, keeps the events in the event log and
// sends them through the command, the webhook and the desktop.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <boost/asio/thread_pool.hpp>

#include "alerts/command_runner.h"
#include "alerts/event_log.h"
#include "alerts/settings.h"
#include "alerts/watcher.h"
#include "alerts/webhook.h"
#include "console/overview.h"
#include "net/router.h"

namespace qv::console {

// Shows an event on the desktop; answers what happened ("shown", or why not).
// Called on the console's event loop: it must not block.
using EventSink = std::function<Result<std::string>(const alerts::Event&)>;

class AlertService {
 public:
  // Loads "alerts.json" and "events.json" from the state directory.
  // commandOption (serve --on-event) replaces the stored command while set.
  static Result<std::unique_ptr<AlertService>> open(const std::string& stateDir, Logger log, std::string consoleName,
                                                    std::string commandOption);
  ~AlertService();

  void setEventSink(EventSink s);

  using OverviewFn = std::function<Task<Overview>(Ctx)>;
  // Runs the rounds until ctx ends. Log writes go to workers.
  Task<void> run(Ctx ctx, OverviewFn overview, asio::any_io_executor workers);

  // GET/POST routes under /console/api/events and /console/api/alerts,
  // each wrapped by guard.
  void addRoutes(Router& router, const std::function<Handler(Handler)>& guard);

  // One round's events, kept and sent (public for the benchmark and tests).
  void dispatch(std::vector<alerts::Event> events, std::int64_t nowMs);

 private:
  AlertService() = default;
  alerts::Settings settings() const;
  std::string command() const;
  void saveLog();
  Task<void> hEvents(ResponseWriter& w, HttpRequest& r);
  Task<void> hSeen(ResponseWriter& w, HttpRequest& r);
  Task<void> hGetSettings(ResponseWriter& w, HttpRequest& r);
  Task<void> hPutSettings(ResponseWriter& w, HttpRequest& r);
  Task<void> hTest(ResponseWriter& w, HttpRequest& r);
  json::object settingsReply() const;

  Logger log_;
  std::string name_;
  std::string settingsPath_;
  std::string commandOption_;
  mutable std::mutex mu_;  // settings_, sink_
  alerts::Settings settings_;
  EventSink sink_;
  std::unique_ptr<alerts::EventLog> events_;
  std::unique_ptr<alerts::CommandRunner> commands_;
  alerts::Watcher watcher_;
  std::shared_ptr<alerts::WebhookSender> webhook_;  // made by run, on its executor
  std::optional<asio::any_io_executor> workers_;
  Ctx ctx_;
};

}  // namespace qv::console
