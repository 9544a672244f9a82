/*
 * Wraps lower-level file operations so that a failure comes back as a Result error naming the step
 * that failed. writeFile works on the target in place, so an error halfway can leave it truncated
 * or partly written; atomicWrite leaves the work to replaceFile and translates the step it
 * reports.
 */
#include "tlsutil/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/replace_file.h"

namespace qv::tlsutil {

Result<void> mkdirAll(const std::string& dir, mode_t mode) {
  if (Error e = makeDirs(dir, mode)) return fail(e);
  return {};
}

Result<void> writeFile(const std::string& path, std::string_view data, mode_t mode, ModeRule rule) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return fail(pathError("open", path, errno));
  // open applies the mode only to a file it creates, reduced by the umask. fchmod sets it exactly,
  // and before the data is written, so key bytes do not land in a file that still has a wider
  // mode.
  if (rule == ModeRule::Always && ::fchmod(fd, mode) != 0) {
    // Saved first because close may overwrite errno.
    int err = errno;
    ::close(fd);
    return fail(pathError("chmod", path, err));
  }
  if (int err = writeAllToFd(fd, data)) {
    ::close(fd);
    return fail(pathError("write", path, err));
  }
  // Some file systems report a delayed write error only at close.
  if (::close(fd) != 0) return fail(pathError("close", path, errno));
  return {};
}

Result<void> atomicWrite(const std::string& path, std::string_view data, mode_t mode) {
  ReplaceFailure f = replaceFile(path, data, mode, ".tls-");
  switch (f.step) {
    case ReplaceStep::None: return {};
    case ReplaceStep::Create: return fail(Error::wrap("create tempfile", f.err));
    case ReplaceStep::Write: return fail(Error::wrap("write", f.err));
    case ReplaceStep::Sync: return fail(Error::wrap("fsync", f.err));
    case ReplaceStep::Close: return fail(Error::wrap("close", f.err));
    case ReplaceStep::Chmod: return fail(Error::wrap("chmod", f.err));
    case ReplaceStep::Rename: return fail(Error::wrap("rename", f.err));
    // Shares its text with Sync, so the message does not tell a file flush from a directory flush.
    case ReplaceStep::SyncDir: return fail(Error::wrap("fsync", f.err));
  }
  return {};
}

}  // namespace qv::tlsutil
