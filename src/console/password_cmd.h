// The "console-password" command: sets the console password from a terminal
// of the machine, without a running console.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"

namespace qv::console {

// The command line a user can paste to reset the password for stateDir.
std::string ResetCommand(const std::string& stateDir);
// Runs the command with the arguments after "console-password"; returns the exit status.
int PasswordCommand(const std::vector<std::string>& args);
// Shows a text to the person at the terminal.
using ShowText = std::function<void(const std::string&)>;
// Shows the prompt and reads one secret from fd. On a terminal, echo is
// off before the prompt appears, so nothing typed at once can echo.
Result<std::string> readSecret(int fd, const std::string& prompt, const ShowText& show);

// Parts of ResetCommand, for tests: builds it from a program path, a state
// directory, the default directory and whether the process runs as root.
std::string resetCommandFor(const std::string& program, const std::string& stateDir, const std::string& defaultDir,
                            bool root);

}  // namespace qv::console
