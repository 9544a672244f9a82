/*
 * Settles on a console URL in a fixed order: the one given, one already running, or a new console
 * on its own thread, which reports its URL through a queue. The main thread then opens the window
 * and stays in its loop until it closes. Shutdown order matters, because the runner thread, the
 * event sink and the notifier use objects that runDesktop owns.
 */
#include "desktop/desktop_app.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "base/log.h"
#include "console/alert_service.h"
#include "console/console.h"
#include "console/probe_proof.h"
#include "desktop/notifier.h"
#include "desktop/error_page.h"
#include "desktop/listen_addr.h"
#include "desktop/log_file.h"
#include "desktop/running_console.h"
#include "desktop/serve_cmd.h"
#include "desktop/window.h"
#include "net/context.h"

namespace qv::desktop {

namespace {

constexpr auto kStartLimit = std::chrono::seconds(15);
constexpr auto kStopGrace = std::chrono::milliseconds(300);

// The console started by this process, running on a thread of its own.
struct StartedConsole {
  std::unique_ptr<console::Console> console;
  std::thread runner;
  // Shared with the runner thread, which sets it once RunNotify has returned, so shutdown can tell
  // whether a join would wait.
  std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace

int runDesktop(const std::string& consoleUrl) {
  std::string logPath = setupLog();
  Logger log;
  log.info("starting", {{"product", console::kProduct}, {"version", kVersion}, {"log", logPath}});

  Ctx ctx = Context::withCancel(Context::background());
  StartedConsole started;
  std::string url = consoleUrl;
  std::string problem;
  if (!url.empty()) {
    log.info("opening the console given", {{"url", url}});
  } else if (url = runningConsole(kProbeAddress, console::ReadProbeKey(console::DefaultStateDir())); !url.empty()) {
    log.info("console already running", {{"url", url}});
  } else {
    console::Options opt;
    opt.Listen = chooseListenAddress(console::kDefaultListen);
    opt.Version = kVersion;
    auto c = console::Console::New(opt);
    if (!c) {
      problem = c.error().text();
    } else {
      started.console = std::move(*c);
      auto queue = std::make_shared<console::NotifyQueue>();
      // The thread holds a bare console pointer, so the console must outlive it. The context,
      // queue and flag are captured by value, so the queue still exists if the URL comes after the
      // wait below has timed out.
      started.runner = std::thread([con = started.console.get(), ctx, queue, done = started.finished] {
        if (Error e = con->RunNotify(ctx, queue.get())) Logger().error("console stopped", {{"err", e}});
        *done = true;
      });
      // A console that fails before it reports its URL shows in the log only.
      if (auto u = queue->get(kStartLimit)) url = *u;
      else problem = "the console did not start within 15 seconds";
    }
  }

  std::string noWindow;
  auto window = Window::open(&noWindow);
  int status = 0;
  std::unique_ptr<Notifier> notifier;
  // Events come from the console object in this process, so a console reached only by its URL gets
  // no notifier.
  if (window && started.console && !url.empty()) {
    notifier = std::make_unique<Notifier>(*window, url, Logger().with("component", "desktop"));
    started.console->alerts().setEventSink([n = notifier.get()](const alerts::Event& e) { return n->show(e); });
  }
  if (window) {
    if (!url.empty()) window->navigate(url);
    else window->setHtml(errorPage(problem, logPath));
    window->run();
  } else {
    log.error("could not open the window", {{"err", noWindow}});
    std::fprintf(stderr, "quorvantis-desktop: could not open a window: %s; \"quorvantis-desktop serve\" runs without one\n",
                 noWindow.c_str());
    status = 1;
  }

  // The console gets 300 ms to stop while the window is still there.
  if (notifier) started.console->alerts().setEventSink({});
  ctx->cancel();
  std::this_thread::sleep_for(kStopGrace);
  // The sink held a bare pointer to the notifier and was cleared above; the notifier was built on
  // the window, so it goes before the window does.
  notifier.reset();
  window.reset();
  if (started.runner.joinable()) {
    if (!*started.finished) {
      // Still shutting down: end the process without waiting for it.
      std::fflush(nullptr);
      // Returning here would destroy a joinable std::thread, which calls std::terminate. _Exit
      // runs no destructors and need not flush stdio, hence the fflush before it.
      std::_Exit(status);
    }
    started.runner.join();
  }
  return status;
}

}  // namespace qv::desktop
