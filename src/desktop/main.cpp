// quorvantis-desktop: the program users start.
//
// main() runs on the process's main thread, and so does everything that
// touches the window: GTK and the web view must live on that one thread.
#include <cstdio>
#include <string>
#include <vector>

#include "console/password_cmd.h"
#include "desktop/desktop_app.h"
#include "desktop/serve_cmd.h"
#include "desktop/window.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The password command opens neither the log file nor a window.
  if (!args.empty() && args[0] == "console-password") {
    return qv::console::PasswordCommand({args.begin() + 1, args.end()});
  }
  if (!args.empty() && args[0] == "serve") {
    return qv::desktop::serveCommand({args.begin() + 1, args.end()});
  }
  if (args.size() == 1 && args[0] == "--has-window") {
    return qv::desktop::windowAvailable() ? 0 : 1;
  }
  if (!args.empty()) {
    std::fprintf(stderr,
                 "usage: quorvantis-desktop [serve [options] | console-password [--state DIR] | --has-window]\n");
    return 2;
  }
  return qv::desktop::runDesktop();
}
