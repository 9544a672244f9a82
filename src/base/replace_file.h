// Durable whole-file replacement and the sweep of what a killed write left.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace qv {

// The step of a replacement that failed, for callers that word their errors
// by step ("write key: ...", "rename: ...").
enum class ReplaceStep { None, Create, Write, Sync, Close, Chmod, Rename, SyncDir };

struct ReplaceFailure {
  ReplaceStep step = ReplaceStep::None;
  Error err;  // "open /d/.name.*.tmp: ...", "write /d/.name.1f2e….tmp: ...", "rename A B: ..."
  explicit operator bool() const { return step != ReplaceStep::None; }
};

// Replaces path whole with data: the data goes to a new sibling file named
// tempPrefix + 16 random hex digits + ".tmp" (default prefix "." + base name +
// "."), created exclusively and never through a symbolic link, so nothing
// planted in the directory can redirect the write. The file is flushed, given
// mode, renamed over path, and then the directory is flushed so that the new
// name itself survives a power cut. On failure the temporary file is removed
// and the target is as it was (unless only the directory flush failed).
ReplaceFailure replaceFile(const std::string& path, std::string_view data, mode_t mode,
                           std::string_view tempPrefix = {});

// Writes all of data to fd, retrying short writes and interruptions; 0 or the errno.
int writeAllToFd(int fd, std::string_view data);

// Whether a directory entry is a temporary file of replaceFile: a dot name
// ending in ".tmp".
bool isTempFileName(std::string_view name);

// Removes the temporary files that a write killed midway left in dir (see
// isTempFileName) and the entries named in alsoRemove (temporary names of
// earlier versions). They are never read. Returns the names removed; a missing
// directory is no error.
Result<std::vector<std::string>> sweepTempFiles(const std::string& dir,
                                                const std::vector<std::string>& alsoRemove = {});

// Flushes a directory's entries to stable storage.
Error syncDir(const std::string& dir);

// Takes group and other permissions away from an existing directory.
Error restrictDirToOwner(const std::string& dir);

}  // namespace qv
