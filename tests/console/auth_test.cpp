/*
 * Drives the console's password store and its sessions from first setup through login, use,
 * password change and logout. The fixture loads the store from a temporary file, replaces its
 * clock with now_ and gives it a real thread pool, so tests move time forward by adding to now_.
 * Coroutine methods run through await(), each on an io_context of its own. A login yields a token
 * taken from the Set-Cookie header, and uses() presents it again the way a browser would.
 */
#include "console/auth.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "base/files.h"
#include "support/http_fixture.h"

namespace qv::console {

namespace {

// A store over a temporary password file, a fake clock and a real worker pool.
class AuthFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qvauthXXXXXX";
    dir_ = mkdtemp(tmpl);
    path_ = dir_ + "/password";
    reload();
  }
  // The store goes first because it holds the pool's executor; join() then waits for work still
  // running before the directory is deleted.
  void TearDown() override {
    auth_.reset();
    pool_.join();
    std::filesystem::remove_all(dir_);
  }
  void reload() {
    auto a = Auth::load(path_, pool_.get_executor());
    ASSERT_TRUE(a);
    auth_ = std::move(*a);
    // The lambda reads now_ at each call, so a later change to now_ takes effect without reloading
    // the store.
    auth_->now = [this] { return now_; };
    // Keeps the wait short, so tests that run into the throttle stay fast.
    auth_->throttleWait = std::chrono::milliseconds(1);
  }
  // Runs one coroutine to its end: run() returns when no work is left, so the future is ready by
  // then, and get() rethrows what the coroutine threw.
  template <class T>
  T await(Task<T> t) {
    asio::io_context io;
    auto f = asio::co_spawn(io, std::move(t), asio::use_future);
    io.run();
    return f.get();
  }
  // Logs in and returns the session cookie's value.
  std::string login(const std::string& pw) {
    // A refused password gives an empty token, which is why tests check for a size of 64 before
    // they rely on it.
    if (!await(auth_->check(pw))) return "";
    testing::RecordingWriter w;
    auth_->newSession(w, false);
    auto c = w.headers().get("Set-Cookie");
    // Takes the 64 characters after the first "=", leaving out the cookie's name and attributes.
    return c.substr(c.find('=') + 1, 64);
  }
  // Passing a writer lets the store send the cookie again; without one the session is only
  // checked.
  bool uses(const std::string& token, testing::RecordingWriter* w = nullptr) {
    auto r = testing::makeRequest("GET", "/");
    r.headers.set("Cookie", std::string(kSessionCookie) + "=" + token);
    return auth_->use(w, r);
  }

  asio::thread_pool pool_{1};
  std::string dir_, path_;
  std::unique_ptr<Auth> auth_;
  SysClock::time_point now_ = SysClock::now();
};

const std::string kPw = "correct horse";

}  // namespace

TEST_F(AuthFixture, PasswordLengthRules) {
  // The minimum counts characters but the maximum counts bytes, since bcrypt takes in no more than
  // 72 bytes.
  struct Case {
    std::string pw;
    std::string err;
  } cases[] = {
      {"123456789", "use at least 10 characters"},
      {"ąąąąą", "use at least 10 characters"},  // ten bytes, five characters
      {std::string(73, 'x'), "bcrypt: password length exceeds 72 bytes"},
  };
  for (const auto& c : cases) EXPECT_EQ(await(auth_->setPassword(c.pw)).text(), c.err) << c.pw;
  EXPECT_FALSE(auth_->hasPassword());
  EXPECT_FALSE(await(auth_->setPassword("1234567890")));  // exactly ten
  // setPassword serves the first setup only; replacing a password goes through change(), which
  // asks for the current one.
  EXPECT_EQ(await(auth_->setPassword(kPw)).text(), "the password is already set");
  auto content = readFile(path_);
  ASSERT_TRUE(content);
  // A bcrypt hash is 60 characters long, and the line break makes 61.
  EXPECT_EQ(content->size(), 61u);
  EXPECT_EQ(content->substr(0, 7), "$2a$12$");
  EXPECT_EQ(content->back(), '\n');
}

TEST_F(AuthFixture, ThrottleRefusesEvenTheRightPasswordUntilFailuresAgeOut) {
  ASSERT_FALSE(await(auth_->setPassword(kPw)));
  EXPECT_TRUE(await(auth_->check(kPw)));
  // The failures fall at seconds 0 to 4 and leave the clock at 5. Adding 56 makes 61, so the
  // failures at 0 and 1 are 61 and 60 seconds old and no longer count, which brings the total
  // below five.
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(await(auth_->check("wrong password " + std::to_string(i))));
    now_ += std::chrono::seconds(1);
  }
  EXPECT_FALSE(await(auth_->check(kPw))) << "five failures within a minute refuse everything";
  now_ += std::chrono::seconds(56);  // the two oldest failures are now a minute old
  EXPECT_TRUE(await(auth_->check(kPw)));
}

