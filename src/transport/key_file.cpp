#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "transport/keys.h"

namespace qv::transport {

namespace {

Error sysError(int err, std::string_view op, std::string_view path) {
  return Error::fromErrno(err, std::string(op) + " " + std::string(path));
}

// The file's content; *missing tells a file that does not exist apart from other failures.
Result<std::string> readWhole(const std::string& path, bool* missing) {
  *missing = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *missing = errno == ENOENT;
    return fail(sysError(errno, "open", path));
  }
  std::string out;
  char buf[512];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      OPENSSL_cleanse(out.data(), out.size());
      return fail(sysError(err, "read", path));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  OPENSSL_cleanse(buf, sizeof buf);
  ::close(fd);
  return out;
}

// Creates dir and its missing parents with the mode.
Result<void> mkdirAll(const std::string& dir, mode_t mode) {
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return fail(sysError(ENOTDIR, "mkdir", dir));
  }
  std::string trimmed = dir;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  auto slash = trimmed.find_last_of('/');
  if (slash != std::string::npos && slash > 0)
    if (auto r = mkdirAll(trimmed.substr(0, slash), mode); !r) return r;
  if (::mkdir(trimmed.c_str(), mode) != 0) {
    int err = errno;
    if (::stat(trimmed.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return fail(sysError(err, "mkdir", dir));
  }
  return {};
}

// Writes the secret whole and flushes it, so that a crash cannot leave an
// empty key file behind after the rename. The file is 0600 even if an old
// temporary file with another mode was there.
Result<void> writeSecret(const std::string& path, std::string_view data) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(sysError(errno, "open", path));
  auto failWith = [&](std::string_view op) {
    int err = errno;
    ::close(fd);
    return fail(sysError(err, op, path));
  };
  if (::fchmod(fd, 0600) != 0) return failWith("chmod");
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failWith("write");
    data.remove_prefix(static_cast<size_t>(n));
  }
  if (::fsync(fd) != 0) return failWith("sync");
  if (::close(fd) != 0) return fail(sysError(errno, "close", path));
  return {};
}

std::string parentDir(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

Result<Key> LoadOrCreatePrivateKey(const std::string& path) {
  bool missing = false;
  auto content = readWhole(path, &missing);
  if (content) {
    auto key = ParseKey(*content);
    OPENSSL_cleanse(content->data(), content->size());
    return key;  // a broken key file is reported, never replaced
  }
  if (!missing) return fail(Error::wrap("read " + path, content.error()));

  auto key = GeneratePrivateKey();
  if (!key) return key;
  if (auto r = mkdirAll(parentDir(path), 0700); !r) return fail(Error::wrap("mkdir", r.error()));

  const std::string tmp = path + ".tmp";
  std::string text = key->String() + "\n";
  auto written = writeSecret(tmp, text);
  OPENSSL_cleanse(text.data(), text.size());
  if (!written) {
    ::unlink(tmp.c_str());
    return fail(Error::wrap("write key", written.error()));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    auto err = sysError(errno, "rename", tmp + " " + path);
    ::unlink(tmp.c_str());
    return fail(Error::wrap("rename key", err));
  }
  return key;
}

}  // namespace qv::transport
