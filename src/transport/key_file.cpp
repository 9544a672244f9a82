#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/files.h"
#include "transport/keys.h"

namespace qv::transport {

namespace {

// Writes the secret whole and flushes it, so that a crash cannot leave an
// empty key file behind after the rename. The file is 0600 even if an old
// temporary file with another mode was there.
Result<void> writeSecret(const std::string& path, std::string_view data) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(pathError("open", path, errno));
  auto failWith = [&](std::string_view op) {
    int err = errno;
    ::close(fd);
    return fail(pathError(op, path, err));
  };
  if (::fchmod(fd, 0600) != 0) return failWith("chmod");
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failWith("write");
    data.remove_prefix(static_cast<size_t>(n));
  }
  if (::fsync(fd) != 0) return failWith("sync");
  if (::close(fd) != 0) return fail(pathError("close", path, errno));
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
  auto content = readFile(path);
  if (content) {
    auto key = ParseKey(*content);
    OPENSSL_cleanse(content->data(), content->size());
    return key;  // a broken key file is reported, never replaced
  }
  if (!content.error().is(ErrKind::NotFound)) return fail(Error::wrap("read " + path, content.error()));

  auto key = GeneratePrivateKey();
  if (!key) return key;
  if (Error e = makeDirs(parentDir(path), 0700)) return fail(Error::wrap("mkdir", e));

  const std::string tmp = path + ".tmp";
  std::string text = key->String() + "\n";
  auto written = writeSecret(tmp, text);
  OPENSSL_cleanse(text.data(), text.size());
  if (!written) {
    ::unlink(tmp.c_str());
    return fail(Error::wrap("write key", written.error()));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    auto err = pathError("rename", tmp + " " + path, errno);
    ::unlink(tmp.c_str());
    return fail(Error::wrap("rename key", err));
  }
  return key;
}

}  // namespace qv::transport
