/*
 * Keeps a second console off a state directory with a non-blocking flock, so a busy directory
 * gives an error at once.
 */
#include "console/state_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "base/files.h"

namespace qv::console {

Result<int> lockState(const std::string& dir) {
  std::string path = joinPath(dir, "console.lock");
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail(pathError("open", path, errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return fail("another Quorvantis console already uses " + dir);
  }
  // Closing this descriptor would release the lock.
  return fd;
}

}  // namespace qv::console
