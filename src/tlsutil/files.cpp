#include "tlsutil/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace qv::tlsutil {

namespace {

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

Result<void> mkdirAll(const std::string& dir, mode_t mode) {
  if (Error e = makeDirs(dir, mode)) return fail(e);
  return {};
}

Result<void> writeFile(const std::string& path, std::string_view data, mode_t mode, ModeRule rule) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return fail(pathError("open", path, errno));
  if (rule == ModeRule::Always && ::fchmod(fd, mode) != 0) {
    int err = errno;
    ::close(fd);
    return fail(pathError("chmod", path, err));
  }
  if (int err = writeAll(fd, data)) {
    ::close(fd);
    return fail(pathError("write", path, err));
  }
  if (::close(fd) != 0) return fail(pathError("close", path, errno));
  return {};
}

Result<void> atomicWrite(const std::string& path, std::string_view data, mode_t mode) {
  std::string dir = parentDir(path);
  std::string pattern = dir + "/.tls-*.tmp";
  std::string tmpl = dir + "/.tls-XXXXXX.tmp";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
  if (fd < 0) return fail(Error::wrap("create tempfile", pathError("open", pattern, errno)));
  const std::string tmp(name.data());

  // Whatever happens below, the temporary name goes away; after the rename
  // there is nothing left to remove and the failure is ignored.
  struct RemoveTemp {
    const std::string& p;
    ~RemoveTemp() { ::unlink(p.c_str()); }
  } removeTemp{tmp};

  if (int err = writeAll(fd, data)) {
    ::close(fd);
    return fail(Error::wrap("write", pathError("write", tmp, err)));
  }
  if (::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    return fail(Error::wrap("fsync", pathError("sync", tmp, err)));
  }
  if (::close(fd) != 0) return fail(Error::wrap("close", pathError("close", tmp, errno)));
  if (::chmod(tmp.c_str(), mode) != 0) return fail(Error::wrap("chmod", pathError("chmod", tmp, errno)));
  if (::rename(tmp.c_str(), path.c_str()) != 0)
    return fail(Error::wrap("rename", pathError("rename", tmp + " " + path, errno)));
  return {};
}

}  // namespace qv::tlsutil
