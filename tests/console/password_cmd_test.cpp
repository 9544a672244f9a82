/*
 * Checks two functions: one builds the command line a person is told to run for the console
 * password, the other reads a secret from a descriptor. The secret reader is tried on a
 * pseudo-terminal, where echo and the prompt matter, and on pipes, where the input has to be one
 * word.
 */
#include "console/password_cmd.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace qv::console {

// A state path that is empty or equals def adds no --state option. A single quote inside a quoted
// word becomes '\'': it closes the quotes, adds an escaped quote and opens them again, so /tmp/o'x
// turns into '/tmp/o'\''x'.
TEST(ResetCommand, QuotingCases) {
  const std::string def = "/home/u/.config/Quorvantis Console";
  struct Case {
    std::string program, state;
    bool root;
    std::string want;
  } cases[] = {
      {"/opt/my tools/console", def, false, "'/opt/my tools/console' console-password"},
      {"/usr/bin/qvd", "/tmp/o'x", false, "/usr/bin/qvd console-password --state '/tmp/o'\\''x'"},
      {"/usr/local/bin/quorvantis", def, true, "sudo quorvantis console-password"},
      {"/usr/local/bin/quorvantis", def, false, "quorvantis console-password"},
      {"/opt/it's/app", "", false, "'/opt/it'\\''s/app' console-password"},
      {"/opt/say\"hi\"/app", def, false, "'/opt/say\"hi\"/app' console-password"},
      {"/usr/bin/app", "/srv/state", false, "/usr/bin/app console-password --state '/srv/state'"},
  };
  for (const auto& c : cases) EXPECT_EQ(resetCommandFor(c.program, c.state, def, c.root), c.want) << c.program;
}

// The person types the moment the prompt appears: echo must already be off
// then, or what they type shows on the screen.
TEST(ReadSecret, EchoIsOffBeforeThePromptAppears) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::vector<std::string> shown;
  bool echoAtPrompt = true;
  auto show = [&](const std::string& text) {
    shown.push_back(text);
    // The second call is only the line break after the input; the terminal is probed just once, at
    // the prompt.
    if (shown.size() > 1) return;
    termios t{};
    ASSERT_EQ(::tcgetattr(slave, &t), 0);
    echoAtPrompt = (t.c_lflag & ECHO) != 0;
    // Typing from inside the callback needs no second thread: the line already waits in the
    // terminal when readSecret starts to read.
    ASSERT_EQ(::write(master, "typed secret\n", 13), 13);
  };
  auto got = readSecret(slave, "Password: ", show);
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(*got, "typed secret");
  EXPECT_FALSE(echoAtPrompt) << "echo was still on when the prompt appeared";
  EXPECT_EQ(shown, (std::vector<std::string>{"Password: ", "\n"}));
  termios after{};
  ASSERT_EQ(::tcgetattr(slave, &after), 0);
  EXPECT_NE(after.c_lflag & ECHO, 0u) << "echo is on again afterwards";

  // Whatever the terminal echoed is waiting on the master side.
  std::string echoed;
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  char buf[256];
  // The slave is still open, so a blocking read would hang once the echoed bytes are drained.
  for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) echoed.append(buf, static_cast<size_t>(n));
  EXPECT_EQ(echoed.find("typed secret"), std::string::npos) << echoed;
  ::close(master);
  ::close(slave);
}

TEST(ReadSecret, PipedInputIsOneWord) {
  struct Case {
    std::string input;
    std::string want;  // "error: ..." for a failure
  } cases[] = {
      {"  word  \n", "word"},
      {"word", "word"},
      {"two words\n", "error: expected newline"},
      {"\n", "error: unexpected newline"},
      {"", "error: EOF"},
  };
  for (const auto& c : cases) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The short input fits in the pipe's buffer, so it can be written before anyone reads; closing
    // the write end then supplies the end of input.
    ASSERT_EQ(::write(fds[1], c.input.data(), c.input.size()), static_cast<ssize_t>(c.input.size()));
    ::close(fds[1]);
    std::string shown;
    auto got = readSecret(fds[0], "P: ", [&](const std::string& t) { shown += t; });
    ::close(fds[0]);
    EXPECT_EQ(got ? *got : "error: " + got.error().text(), c.want) << c.input;
    // On a pipe no line break follows the prompt, unlike on the terminal above.
    EXPECT_EQ(shown, "P: ");
  }
}

}  // namespace qv::console
