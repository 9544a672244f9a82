/*
 * Runs the console without a window. Arguments fill a console::Options, the ending signals are
 * blocked, and the console then runs on a worker thread while the calling thread waits on a queue
 * for its address and prints it. SIGINT or SIGTERM cancels the context given to the console. The
 * call returns once the worker has ended: 0 normally, 1 when the console fails, 2 for a mistake in
 * the arguments.
 */
#include "desktop/serve_cmd.h"

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "console/console.h"

namespace qv::desktop {

namespace {

// The usage goes to standard output when asked for, to standard error with a mistake.
void usage(std::FILE* to) {
  std::fprintf(to,
               "Usage: quorvantis-desktop serve [--listen ADDR] [--state DIR] [--name NAME] [--wg-port N]\n"
               "                                [--on-event PROGRAM]\n"
               "  --listen ADDR   host:port of the console's HTTP service (default 127.0.0.1:8480)\n"
               "  --state DIR     the console's directory for keys, servers and the password\n"
               "  --name NAME     the console's name, given to agents when pairing\n"
               "  --wg-port N     UDP port of the WireGuard device (default: chosen by the system)\n"
               "  --on-event PROGRAM  run PROGRAM (full path, no shell) for each alert event,\n"
               "                  with the event as JSON on its standard input\n");
}

}  // namespace

int serveCommand(const std::vector<std::string>& args) {
  console::Options opt;
  opt.Version = kVersion;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    std::string value;
    bool inlineValue = false;
    // Splits at the first "=", so "--name=a=b" gives the value "a=b".
    if (auto eq = a.find('='); a.starts_with("-") && eq != std::string::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
      inlineValue = true;
    }
    // One or two dashes are equivalent: "--listen" becomes "-listen" for the comparisons below.
    if (a.starts_with("--")) a = a.substr(1);
    if (a == "-h" || a == "-help") {
      usage(stdout);
      return 0;
    }
    if (a != "-listen" && a != "-state" && a != "-name" && a != "-wg-port" && a != "-on-event") {
      std::fprintf(stderr, "unknown argument %s\n", args[i].c_str());
      usage(stderr);
      return 2;
    }
    // The flag is needed because an inline value may be empty: "--name=" must not take the next
    // argument as its value.
    if (!inlineValue) {
      if (i + 1 >= args.size()) {
        std::fprintf(stderr, "%s needs a value\n", args[i].c_str());
        return 2;
      }
      value = args[++i];
    }
    if (a == "-listen") opt.Listen = value;
    if (a == "-state") opt.StateDir = value;
    if (a == "-name") opt.Name = value;
    if (a == "-on-event") {
      if (value.empty() || value[0] != '/') {
        std::fprintf(stderr, "--on-event: give the full path of the program: %s\n", value.c_str());
        return 2;
      }
      opt.OnEvent = value;
    }
    if (a == "-wg-port") {
      char* end = nullptr;
      long p = std::strtol(value.c_str(), &end, 10);
      // strtol stops at the first character that is no digit, so "80x" leaves *end set. A number
      // too large for long comes back as its limit and fails the range test.
      if (value.empty() || *end || p < 0 || p > 65535) {
        std::fprintf(stderr, "--wg-port: not a port: %s\n", value.c_str());
        return 2;
      }
      opt.WGPort = static_cast<int>(p);
    }
  }

  // Signals are taken by a thread of their own, which ends the console's context.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // Must come before any thread is started: new threads inherit the mask, which leaves these
  // signals to sigwait.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  auto c = console::Console::New(opt);
  if (!c) {
    std::fprintf(stderr, "quorvantis-desktop: %s\n", c.error().text().c_str());
    return 1;
  }
  auto ctx = Context::background();
  // Captured by value because the detached thread may still be waiting when this function returns.
  std::thread sig([set, ctx] {
    int s = 0;
    sigwait(&set, &s);
    ctx->cancel();
  });
  sig.detach();

  console::NotifyQueue q;
  Error runErr;
  // Atomic because the loop below reads it while the worker runs. runErr is a plain value and is
  // read only after the join.
  std::atomic<bool> finished{false};
  std::thread run([&] {
    runErr = (*c)->RunNotify(ctx, &q);
    finished = true;
  });
  for (;;) {
    // The short wait lets the loop notice a cancelled context or an ended worker even when no
    // address arrives.
    if (auto url = q.get(std::chrono::milliseconds(100))) {
      std::printf("%s\n", url->c_str());
      // Output to a pipe is buffered, so without the flush a program reading the address could
      // wait for it indefinitely.
      std::fflush(stdout);
      break;
    }
    if (ctx->done()) break;
    // RunNotify ends before it reports a URL only when it fails.
    if (finished) break;
  }
  // The worker uses q, c and runErr by reference, so it must end before they are read or
  // destroyed.
  run.join();
  if (runErr) {
    std::fprintf(stderr, "quorvantis-desktop: %s\n", runErr.text().c_str());
    return 1;
  }
  return 0;
}

}  // namespace qv::desktop
