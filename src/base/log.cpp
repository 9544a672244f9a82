/*
 * Turns log records into single lines of text and writes them to a file descriptor. Logger::log
 * drops records below INFO, takes the logger's own sink or else the process default, and gives it
 * the line that format builds, with message and attribute values passed through quote. The default
 * sink is shared state behind gSinkMu, while an FdSink has a mutex of its own. Since the default
 * is copied out before the write, a slow write does not hold up a change of the default.
 */
#include "base/log.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>

namespace qv {

namespace {

class FdSink : public LogSink {
 public:
  FdSink(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~FdSink() override {
    if (owned_) ::close(fd_);
  }
  void writeLine(std::string_view line) override {
    std::string buf(line);
    buf += '\n';
    // Held over the whole loop, so that a line split by short writes is not mixed with another
    // thread's line in the same sink.
    std::lock_guard lk(mu_);
    const char* p = buf.data();
    size_t left = buf.size();
    while (left > 0) {
      ssize_t n = ::write(fd_, p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        return;  // a log that cannot be written must not stop the program
      }
      p += n;
      left -= static_cast<size_t>(n);
    }
  }

 private:
  int fd_;
  bool owned_;
  std::mutex mu_;
};

std::mutex gSinkMu;
std::shared_ptr<LogSink>& sinkSlot() {
  // Built on first use, which makes it independent of the order in which static objects are
  // initialised. Callers hold gSinkMu while they use the reference.
  static std::shared_ptr<LogSink> s = fdSink(2);
  return s;
}

const char* levelName(LogLevel l) {
  switch (l) {
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Info: return "INFO";
    case LogLevel::Warn: return "WARN";
    case LogLevel::Error: return "ERROR";
  }
  return "INFO";
}

void appendAttr(std::string& out, const LogAttr& a) {
  out += ' ';
  out += a.key;
  out += '=';
  out += Logger::quote(a.value);
}

}  // namespace

std::shared_ptr<LogSink> fdSink(int fd, bool owned) { return std::make_shared<FdSink>(fd, owned); }

void setDefaultLogSink(std::shared_ptr<LogSink> sink) {
  std::lock_guard lk(gSinkMu);
  sinkSlot() = std::move(sink);
}

std::shared_ptr<LogSink> defaultLogSink() {
  std::lock_guard lk(gSinkMu);
  // The copy keeps a sink alive for its caller even if setDefaultLogSink replaces it meanwhile.
  return sinkSlot();
}

std::string rfc3339LocalMillis() {
  using namespace std::chrono;
  auto now = system_clock::now();
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &tm);
  long off = tm.tm_gmtoff;
  char sign = off < 0 ? '-' : '+';
  // The sign is taken off first, as division and remainder of a negative offset would both be
  // negative: -12600 gives '-', 3 and 30, so "-03:30".
  if (off < 0) off = -off;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s.%03lld%c%02ld:%02ld", date, static_cast<long long>(ms), sign,
                off / 3600, (off % 3600) / 60);
  return buf;
}

Logger::Logger() = default;
Logger::Logger(std::shared_ptr<LogSink> sink) : sink_(std::move(sink)) {}

Logger Logger::with(std::string key, std::string value) const {
  Logger l = *this;
  l.fixed_.emplace_back(std::move(key), std::move(value));
  return l;
}

std::string Logger::quote(std::string_view v) {
  bool need = v.empty();
  for (unsigned char c : v) {
    // The bytes must be unsigned here: as negative chars, those from 0x80 up would count as below
    // the blank and force quotes on UTF-8 text. A backslash alone does not call for quotes; it is
    // doubled only inside them.
    if (c <= ' ' || c == '"' || c == '=' || c == 0x7f) {
      need = true;
      break;
    }
  }
  if (!need) return std::string(v);
  std::string out = "\"";
  for (unsigned char c : v) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char b[8];
          std::snprintf(b, sizeof b, "\\x%02x", c);
          out += b;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string Logger::format(std::string_view time, LogLevel lvl, std::string_view msg,
                           const std::vector<LogAttr>& fixed, std::initializer_list<LogAttr> attrs) {
  std::string out = "time=";
  out += time;
  out += " level=";
  out += levelName(lvl);
  out += " msg=";
  out += quote(msg);
  for (const auto& a : fixed) appendAttr(out, a);
  for (const auto& a : attrs) appendAttr(out, a);
  return out;
}

void Logger::log(LogLevel lvl, std::string_view msg, std::initializer_list<LogAttr> attrs) const {
  if (lvl < LogLevel::Info) return;
  auto sink = sink_ ? sink_ : defaultLogSink();
  // Setting a null default sink turns logging off for loggers without their own.
  if (!sink) return;
  sink->writeLine(format(rfc3339LocalMillis(), lvl, msg, fixed_, attrs));
}

}  // namespace qv
