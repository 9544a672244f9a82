/*
 * Thin wrappers over POSIX calls that turn errno into Error values worded by pathError. Atomic
 * writing is left to replaceFile.
 */
#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/replace_file.h"

namespace qv {

namespace {
// Lower-case messages as users of the console see them everywhere else.
std::string errText(int err) {
  std::string s = std::strerror(err);
  if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  return s;
}
}  // namespace

Error pathError(std::string_view op, std::string_view path, int err) {
  std::string t(op);
  t += ' ';
  t += path;
  t += ": ";
  t += errText(err);
  // Only ENOENT gets a kind of its own, so callers can tell a missing file from other failures.
  ErrKind k = err == ENOENT ? ErrKind::NotFound : ErrKind::Plain;
  return Error::make(std::move(t), k);
}

Result<std::string> readFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(pathError("open", path, errno));
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // A signal interrupted the read before any data came; it is simply tried again.
      if (errno == EINTR) continue;
      // Saved first, because close may overwrite errno.
      int e = errno;
      ::close(fd);
      return fail(pathError("read", path, e));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

Error writeFileAtomic(const std::string& path, std::string_view data, mode_t mode) {
  return replaceFile(path, data, mode).err;
}

Error makeDirs(const std::string& dir, mode_t mode) {
  if (dir.empty()) return Error();
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Error();
    return pathError("mkdir", dir, ENOTDIR);
  }
  auto slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    // Parents are made first. The recursion ends at an existing directory, an empty path, or a
    // slash at position 0, so "/a" never tries to create "/".
    if (Error e = makeDirs(dir.substr(0, slash), mode)) return e;
  }
  // EEXIST is accepted because another process may create the directory after the stat. It also
  // covers "a/b/", whose recursion has just made "a/b".
  if (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) return pathError("mkdir", dir, errno);
  return Error();
}

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string joinPath(std::string_view dir, std::string_view name) {
  std::string out(dir);
  // An empty dir gives the bare name, not a path from the root.
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

}  // namespace qv