TEST_F(AuthFixture, LoginBeforeAnyPasswordFails) { EXPECT_FALSE(await(auth_->check("anything at all"))); }

TEST_F(AuthFixture, SessionsSlideAndResendTheirCookieHourly) {
  ASSERT_FALSE(await(auth_->setPassword(kPw)));
  auth_->setTTL(std::chrono::hours(720));
  std::string tok = login(kPw);
  ASSERT_EQ(tok.size(), 64u);
  int resent = 0;
  for (int i = 0; i < 100; ++i) {  // 50 hours of use every 30 minutes
    now_ += std::chrono::minutes(30);
    testing::RecordingWriter w;
    ASSERT_TRUE(uses(tok, &w));
    if (!w.headers().get("Set-Cookie").empty()) ++resent;
  }
  // The cookie goes out again once an hour has passed since it was last sent, which is every
  // second use here: 100 uses give 50 cookies.
  EXPECT_EQ(resent, 50);
  EXPECT_TRUE(uses(tok));
  // Counted from the last use, 721 hours exceed the lifetime of 720.
  now_ += std::chrono::hours(721);
  EXPECT_FALSE(uses(tok)) << "an unused session ends after its lifetime";
  // Presenting the ended session also removed it from the store.
  EXPECT_EQ(auth_->sessionCount(), 0u);
}

TEST_F(AuthFixture, SessionsEndAtTheirAbsoluteLifetimeHoweverOftenUsed) {
  ASSERT_FALSE(await(auth_->setPassword(kPw)));
  auth_->setTTL(std::chrono::hours(720));
  auth_->setMaxAge(std::chrono::hours(48));
  std::string tok = login(kPw);
  ASSERT_EQ(tok.size(), 64u);
  std::string lastCookie;
  for (int i = 0; i < 95; ++i) {  // 47.5 hours of use every 30 minutes
    now_ += std::chrono::minutes(30);
    testing::RecordingWriter w;
    ASSERT_TRUE(uses(tok, &w)) << i;
    if (auto c = w.headers().get("Set-Cookie"); !c.empty()) lastCookie = c;
  }
  // The last hourly cookie goes out on the 94th use, at 47 hours. One hour of the 48 is left, so
  // Max-Age is 3600 and not the 720 hours of the sliding lifetime.
  EXPECT_NE(lastCookie.find("Max-Age=3600;"), std::string::npos)
      << "the cookie sent an hour before the end lives an hour: " << lastCookie;
  // This makes exactly 48 hours, so the limit itself already counts as over.
  now_ += std::chrono::minutes(30);
  EXPECT_FALSE(uses(tok)) << "48 hours after the login the session is over";
  EXPECT_EQ(auth_->sessionCount(), 0u);
}

TEST_F(AuthFixture, EndedSessionsAreSweptWithoutBeingPresented) {
  ASSERT_FALSE(await(auth_->setPassword(kPw)));
  auth_->setTTL(std::chrono::hours(1));
  auth_->setMaxAge(std::chrono::hours(3));
  std::string idle = login(kPw);  // its sliding lifetime runs out
  std::string busy = login(kPw);  // used, but reaches its absolute end
  // Five half hours bring the clock to 2.5 hours: idle ended at 1 hour, while busy was renewed by
  // each use and has until 3 hours.
  for (int i = 0; i < 5; ++i) {
    now_ += std::chrono::minutes(30);
    ASSERT_TRUE(uses(busy));
  }
  std::string fresh = login(kPw);
  EXPECT_EQ(auth_->sessionCount(), 2u) << "the idle session is gone, the busy one lives";
  // At 3 hours busy reaches its absolute end although it was used half an hour ago; fresh is only
  // 30 minutes old.
  now_ += std::chrono::minutes(30);
  std::string last = login(kPw);
  EXPECT_EQ(auth_->sessionCount(), 2u) << "the busy session reached its end";
  EXPECT_TRUE(uses(fresh));
  EXPECT_TRUE(uses(last));
  EXPECT_FALSE(uses(busy));
  EXPECT_FALSE(uses(idle));
}

