#include "tlsutil/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace qv::tlsutil {

namespace {

Error sysError(int err, std::string_view op, std::string_view path) {
  std::string ctx(op);
  ctx += ' ';
  ctx += path;
  return Error::fromErrno(err, ctx);
}

bool isDir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Writes all bytes, retrying short writes and interruptions; 0 or an errno.
int writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

std::string parentDir(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

Result<std::string> readFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(sysError(errno, "open", path));
  std::string out;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return fail(sysError(err, "read", path));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

Result<void> mkdirAll(const std::string& dir, mode_t mode) {
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return fail(sysError(ENOTDIR, "mkdir", dir));
  }
  std::string trimmed = dir;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  auto slash = trimmed.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    if (auto r = mkdirAll(trimmed.substr(0, slash), mode); !r) return r;
  }
  if (::mkdir(trimmed.c_str(), mode) != 0) {
    int err = errno;
    if (isDir(trimmed)) return {};  // made meanwhile by someone else
    return fail(sysError(err, "mkdir", dir));
  }
  return {};
}

Result<void> writeFile(const std::string& path, std::string_view data, mode_t mode, ModeRule rule) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return fail(sysError(errno, "open", path));
  if (rule == ModeRule::Always && ::fchmod(fd, mode) != 0) {
    int err = errno;
    ::close(fd);
    return fail(sysError(err, "chmod", path));
  }
  if (int err = writeAll(fd, data)) {
    ::close(fd);
    return fail(sysError(err, "write", path));
  }
  if (::close(fd) != 0) return fail(sysError(errno, "close", path));
  return {};
}

Result<void> atomicWrite(const std::string& path, std::string_view data, mode_t mode) {
  std::string dir = parentDir(path);
  std::string pattern = dir + "/.tls-*.tmp";
  std::string tmpl = dir + "/.tls-XXXXXX.tmp";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
  if (fd < 0) return fail(Error::wrap("create tempfile", sysError(errno, "open", pattern)));
  const std::string tmp(name.data());

  // Whatever happens below, the temporary name goes away; after the rename
  // there is nothing left to remove and the failure is ignored.
  struct RemoveTemp {
    const std::string& p;
    ~RemoveTemp() { ::unlink(p.c_str()); }
  } removeTemp{tmp};

  if (int err = writeAll(fd, data)) {
    ::close(fd);
    return fail(Error::wrap("write", sysError(err, "write", tmp)));
  }
  if (::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    return fail(Error::wrap("fsync", sysError(err, "sync", tmp)));
  }
  if (::close(fd) != 0) return fail(Error::wrap("close", sysError(errno, "close", tmp)));
  if (::chmod(tmp.c_str(), mode) != 0) return fail(Error::wrap("chmod", sysError(errno, "chmod", tmp)));
  if (::rename(tmp.c_str(), path.c_str()) != 0)
    return fail(Error::wrap("rename", sysError(errno, "rename", tmp + " " + path)));
  return {};
}

}  // namespace qv::tlsutil
