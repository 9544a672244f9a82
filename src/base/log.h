// Structured logger: one line per record of key=value pairs,
//   time=2026-12-16T05:07:14.123+00:00 level=INFO msg="console ready" k=v ...
// Records below INFO are dropped. Components derive their logger from the
// default one with a fixed attribute (component=console, component=wireguard).
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace qv {

enum class LogLevel { Debug = -4, Info = 0, Warn = 4, Error = 8 };

struct LogAttr {
  std::string key;
  std::string value;

  LogAttr(std::string k, std::string v) : key(std::move(k)), value(std::move(v)) {}
  LogAttr(std::string k, std::string_view v) : key(std::move(k)), value(v) {}
  LogAttr(std::string k, const char* v) : key(std::move(k)), value(v) {}
  LogAttr(std::string k, const Error& e) : key(std::move(k)), value(e.text()) {}
  LogAttr(std::string k, bool b) : key(std::move(k)), value(b ? "true" : "false") {}
  template <std::integral I>
    requires(!std::same_as<I, bool> && !std::same_as<I, char>)
  LogAttr(std::string k, I n) : key(std::move(k)), value(std::to_string(n)) {}
};

// Where records go. Writes whole lines; safe to share between threads.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void writeLine(std::string_view line) = 0;
};

// A sink that writes to a file descriptor (not owned unless told).
std::shared_ptr<LogSink> fdSink(int fd, bool owned = false);

class Logger {
 public:
  Logger();  // writes to the process's default sink
  explicit Logger(std::shared_ptr<LogSink> sink);

  // A logger that adds the attribute to every record.
  Logger with(std::string key, std::string value) const;

  void log(LogLevel lvl, std::string_view msg, std::initializer_list<LogAttr> attrs = {}) const;
  void debug(std::string_view msg, std::initializer_list<LogAttr> a = {}) const { log(LogLevel::Debug, msg, a); }
  void info(std::string_view msg, std::initializer_list<LogAttr> a = {}) const { log(LogLevel::Info, msg, a); }
  void warn(std::string_view msg, std::initializer_list<LogAttr> a = {}) const { log(LogLevel::Warn, msg, a); }
  void error(std::string_view msg, std::initializer_list<LogAttr> a = {}) const { log(LogLevel::Error, msg, a); }

  // Formats one record as a line (without the line break); exposed for tests.
  static std::string format(std::string_view time, LogLevel lvl, std::string_view msg,
                            const std::vector<LogAttr>& fixed, std::initializer_list<LogAttr> attrs);
  // Quotes a value when it holds blanks, quotes, '=' or control characters (or is empty).
  static std::string quote(std::string_view v);

 private:
  std::shared_ptr<LogSink> sink_;  // null: the process default at the time of logging
  std::vector<LogAttr> fixed_;
};

// The process-wide default sink (standard error until set).
void setDefaultLogSink(std::shared_ptr<LogSink> sink);
std::shared_ptr<LogSink> defaultLogSink();

// The local time as RFC 3339 with milliseconds, e.g. 2026-12-16T06:07:14.123+01:00.
std::string rfc3339LocalMillis();

}  // namespace qv