TEST_F(AuthFixture, CookieAttributes) {
  testing::RecordingWriter plain, tls;
  // Max-Age is in seconds: 720 hours are 2592000 and 12 hours are 43200. Secure appears only for
  // TLS, since a browser would not send such a cookie back over plain HTTP.
  Auth::setCookie(plain, "tok", false, std::chrono::hours(720));
  Auth::setCookie(tls, "tok", true, std::chrono::hours(12));
  EXPECT_EQ(plain.headers().get("Set-Cookie"), "qv_console=tok; Path=/; Max-Age=2592000; HttpOnly; SameSite=Strict");
  EXPECT_EQ(tls.headers().get("Set-Cookie"), "qv_console=tok; Path=/; Max-Age=43200; HttpOnly; Secure; SameSite=Strict");
  testing::RecordingWriter out;
  auto r = testing::makeRequest("POST", "/console/api/logout");
  // The request carries no cookie, yet the answer still clears one: Max-Age=0 makes the browser
  // drop it.
  auth_->logout(out, r);
  EXPECT_EQ(out.headers().get("Set-Cookie"), "qv_console=; Path=/; Max-Age=0");
}

TEST_F(AuthFixture, ChangeKeepsOnlyTheChangersSession) {
  ASSERT_FALSE(await(auth_->setPassword(kPw)));
  std::string mine = login(kPw), other = login(kPw);
  // The current password is checked and the new one must pass the length rule before anything
  // changes; after both failed attempts the old password still works for the third.
  EXPECT_EQ(await(auth_->change("not the password", "new password!", mine)).text(),
            "the current password is not right");
  EXPECT_EQ(await(auth_->change(kPw, "short", mine)).text(), "use at least 10 characters");
  ASSERT_FALSE(await(auth_->change(kPw, "new password!", mine)));
  EXPECT_TRUE(uses(mine));
  EXPECT_FALSE(uses(other));
  EXPECT_TRUE(await(auth_->check("new password!")));
}

TEST_F(AuthFixture, OutsideChangesOfTheFileLogEveryoneOut) {
  ASSERT_FALSE(await(auth_->setPassword(kPw)));
  std::string tok = login(kPw);
  // Writes the file behind the store's back. There is no reload() here, so the store has to notice
  // the new file by itself at the next use.
  ASSERT_FALSE(WritePassword(dir_, "from the terminal"));
  EXPECT_FALSE(uses(tok)) << "the command line replaced the file";
  EXPECT_TRUE(await(auth_->check("from the terminal")));
  tok = login("from the terminal");
  std::filesystem::remove(path_);
  EXPECT_FALSE(uses(tok));
  EXPECT_FALSE(auth_->hasPassword()) << "deleting the file allows the first setup again";
  EXPECT_FALSE(await(auth_->setPassword(kPw)));
}

TEST_F(AuthFixture, UnreadablePasswordFileStopsLoading) {
  std::filesystem::create_directory(path_);  // reading a directory fails with something other than "missing"
  // A missing file means that no password is set yet. Treating other read errors the same way
  // would open the first setup to whoever comes next, so loading fails instead.
  auto a = Auth::load(path_, pool_.get_executor());
  EXPECT_FALSE(a);
}

}  // namespace qv::console

namespace qv::console {

// Guesses that arrive together each take a slot before their compare
// starts: no more are compared than the throttle allows, the rest are told
// to come back, and the right password among them does not get in.
TEST_F(AuthFixture, ConcurrentGuessesNeverOutrunTheThrottle) {
  ASSERT_FALSE(await(auth_->setPassword(kPw)));
  asio::io_context io;
  // Filled with Match, so a guess that never finished would break the counts below.
  std::vector<CheckOutcome> got(30, CheckOutcome::Match);
  // The coroutine reaches its captures through this lambda object, which therefore has to live
  // until io.run() returns; i and pw are copied into the coroutine's frame.
  auto guess = [&](std::size_t i, std::string pw) -> Task<void> { got[i] = co_await auth_->checkPassword(pw); };
  for (std::size_t i = 0; i < 29; ++i) asio::co_spawn(io, guess(i, "wrong guess " + std::to_string(i)), asio::detached);
  asio::co_spawn(io, guess(29, kPw), asio::detached);
  io.run();
  auto count = [&](CheckOutcome o) { return std::count(got.begin(), got.end(), o); };
  EXPECT_EQ(count(CheckOutcome::Refused), 5) << "five compared, all wrong";
  // Five refused and 25 busy make up all 30. As the five compared were all wrong, the right
  // password must be among the busy ones.
  EXPECT_EQ(count(CheckOutcome::Busy), 25);
  EXPECT_NE(got[29], CheckOutcome::Match);
  // Nothing is being compared any more, so the answer is now Refused and not Busy: five failures
  // are on record within the minute.
  EXPECT_EQ(await(auth_->checkPassword(kPw)), CheckOutcome::Refused) << "throttled now";
  now_ += std::chrono::seconds(61);
  EXPECT_EQ(await(auth_->checkPassword(kPw)), CheckOutcome::Match);
}

}  // namespace qv::console
