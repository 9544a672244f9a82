/*
 * Hands web addresses to the desktop's browser opener. openExternal puts each href through
 * webAddress and passes only the re-serialised result to startBrowser; refusals and start failures
 * end up in the log.
 */
#include "desktop/open_external.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <cerrno>
#include <thread>

#include "base/log.h"

extern char** environ;

namespace qv::desktop {

std::optional<std::string> webAddress(std::string_view href) {
  auto parsed = boost::urls::parse_uri(href);
  if (!parsed) return std::nullopt;
  boost::urls::url u(*parsed);
  // Lower-cases the scheme so that "HTTP" passes the comparison below.
  u.normalize_scheme();
  if (u.scheme() != "http" && u.scheme() != "https") return std::nullopt;
  if (!u.has_authority() || u.encoded_host().empty()) return std::nullopt;
  return std::string(u.buffer());
}

Error startBrowser(const std::string& url) {
  // The child starts with default signal handling and nothing blocked,
  // whatever this thread has set up.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec, so SIGPIPE is reset explicitly.
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::string prog = kBrowserOpener;
  char* argv[] = {prog.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawnp returns its error code, so rc is examined and not errno.
  int rc = ::posix_spawnp(&pid, prog.c_str(), nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (rc == ENOENT) return Error::make("exec: \"" + prog + "\": executable file not found in $PATH");
  if (rc != 0) return Error::fromErrno(rc, "fork/exec " + prog);

  // pid is captured by value because this function returns while the child may still run. An
  // interrupted wait is repeated.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

void openExternal(std::string_view href) {
  Logger log;
  auto url = webAddress(href);
  if (!url) {
    log.warn("not opened: not a web address", {{"href", href}});
    return;
  }
  if (Error e = startBrowser(*url)) log.warn("could not open the browser", {{"err", e}});
}

}  // namespace qv::desktop
