// Runs the administrator's command for each event: no shell, the event as
// JSON on standard input, a few QV_EVENT_* variables, a time limit after
// which the command's whole process group is killed, and at most a few
// commands at once (the rest wait their turn in a bounded queue).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "alerts/event.h"
#include "base/log.h"

namespace qv::alerts {

struct CommandResult {
  Error err;               // could not be started
  int exitStatus = -1;     // the exit status; -1 when killed by a signal or not started
  int signal = 0;          // the signal that ended it
  bool killed = false;     // killed at the time limit
  std::string stderrLine;  // the first line it wrote to standard error

  // "exit status 0", "killed after 10 s", "could not start: ..."
  std::string summary() const;
};

struct CommandLimits {
  int maxAtOnce = 4;
  std::chrono::milliseconds timeLimit{10'000};
  std::size_t maxQueued = 200;
};

class CommandRunner {
 public:
  explicit CommandRunner(Logger log, CommandLimits lim = {});
  // Kills what still runs and waits for the workers.
  ~CommandRunner();
  CommandRunner(const CommandRunner&) = delete;
  CommandRunner& operator=(const CommandRunner&) = delete;

  using Done = std::function<void(const CommandResult&)>;
  // Queues one run; done (when given) is called on a worker thread.
  void run(std::string program, Event e, Done done = {});

 private:
  struct Job {
    std::string program;
    Event event;
    Done done;
  };
  void worker();
  CommandResult runOne(const Job& j);

  Logger log_;
  CommandLimits lim_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Job> queue_;
  std::set<pid_t> running_;  // process groups to kill on shutdown
  std::vector<std::thread> workers_;
  int idle_ = 0;
  bool stopping_ = false;
};

// The environment the command gets: the console's own, without any
// QV_EVENT_* of it, plus the event's kind, server, pair, state and text.
std::vector<std::string> commandEnvironment(const Event& e, char** base);

}  // namespace qv::alerts
