/*
 * Keeps one password hash, mirrored from a file, and an in-memory map of sessions keyed by cookie
 * token. The hash, file stamp, sessions and failure times share mu_, which is released before any
 * co_await, so state read earlier may have changed on return. Password and session checks first
 * call syncLocked, which picks up a file replaced from outside. Changes go to the file first and
 * to memory only once that has succeeded.
 */
#include "console/auth.h"

#include <sys/stat.h>

#include <algorithm>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>

#include "base/files.h"
#include "base/random.h"
#include "console/bcrypt.h"

namespace qv::console {

namespace {
std::string trimSpace(std::string_view s) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return std::string(s);
}
const char* kTooShort = "use at least 10 characters";
// Failures within a minute (and compares in progress) that stop further checks.
constexpr std::size_t kMaxFailures = 5;
}  // namespace

FileStamp statStamp(const std::string& path) {
  struct stat st;
  FileStamp s;
  // A failed stat leaves the default stamp, so two looks at a missing file compare equal.
  if (::stat(path.c_str(), &st) != 0) return s;
  s.present = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.size = st.st_size;
  return s;
}

std::size_t countChars(std::string_view s) {
  std::size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: "é" is C3 A9, where C3 counts
  // and A9 does not, giving 1.
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

Result<std::unique_ptr<Auth>> Auth::load(std::string path, asio::any_io_executor workers) {
  std::unique_ptr<Auth> a(new Auth(std::move(path), std::move(workers)));
  auto content = readFile(a->path_);
  if (!content) {
    if (!content.error().is(ErrKind::NotFound)) return fail(content.error());
  } else {
    a->hash_ = trimSpace(*content);
  }
  a->stamp_ = statStamp(a->path_);
  return a;
}

void Auth::setTTL(std::chrono::seconds ttl) {
  std::lock_guard lk(mu_);
  ttl_ = ttl;
}

std::chrono::seconds Auth::ttl() const { return ttl_; }

void Auth::setMaxAge(std::chrono::seconds maxAge) {
  std::lock_guard lk(mu_);
  maxAge_ = maxAge;
}

void Auth::sweepSessionsLocked(SysClock::time_point t) {
  // A session is still good at exactly exp but already over at exactly end; use applies the same
  // test.
  std::erase_if(sess_, [t](const auto& kv) { return t > kv.second.exp || t >= kv.second.end; });
}

void Auth::syncLocked() {
  // Taken before the read: if the file changes in between, the stored stamp is the older one and
  // the next call reads again.
  FileStamp st = statStamp(path_);
  if (st == stamp_) return;
  auto content = readFile(path_);
  if (!content && !content.error().is(ErrKind::NotFound)) return;  // keep the last known state
  hash_ = content ? trimSpace(*content) : std::string();
  stamp_ = st;
  // A password file changed from outside ends all sessions and forgets the recent failures.
  sess_.clear();
  fails_.clear();
}

bool Auth::hasPassword() {
  std::lock_guard lk(mu_);
  syncLocked();
  return !hash_.empty();
}

std::size_t Auth::sessionCount() {
  std::lock_guard lk(mu_);
  return sess_.size();
}

// Coroutines with value parameters (not capturing lambdas) so that their
// state lives in their own frames while they run on a worker.
namespace {
Task<Result<std::string>> hashTask(std::string pw) { co_return bcryptHash(pw); }
Task<bool> compareTask(std::string hash, std::string pw) { co_return bcryptCompare(hash, pw); }
}  // namespace

Task<Result<std::string>> Auth::hashOffLoop(std::string pw) {
  // The hash runs on workers_, while the awaiting coroutine resumes on its own executor.
  co_return co_await asio::co_spawn(workers_, hashTask(std::move(pw)), asio::use_awaitable);
}

Task<bool> Auth::compareOffLoop(std::string hash, std::string pw) {
  co_return co_await asio::co_spawn(workers_, compareTask(std::move(hash), std::move(pw)), asio::use_awaitable);
}

Task<Error> Auth::setPassword(std::string password) {
  if (countChars(password) < kMinPasswordChars) co_return Error::make(kTooShort);
  // Refused before the costly hash: setup stays cheap to ask once a password exists.
  if (hasPassword()) co_return Error::make("the password is already set");
  auto h = co_await hashOffLoop(std::move(password));
  if (!h) co_return h.error();
  std::lock_guard lk(mu_);
  // Checked a second time because another setup may have finished while this one was hashing
  // without the lock.
  syncLocked();
  if (!hash_.empty()) co_return Error::make("the password is already set");
  if (Error e = writeFileAtomic(path_, *h + "\n")) co_return e;
  // Without the new stamp, the next syncLocked would take this write for a foreign one and clear
  // the sessions.
  stamp_ = statStamp(path_);
  hash_ = *h;
  co_return Error();
}

Task<CheckOutcome> Auth::checkPassword(std::string password) {
  std::string hash;
  bool slot = false, busy = false;
  {
    std::lock_guard lk(mu_);
    syncLocked();
    // Failures are appended in time order, so dropping old ones from the front is enough to keep
    // the last 60 seconds.
    auto limit = now() - std::chrono::seconds(60);
    while (!fails_.empty() && fails_.front() <= limit) fails_.pop_front();
    hash = hash_;
    // Running compares count as if they had failed: with 3 failures and 2 compares in progress the
    // sum is 5, so the next caller gets no slot. As only 3 have really failed, that caller is told
    // Busy. With 5 real failures the answer is Refused after the wait, even for the right
    // password.
    if (!hash.empty() && fails_.size() + comparing_ < kMaxFailures) {
      ++comparing_;
      slot = true;
    } else {
      busy = !hash.empty() && fails_.size() < kMaxFailures;
    }
  }
  if (slot) {
    bool match = co_await compareOffLoop(std::move(hash), std::move(password));
    std::lock_guard lk(mu_);
    // The slot is given back and the failure recorded under one lock, so no other check sees the
    // total dip in between.
    --comparing_;
    if (match) co_return CheckOutcome::Match;
    fails_.push_back(now());
    co_return CheckOutcome::Refused;
  }
  // Too many at once: the caller is told to come back, without a wait.
  if (busy) co_return CheckOutcome::Busy;
  // The timer suspends only this coroutine; the thread goes on serving others.
  asio::steady_timer t(co_await asio::this_coro::executor, throttleWait);
  co_await t.async_wait(useTuple);
  co_return CheckOutcome::Refused;
}

Task<bool> Auth::check(std::string password) {
  // Busy also comes out as false here; use checkPassword where the difference matters.
  co_return co_await checkPassword(std::move(password)) == CheckOutcome::Match;
}

Task<Error> Auth::change(std::string oldPw, std::string newPw, std::string keepToken) {
  if (countChars(newPw) < kMinPasswordChars) co_return Error::make(kTooShort);
  // The old password passes through the same throttle as a login, so wrong guesses here count
  // towards the shared limit.
  switch (co_await checkPassword(std::move(oldPw))) {
    case CheckOutcome::Match:
      break;
    case CheckOutcome::Busy:
      co_return Error::make(kChecksBusy);
    case CheckOutcome::Refused:
      co_return Error::make("the current password is not right");
  }
  auto h = co_await hashOffLoop(std::move(newPw));
  if (!h) co_return h.error();
  std::lock_guard lk(mu_);
  if (Error e = writeFileAtomic(path_, *h + "\n")) co_return e;
  stamp_ = statStamp(path_);
  hash_ = *h;
  // Ends every session but the one named by keepToken; a token that matches none ends them all.
  for (auto it = sess_.begin(); it != sess_.end();) {
    if (it->first == keepToken) {
      ++it;
    } else {
      it = sess_.erase(it);
    }
  }
  co_return Error();
}

void Auth::setCookie(ResponseWriter& w, const std::string& token, bool secure, std::chrono::seconds ttl) {
  std::string c = std::string(kSessionCookie) + "=" + token + "; Path=/; Max-Age=" + std::to_string(ttl.count()) +
                  "; HttpOnly";
  if (secure) c += "; Secure";
  c += "; SameSite=Strict";
  w.header().add("Set-Cookie", c);
}

void Auth::newSession(ResponseWriter& w, bool secure) {
  std::string token = randomHex(32);
  std::chrono::seconds ttl;
  {
    std::lock_guard lk(mu_);
    auto t = now();
    // Logins are what add sessions, so sweeping here bounds the map.
    sweepSessionsLocked(t);
    sess_[token] = Sess{t + ttl_, t, secure, t + maxAge_};
    // The cookie must not outlast either limit: with the defaults of 12 hours and 7 days it gets
    // 12 hours.
    ttl = std::min(ttl_, maxAge_);
  }
  setCookie(w, token, secure, ttl);
}

// With a null w the session's expiry still slides, but no cookie is sent and its send time stays
// as it was.
bool Auth::use(ResponseWriter* w, const HttpRequest& r) {
  auto token = r.cookie(kSessionCookie);
  if (!token) return false;
  bool resend = false, secure = false;
  std::chrono::seconds ttl;
  {
    std::lock_guard lk(mu_);
    syncLocked();
    auto it = sess_.find(*token);
    if (it == sess_.end()) return false;
    auto t = now();
    if (t > it->second.exp || t >= it->second.end) {
      sess_.erase(it);
      return false;
    }
    // May lie beyond end, which is never moved and is tested separately. With 5 hours left and a
    // ttl of 12, the session still stops after 5, and a cookie sent now gets 5 hours.
    it->second.exp = t + ttl_;
    if (w && t - it->second.cookie >= std::chrono::hours(1)) {
      it->second.cookie = t;
      resend = true;
    }
    secure = it->second.secure;
    // The cookie never outlives the session's absolute end.
    ttl = std::min(ttl_, std::chrono::duration_cast<std::chrono::seconds>(it->second.end - t));
  }
  if (resend) setCookie(*w, *token, secure, ttl);
  return true;
}

void Auth::logout(ResponseWriter& w, const HttpRequest& r) {
  if (auto token = r.cookie(kSessionCookie)) {
    std::lock_guard lk(mu_);
    sess_.erase(*token);
  }
  // Max-Age=0 makes the browser drop the cookie; it is sent even when the request carried no
  // token.
  w.header().add("Set-Cookie", std::string(kSessionCookie) + "=; Path=/; Max-Age=0");
}

// Replaces an existing password, unlike Auth::setPassword, and hashes on the calling thread. A
// running Auth that uses this file notices the new stamp at its next sync and ends its sessions.
Error WritePassword(const std::string& stateDir, const std::string& password) {
  if (countChars(password) < kMinPasswordChars) return Error::make(kTooShort);
  auto h = bcryptHash(password);
  if (!h) return h.error();
  if (Error e = makeDirs(stateDir, 0700)) return e;
  return writeFileAtomic(joinPath(stateDir, "password"), *h + "\n");
}

}  // namespace qv::console
