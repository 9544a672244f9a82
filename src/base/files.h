// Small file helpers: whole-file reads and atomic replacement.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

#include "base/error.h"

namespace qv {

// Reads the whole file. A missing file fails with kind NotFound.
Result<std::string> readFile(const std::string& path);

// Replaces path whole and durably with data in mode (see replaceFile in
// base/replace_file.h: a new temporary sibling, flushed, renamed, directory
// flushed). Errors carry the system's text ("open /x/.y.*.tmp: permission denied").
Error writeFileAtomic(const std::string& path, std::string_view data, mode_t mode = 0600);

// Creates dir and any missing parents with mode (the mode of existing ones is left alone).
Error makeDirs(const std::string& dir, mode_t mode);

bool fileExists(const std::string& path);
std::string joinPath(std::string_view dir, std::string_view name);

// The text form of a system error as these helpers report it:
// "open /path: no such file or directory".
Error pathError(std::string_view op, std::string_view path, int err);

}  // namespace qv
