// The program with its window: finds or starts the console and shows it.
#pragma once

#include <string>

namespace qv::desktop {

// Runs on the main thread until the window closes; returns the exit status.
// With consoleUrl the window opens that console and none is looked for or started.
int runDesktop(const std::string& consoleUrl = {});

}  // namespace qv::desktop
