/*
 * Prepares the console's state directory for its owner alone and clears temporary files that
 * interrupted writes left behind.
 */
#include "console/state_dir.h"

#include "base/files.h"
#include "base/replace_file.h"

namespace qv::console {

Error prepareStateDir(const std::string& dir) {
  // The mode given to makeDirs may not apply to a directory that exists already, so access is
  // restricted in a second step.
  if (Error e = makeDirs(dir, 0700)) return e;
  return restrictDirToOwner(dir);
}

Result<std::vector<std::string>> sweepUnfinishedWrites(const std::string& dir) {
  // Fixed temporary names of earlier versions, which a kill may have left.
  static const std::vector<std::string> kOldNames = {"password.new", "servers.json.tmp", "wireguard.key.tmp",
                                                     "events.json.new", "alerts.json.new"};
  std::vector<std::string> removed;
  for (const char* sub : {"", "ca", "peers"}) {
    const std::string where = *sub ? joinPath(dir, sub) : dir;
    // The fixed old names are looked for only in the directory itself; subdirectories get an empty
    // list.
    auto names = sweepTempFiles(where, *sub ? std::vector<std::string>{} : kOldNames);
    if (!names) return fail(names.error());
    for (auto& n : *names) removed.push_back(*sub ? joinPath(sub, n) : n);
  }
  return removed;
}

}  // namespace qv::console
