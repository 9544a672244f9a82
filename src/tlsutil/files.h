// File writes for certificate and key files. Reads, directory creation and
// existence checks come from base/files.h. Error texts name the system
// operation and the file ("open <path>: <reason>").
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/files.h"

namespace qv::tlsutil {

enum class ModeRule {
  OnCreate,  // the mode applies only when the file is created
  Always,    // the file gets the mode even when it existed (for private keys)
};

// Creates or truncates the file and writes all data.
Result<void> writeFile(const std::string& path, std::string_view data, mode_t mode,
                       ModeRule rule = ModeRule::OnCreate);

// Replaces the file whole: the data goes to a new sibling temporary file named
// ".tls-<random>.tmp", which is flushed to stable storage, given the mode and
// renamed over the path; then the directory is flushed. The temporary file is
// removed on every way out, so a failed write leaves neither a stray file nor
// a changed target.
// Errors: "create tempfile: %w", "write: %w", "fsync: %w", "close: %w",
// "chmod: %w", "rename: %w".
Result<void> atomicWrite(const std::string& path, std::string_view data, mode_t mode);

// makeDirs as a Result.
Result<void> mkdirAll(const std::string& dir, mode_t mode);

}  // namespace qv::tlsutil
