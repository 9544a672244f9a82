// The "console-password" command: sets the console password from a terminal
// of the machine, without a running console.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace qv::console {

// The command line a user can paste to reset the password for stateDir.
std::string ResetCommand(const std::string& stateDir);
// Runs the command with the arguments after "console-password"; returns the exit status.
int PasswordCommand(const std::vector<std::string>& args);
// Reads one secret from standard input (echo off on a terminal).
Result<std::string> readSecret();

// Parts of ResetCommand, for tests: builds it from a program path, a state
// directory, the default directory and whether the process runs as root.
std::string resetCommandFor(const std::string& program, const std::string& stateDir, const std::string& defaultDir,
                            bool root);

}  // namespace qv::console
