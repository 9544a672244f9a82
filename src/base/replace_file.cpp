/*
 * Replaces files by way of a temporary sibling and a rename, and clears away such siblings when a
 * write was cut short. The order in replaceFile matters: the contents are flushed before the
 * rename and the directory after it, so the new name does not come to stand for unwritten data.
 * sweepTempFiles goes by name alone, so it must not run while a replaceFile is at work in the same
 * directory, or it would take away the file about to be renamed.
 */
#include "base/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/files.h"
#include "base/random.h"

namespace qv {

namespace {

// "key" gives ".", "/key" gives "/" and "/d/key" gives "/d". The temporary file has to be in this
// directory because rename does not work across file systems.
std::string parentOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens a new file under a random name. O_EXCL refuses any existing entry,
// a symbolic link included, so the name cannot be prepared by someone else.
int createUnique(const std::string& prefix, std::string& name, int& err) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    name = prefix + randomHex(8) + ".tmp";
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    err = errno;
    // Only a taken name is worth another try; a missing directory or a refused permission would
    // fail the same way again.
    if (err != EEXIST) return -1;
  }
  return -1;
}

}  // namespace

int writeAllToFd(int fd, std::string_view data) {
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

Error syncDir(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return pathError("open", dir, errno);
  int rc = ::fsync(fd);
  // Saved before close, which may overwrite errno.
  int err = errno;
  ::close(fd);
  // Some file systems cannot flush a directory and say so with EINVAL; there
  // is nothing more to do on them.
  if (rc != 0 && err != EINVAL) return pathError("sync", dir, err);
  return Error();
}

ReplaceFailure replaceFile(const std::string& path, std::string_view data, mode_t mode,
                           std::string_view tempPrefix) {
  const std::string dir = parentOf(path);
  const std::string prefix =
      joinPath(dir, tempPrefix.empty() ? "." + baseOf(path) + "." : std::string(tempPrefix));
  std::string tmp;
  int err = 0;
  int fd = createUnique(prefix, tmp, err);
  if (fd < 0) return {ReplaceStep::Create, pathError("open", prefix + "*.tmp", err)};

  // The temporary name goes away on every failure; after the rename there
  // is nothing left to remove.
  bool renamed = false;
  // Declared after tmp and renamed, which it refers to, so that it is destroyed before them.
  struct RemoveTemp {
    const std::string& p;
    const bool& done;
    ~RemoveTemp() {
      if (!done) ::unlink(p.c_str());
    }
  } removeTemp{tmp, renamed};

  // The error number comes in by value, so it is read before close can change errno.
  auto failAt = [&](ReplaceStep step, std::string_view op, int e) {
    ::close(fd);
    return ReplaceFailure{step, pathError(op, tmp, e)};
  };
  if (int e = writeAllToFd(fd, data)) return failAt(ReplaceStep::Write, "write", e);
  // fchmod sets the mode exactly, where the mode given to open is cut by the umask. Until here the
  // file is readable by its owner only.
  if (::fchmod(fd, mode) != 0) return failAt(ReplaceStep::Chmod, "chmod", errno);
  if (::fsync(fd) != 0) return failAt(ReplaceStep::Sync, "sync", errno);
  // No second close on failure: Linux releases the descriptor even when close reports an error.
  if (::close(fd) != 0) return {ReplaceStep::Close, pathError("close", tmp, errno)};
  if (::rename(tmp.c_str(), path.c_str()) != 0) return {ReplaceStep::Rename, pathError("rename", tmp + " " + path, errno)};
  // Set before the directory flush, since the temporary name is gone even if that flush fails.
  renamed = true;
  if (Error e = syncDir(dir)) return {ReplaceStep::SyncDir, e};
  return {};
}

bool isTempFileName(std::string_view name) {
  return name.size() > 5 && name.front() == '.' && name.ends_with(".tmp");
}

Result<std::vector<std::string>> sweepTempFiles(const std::string& dir, const std::vector<std::string>& alsoRemove) {
  std::vector<std::string> removed;
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    if (errno == ENOENT) return removed;
    return fail(pathError("open", dir, errno));
  }
  const int dfd = ::dirfd(d);
  Error failure;
  while (dirent* ent = ::readdir(d)) {
    std::string_view name = ent->d_name;
    if (!isTempFileName(name) && std::find(alsoRemove.begin(), alsoRemove.end(), name) == alsoRemove.end()) continue;
    struct stat st;
    // A symbolic link is judged as itself, not by its target, so a link to a directory is removed
    // like a file. Real directories and entries that have vanished are passed over.
    if (::fstatat(dfd, ent->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
    if (::unlinkat(dfd, ent->d_name, 0) != 0) {
      // The first failure is kept and the sweep goes on; ENOENT means the entry is already gone,
      // which is what was wanted.
      if (errno != ENOENT && !failure) failure = pathError("remove", joinPath(dir, name), errno);
      continue;
    }
    removed.emplace_back(name);
  }
  ::closedir(d);
  if (failure) return fail(failure);
  std::sort(removed.begin(), removed.end());
  return removed;
}

Error restrictDirToOwner(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return pathError("open", dir, errno);
  struct stat st;
  Error e;
  if (::fstat(fd, &st) != 0) {
    e = pathError("stat", dir, errno);
  } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, st.st_mode & 07700) != 0) {
    e = pathError("chmod", dir, errno);
  }
  ::close(fd);
  return e;
}

}  // namespace qv
