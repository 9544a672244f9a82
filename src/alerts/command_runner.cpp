/*
 * Starts one program per queued event and watches it to its end. run() puts a job in queue_; a
 * worker thread takes it, and runOne() spawns the program, feeds it the event as one line of JSON,
 * keeps the first line of its error output and reaps it. The result then goes to the log and to
 * the job's callback. queue_, running_, idle_ and stopping_ are shared under mu_, which is not
 * held while a worker waits for a program.
 */
#include "alerts/command_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace qv::alerts {

namespace {

using Clock = std::chrono::steady_clock;

// NUL cannot pass through the environment; everything else goes as it is.
std::string envValue(std::string v) {
  std::erase(v, '\0');
  return v;
}

// Closes its descriptor by reset() or at the end of the scope. -1 means closed: runOne() resets a
// pipe end early to signal end of file and tests fd >= 0 to see whether it still has to poll it.
struct Fd {
  int fd = -1;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// Clears a SIGPIPE that a write into a closed pipe left pending on this
// thread (where it is blocked), so it never reaches the process.
void clearPipeSignal() {
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, SIGPIPE);
  timespec zero{0, 0};
  while (sigtimedwait(&s, nullptr, &zero) > 0) {
  }
}

}  // namespace

// A run killed at the limit has to be named before the signal is looked at: runOne() does not
// decode its wait status, so signal stays 0.
std::string CommandResult::summary() const {
  if (err) return "could not start: " + err.text();
  if (killed) return "killed at the time limit";
  if (signal) return "ended by signal " + std::to_string(signal);
  return "exit status " + std::to_string(exitStatus);
}

std::vector<std::string> commandEnvironment(const Event& e, char** base) {
  std::vector<std::string> env;
  for (char** p = base; p && *p; ++p)
    if (std::strncmp(*p, "QV_EVENT_", 9) != 0) env.emplace_back(*p);
  // Master db1 and replica db2 give db1>db2; with neither set the variable is still passed on,
  // with an empty value.
  std::string pair = e.master.empty() && e.replica.empty() ? "" : e.master + ">" + e.replica;
  env.push_back("QV_EVENT_KIND=" + envValue(e.kind));
  env.push_back("QV_EVENT_SERVER=" + envValue(e.server));
  env.push_back("QV_EVENT_PAIR=" + envValue(pair));
  env.push_back("QV_EVENT_STATE=" + envValue(e.state));
  env.push_back("QV_EVENT_TEXT=" + envValue(e.text));
  return env;
}

CommandRunner::CommandRunner(Logger log, CommandLimits lim) : log_(std::move(log)), lim_(lim) {}

CommandRunner::~CommandRunner() {
  {
    // runOne() spawns under the same lock, so a program is either in running_ by now and gets
    // killed, or its worker sees stopping_ and does not start it. The lock must be released before
    // the joins, since the workers need mu_ to finish.
    std::lock_guard lk(mu_);
    stopping_ = true;
    queue_.clear();
    for (pid_t pg : running_) ::kill(-pg, SIGKILL);
  }
  cv_.notify_all();
  for (auto& t : workers_) t.join();
}

void CommandRunner::run(std::string program, Event e, Done done) {
  std::lock_guard lk(mu_);
  if (stopping_) return;
  // Running jobs do not count: with the default limits 4 may run while 200 wait, and the next one
  // is refused.
  if (queue_.size() >= lim_.maxQueued) {
    log_.warn("event command skipped: too many waiting", {{"kind", e.kind}, {"waiting", queue_.size()}});
    if (done) {
      CommandResult r;
      r.err = Error::make("too many commands waiting");
      done(r);
    }
    return;
  }
  queue_.push_back({std::move(program), std::move(e), std::move(done)});
  // Threads are made on demand and stay until shutdown. When all are busy the notify wakes nobody;
  // the job still runs, because a worker tests the queue again before it sleeps.
  if (idle_ == 0 && static_cast<int>(workers_.size()) < lim_.maxAtOnce) {
    workers_.emplace_back([this] { worker(); });
  } else {
    cv_.notify_one();
  }
}

void CommandRunner::worker() {
  // Writing to a program that has closed its standard input raises SIGPIPE, which by default ends
  // the process. Blocked here, it stays pending on this thread and the write reports EPIPE
  // instead.
  sigset_t pipeSet;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, nullptr);
  std::unique_lock lk(mu_);
  for (;;) {
    ++idle_;
    cv_.wait(lk, [&] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (stopping_) return;
    Job j = std::move(queue_.front());
    queue_.pop_front();
    lk.unlock();
    CommandResult r = runOne(j);
    if (r.err) {
      log_.warn("event command could not start", {{"program", j.program}, {"kind", j.event.kind}, {"err", r.err}});
    } else if (r.killed) {
      log_.warn("event command killed at its time limit",
                {{"program", j.program}, {"kind", j.event.kind}, {"limit_ms", static_cast<long>(lim_.timeLimit.count())}});
    } else {
      log_.log(r.exitStatus == 0 ? LogLevel::Info : LogLevel::Warn, "event command finished",
               {{"program", j.program}, {"kind", j.event.kind}, {"status", r.exitStatus}, {"stderr", r.stderrLine}});
    }
    if (j.done) j.done(r);
    lk.lock();
  }
}

