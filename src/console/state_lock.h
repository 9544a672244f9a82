#pragma once

#include <string>

#include "base/error.h"

namespace qv::console {

// Takes the exclusive advisory lock on "console.lock" in dir and returns the
// open descriptor, held for the life of the process.
Result<int> lockState(const std::string& dir);

}  // namespace qv::console
