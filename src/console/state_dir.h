// The state directory before anything is loaded from it: its mode, and the
// temporary files that writes cut short by a kill left in it.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace qv::console {

// Creates the directory (0700, with missing parents), or takes group and
// other permissions away from an existing one: it holds the keys.
Error prepareStateDir(const std::string& dir);

// Removes unfinished temporary files from the directory, "ca" and "peers",
// without reading them; call with the state lock held, so that no write of
// another console is cut. Returns their paths relative to dir.
Result<std::vector<std::string>> sweepUnfinishedWrites(const std::string& dir);

}  // namespace qv::console
