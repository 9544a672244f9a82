// The console password and the sessions that logins hand out as cookies.
// bcrypt work runs on a worker executor and never under the store's lock, so a
// slow login never delays the session checks of other requests.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"
#include "net/http.h"

namespace qv::console {

using SysClock = std::chrono::system_clock;

inline constexpr const char* kSessionCookie = "qv_console";
inline constexpr std::size_t kMinPasswordChars = 10;

// Identity of the password file: device, inode, modification time, size.
struct FileStamp {
  bool present = false;
  dev_t dev = 0;
  ino_t ino = 0;
  std::int64_t mtimeNs = 0;
  off_t size = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp statStamp(const std::string& path);

// Counts Unicode code points of UTF-8 text (bytes that do not start a code point are skipped).
std::size_t countChars(std::string_view s);

// What a password check came to.
enum class CheckOutcome {
  Match,
  Refused,  // wrong, throttled after recent failures, or no password set
  Busy,     // too many checks in progress; the caller may try again in a moment
};

inline constexpr const char* kChecksBusy = "too many password checks at once; try again in a moment";

class Auth {
 public:
  // Reads the password file (a missing one means no password yet).
  static Result<std::unique_ptr<Auth>> load(std::string path, asio::any_io_executor workers);

  void setTTL(std::chrono::seconds ttl);
  std::chrono::seconds ttl() const;
  // The absolute lifetime: however often it is used, a session ends this
  // long after its login.
  void setMaxAge(std::chrono::seconds maxAge);

  bool hasPassword();
  // First password only.
  Task<Error> setPassword(std::string password);
  // With the global throttle. Every compare takes a slot under the lock
  // before it starts, and the slots of compares in progress count like
  // failures: however many guesses arrive at once, no more than the throttle
  // allows are ever compared.
  Task<CheckOutcome> checkPassword(std::string password);
  Task<bool> check(std::string password);
  Task<Error> change(std::string oldPw, std::string newPw, std::string keepToken);

  void newSession(ResponseWriter& w, bool secure);
  // Whether the request carries a live session; slides its expiry and, with a
  // response, re-sends the cookie when an hour has passed since it was last sent.
  bool use(ResponseWriter* w, const HttpRequest& r);
  void logout(ResponseWriter& w, const HttpRequest& r);

  static void setCookie(ResponseWriter& w, const std::string& token, bool secure, std::chrono::seconds ttl);

  // For tests: the clock, and how long a throttled check waits.
  std::function<SysClock::time_point()> now = [] { return SysClock::now(); };
  std::chrono::milliseconds throttleWait{1000};
  std::size_t sessionCount();

 private:
  struct Sess {
    SysClock::time_point exp;
    SysClock::time_point cookie;
    bool secure = false;
    SysClock::time_point end;  // the absolute end, fixed at login
  };
  Auth(std::string path, asio::any_io_executor workers) : path_(std::move(path)), workers_(std::move(workers)) {}
  void syncLocked();
  Task<Result<std::string>> hashOffLoop(std::string pw);
  Task<bool> compareOffLoop(std::string hash, std::string pw);
  // Drops every session that has ended, presented or not.
  void sweepSessionsLocked(SysClock::time_point t);

  const std::string path_;
  asio::any_io_executor workers_;
  std::mutex mu_;
  std::string hash_;
  FileStamp stamp_;
  std::map<std::string, Sess> sess_;
  std::chrono::seconds ttl_{12 * 3600};
  std::chrono::seconds maxAge_{7 * 24 * 3600};
  std::deque<SysClock::time_point> fails_;
  std::size_t comparing_ = 0;  // compares holding a slot
};

// Writes a new password file without a running store (for the command line).
Error WritePassword(const std::string& stateDir, const std::string& password);

}  // namespace qv::console
