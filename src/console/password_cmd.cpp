/*
 * Sets the console password from a terminal or a pipe, and builds the command line that tells a
 * user how to do so. PasswordCommand parses the flags, checks that the directory looks like a
 * console's, reads the secret twice through readSecret and writes it only when both entries match.
 * Its exit status is 0 for success or help, 2 for a wrong flag and 1 for a later failure.
 * ResetCommand passes the process's own path and user to resetCommandFor, which asks the system
 * nothing itself.
 */
#include "console/password_cmd.h"

#include <termios.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <iostream>

#include "base/files.h"
#include "console/auth.h"
#include "console/options.h"

namespace qv::console {

namespace {

// A single quote cannot be escaped inside single quotes, so each one closes the quoting, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quoteSingle(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += "'";
  return out;
}

std::string programPath() {
  char buf[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the length n.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "quorvantis";
  return std::string(buf, static_cast<size_t>(n));
}

// Reads one line from fd without its line end; false at end of input with nothing read.
bool readLine(int fd, std::string& out, bool& sawNewline) {
  out.clear();
  sawNewline = false;
  char c;
  for (;;) {
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    // Input that ends or fails without a newline still counts as a line when some bytes came
    // before.
    if (n <= 0) return !out.empty();
    if (c == '\n') {
      sawNewline = true;
      if (!out.empty() && out.back() == '\r') out.pop_back();
      return true;
    }
    out += c;
  }
}

}  // namespace

std::string resetCommandFor(const std::string& program, const std::string& stateDir, const std::string& defaultDir,
                            bool root) {
  std::string prog = program.empty() ? "quorvantis" : program;
  // The part after the last slash: "/usr/bin/quorvantis" gives "quorvantis", and a name without a
  // slash stays whole.
  std::string base = prog.substr(prog.rfind('/') == std::string::npos ? 0 : prog.rfind('/') + 1);
  std::string cmd;
  if (base == "quorvantis") {
    cmd = root ? "sudo quorvantis" : "quorvantis";
  } else if (prog.find_first_of(" '\"") != std::string::npos) {
    cmd = quoteSingle(prog);
  } else {
    cmd = prog;
  }
  cmd += " console-password";
  if (!stateDir.empty() && stateDir != defaultDir) cmd += " --state " + quoteSingle(stateDir);
  return cmd;
}

std::string ResetCommand(const std::string& stateDir) {
  return resetCommandFor(programPath(), stateDir, DefaultStateDir(), ::geteuid() == 0);
}

Result<std::string> readSecret(int fd, const std::string& prompt, const ShowText& show) {
  if (::isatty(fd)) {
    termios old{};
    if (::tcgetattr(fd, &old) != 0) return fail("cannot read the terminal's settings");
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    quiet.c_lflag |= ICANON;
    ::tcsetattr(fd, TCSANOW, &quiet);
    show(prompt);
    std::string line;
    bool nl = false;
    bool ok = readLine(fd, line, nl);
    ::tcsetattr(fd, TCSANOW, &old);
    // The Enter that ended the line is not echoed, since ECHONL is cleared too, so the line break
    // is shown here.
    show("\n");
    if (!ok) return fail("EOF");
    return line;
  }
  show(prompt);
  std::string line;
  bool nl = false;
  if (!readLine(fd, line, nl)) return fail("EOF");
  // One blank-separated word that ends the line.
  size_t b = line.find_first_not_of(" \t\r");
  if (b == std::string::npos) return fail("unexpected newline");
  size_t e = line.find_first_of(" \t\r", b);
  std::string word = line.substr(b, e == std::string::npos ? std::string::npos : e - b);
  // Trailing blanks are allowed, a second word is not: " abc " gives "abc", while "abc def" is
  // refused.
  if (e != std::string::npos && line.find_first_not_of(" \t\r", e) != std::string::npos) return fail("expected newline");
  return word;
}

int PasswordCommand(const std::vector<std::string>& args) {
  std::string def = DefaultStateDir();
  std::string state = def;
  // The usage goes to standard output when asked for, to standard error with a mistake.
  auto usage = [&](std::FILE* to) {
    std::fprintf(to,
                 "Usage of console-password:\n  -state string\n    \tthe console's directory for keys, servers and "
                 "the password (default \"%s\")\n",
                 def.c_str());
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.empty() || a[0] != '-' || a == "-") break;  // flags end at the first other argument
    if (a == "--") break;
    // The tests above leave a longer than "-", so a[1] is a real character. "--state=/x" and
    // "-state=/x" both end up as name "state" and value "/x".
    std::string name = a.substr(a[1] == '-' ? 2 : 1);
    std::string value;
    bool hasValue = false;
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    if (name == "h" || name == "help") {
      usage(stdout);
      return 0;
    }
    if (name != "state") {
      std::fprintf(stderr, "flag provided but not defined: -%s\n", name.c_str());
      usage(stderr);
      return 2;
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) {
        std::fprintf(stderr, "flag needs an argument: -%s\n", name.c_str());
        usage(stderr);
        return 2;
      }
      value = args[++i];
    }
    state = value;
  }
  // Either entry is enough. The check comes before the prompts, so a wrong directory is reported
  // before a password is typed, and none is written into it.
  if (!fileExists(joinPath(state, "servers.json")) && !fileExists(joinPath(state, "ca"))) {
    std::fprintf(stderr,
                 "No console keeps its files in %s. Run this as the user the console runs as (with sudo when it runs "
                 "as root), or name its directory with --state.\n",
                 state.c_str());
    return 1;
  }
  ShowText show = [](const std::string& text) {
    std::fputs(text.c_str(), stdout);
    // The prompt has no line end, so without the flush a buffered stdout could hold it back while
    // the program waits for input.
    std::fflush(stdout);
  };
  auto first =
      readSecret(0, "New console password (at least " + std::to_string(kMinPasswordChars) + " characters): ", show);
  if (!first) {
    std::fprintf(stderr, "%s\n", first.error().text().c_str());
    return 1;
  }
  auto second = readSecret(0, "Repeat it: ", show);
  if (!second) {
    std::fprintf(stderr, "%s\n", second.error().text().c_str());
    return 1;
  }
  if (*first != *second) {
    std::fprintf(stderr, "The passwords differ.\n");
    return 1;
  }
  if (Error e = WritePassword(state, *first)) {
    std::fprintf(stderr, "%s\n", e.text().c_str());
    return 1;
  }
  std::printf(
      "Saved. Everyone is logged out of the console; log in with the new password. Servers and pairings are as "
      "they were.\n");
  return 0;
}

}  // namespace qv::console
