// The program with its window: finds or starts the console and shows it.
#pragma once

namespace qv::desktop {

// Runs on the main thread until the window closes; returns the exit status.
int runDesktop();

}  // namespace qv::desktop