CommandResult CommandRunner::runOne(const Job& j) {
  CommandResult res;
  int in[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0) {
    res.err = Error::fromErrno(errno, "pipe");
    return res;
  }
  Fd inR{in[0]}, inW{in[1]};
  if (::pipe2(err, O_CLOEXEC) != 0) {
    res.err = Error::fromErrno(errno, "pipe");
    return res;
  }
  Fd errR{err[0]}, errW{err[1]};

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, inR.fd, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, errW.fd, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group, so the limit kills what it started too; default
  // signal handling and mask, whatever this thread blocks.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> env = commandEnvironment(j.event, environ);
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string prog = j.program;
  char* argv[] = {prog.data(), nullptr};

  pid_t pid = -1;
  int rc;
  {
    std::lock_guard lk(mu_);
    if (stopping_) {
      res.err = Error::make("console stopping");
      rc = -1;
    } else {
      rc = posix_spawn(&pid, prog.c_str(), &fa, &attr, argv, envp.data());
      if (rc == 0) running_.insert(pid);
    }
  }
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    // posix_spawn returns the error number; when stopping, err is already set and rc is only a
    // marker.
    if (!res.err) res.err = Error::fromErrno(rc, prog);
    return res;
  }
  // The child has its own copies. With errW still open here errR would not reach end of file, and
  // with inR open a write to a program that closed its input would not fail.
  inR.reset();
  errW.reset();

  std::string input = jsonEncode(eventToJson(j.event)) + "\n";
  std::size_t written = 0;
  ::fcntl(inW.fd, F_SETFL, O_NONBLOCK);
  ::fcntl(errR.fd, F_SETFL, O_NONBLOCK);
  std::string errBuf;
  bool lineDone = false, exited = false;
  int status = 0;
  auto deadline = Clock::now() + lim_.timeLimit;

  // A round waits at most 50 ms, because the program's end does not by itself wake poll; waitpid
  // below finds it. With both pipes closed n is 0 and poll is a plain sleep.
  while (!exited) {
    pollfd p[2];
    int n = 0;
    if (inW.fd >= 0) p[n++] = {inW.fd, POLLOUT, 0};
    if (errR.fd >= 0) p[n++] = {errR.fd, POLLIN, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      res.killed = true;
      exited = true;
      break;
    }
    ::poll(p, static_cast<nfds_t>(n), static_cast<int>(std::min<long long>(left, 50)));
    for (int i = 0; i < n; ++i) {
      if (p[i].fd == inW.fd && (p[i].revents & (POLLOUT | POLLERR | POLLHUP))) {
        ssize_t w = ::write(inW.fd, input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        if (w < 0 && errno != EAGAIN && errno != EINTR) clearPipeSignal();
        // Closing the pipe tells the program that its input is complete; one that reads to end of
        // file would otherwise wait until the limit.
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) inW.reset();
      } else if (p[i].fd == errR.fd && (p[i].revents & (POLLIN | POLLERR | POLLHUP))) {
        char buf[4096];
        ssize_t r = ::read(errR.fd, buf, sizeof buf);
        // Reading goes on after the line is complete and the rest is thrown away, so a talkative
        // program does not block on a full pipe.
        if (r > 0 && !lineDone) {
          errBuf.append(buf, static_cast<std::size_t>(r));
          if (auto nl = errBuf.find('\n'); nl != std::string::npos || errBuf.size() >= 1024) {
            // Without a newline nl is npos and min picks 1024; a newline at 20 leaves 20
            // characters, one at 3000 leaves 1024.
            errBuf.resize(std::min(nl, std::size_t{1024}));
            lineDone = true;
          }
        }
        if (r == 0 || (r < 0 && errno != EAGAIN && errno != EINTR)) errR.reset();
      }
    }
    pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) exited = true;
  }
  {
    std::lock_guard lk(mu_);
    running_.erase(pid);
  }
  // What it wrote just before it ended.
  if (errR.fd >= 0 && !lineDone) {
    char buf[4096];
    ssize_t r = ::read(errR.fd, buf, sizeof buf);
    if (r > 0) errBuf.append(buf, static_cast<std::size_t>(r));
    if (auto nl = errBuf.find('\n'); nl != std::string::npos) errBuf.resize(nl);
  }
  if (errBuf.size() > 1024) errBuf.resize(1024);
  if (!errBuf.empty() && errBuf.back() == '\r') errBuf.pop_back();
  res.stderrLine = errBuf;
  if (!res.killed) {
    if (WIFEXITED(status)) res.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) res.signal = WTERMSIG(status);
  }
  return res;
}

}  // namespace qv::alerts
