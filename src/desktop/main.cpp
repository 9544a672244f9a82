// quorvantis-desktop: the program users start.
#include <cstdio>
#include <string>
#include <vector>

#include "console/password_cmd.h"
#include "desktop/serve_cmd.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "console-password") {
    return qv::console::PasswordCommand({args.begin() + 1, args.end()});
  }
  if (!args.empty() && args[0] == "serve") {
    return qv::desktop::serveCommand({args.begin() + 1, args.end()});
  }
  if (!args.empty()) {
    std::fprintf(stderr, "usage: quorvantis-desktop [serve [options] | console-password [--state DIR]]\n");
    return 2;
  }
  // Without a window library in this build, the console runs headless.
  return qv::desktop::serveCommand({});
}
