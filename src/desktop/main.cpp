// quorvantis-desktop: the program users start.
//
// main() runs on the process's main thread, and so does everything that
// touches the window: GTK and the web view must live on that one thread.
#include <cstdio>
#include <string>
#include <vector>

#include "console/password_cmd.h"
#include "desktop/desktop_app.h"
#include "desktop/open_external.h"
#include "desktop/serve_cmd.h"
#include "desktop/window.h"

namespace {

constexpr const char* kHelp =
    "Usage: quorvantis-desktop [COMMAND [OPTION]...]\n"
    "The Quorvantis Console: watch and operate a fleet of MariaDB servers.\n"
    "\n"
    "Without a command it opens the console's window, showing the console that\n"
    "answers on http://localhost:8480/ or one it starts itself.\n"
    "\n"
    "Commands:\n"
    "  serve [--listen ADDR] [--state DIR] [--name NAME] [--wg-port N]\n"
    "                    run the console without a window; prints its address\n"
    "  console-password [--state DIR]\n"
    "                    set the console password from this terminal\n"
    "\n"
    "Options:\n"
    "      --console URL open the window on the console at URL (one that does not\n"
    "                    answer on http://localhost:8480/) and start none\n"
    "  -h, --help        show this help and exit\n"
    "      --version     show the version and exit\n"
    "      --has-window  exit with status 0 when a window can open here, else 1\n"
    "\n"
    "Each command shows its own options with --help. See quorvantis-desktop(1).\n";

}  // namespace

// Dispatches on the first argument. The two subcommands come first and get everything after their
// name, so their own --help reaches them and not the general help below.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The password command opens neither the log file nor a window.
  if (!args.empty() && args[0] == "console-password") {
    return qv::console::PasswordCommand({args.begin() + 1, args.end()});
  }
  if (!args.empty() && args[0] == "serve") {
    return qv::desktop::serveCommand({args.begin() + 1, args.end()});
  }
  // The exact count matters here and for --help and --version: with anything after it, the option
  // falls through to the last block, which reports the extra argument.
  if (args.size() == 1 && args[0] == "--has-window") {
    return qv::desktop::windowAvailable() ? 0 : 1;
  }
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (!args.empty() && (args[0] == "--console" || args[0].starts_with("--console="))) {
    std::string url = args[0] == "--console" ? (args.size() > 1 ? args[1] : "") : args[0].substr(10);
    // How many arguments the option takes up, so that a longer list shows something was added
    // after the address.
    size_t used = args[0] == "--console" ? 2 : 1;
    auto web = qv::desktop::webAddress(url);
    if (!web || args.size() != used) {
      std::fprintf(stderr,
                   "quorvantis-desktop: %s\n"
                   "Try 'quorvantis-desktop --help' for more information.\n",
                   args.size() > used ? "--console takes one web address and nothing after it"
                                      : ("--console needs a web address (http or https), got '" + url + "'").c_str());
      return 2;
    }
    return qv::desktop::runDesktop(*web);
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::string v = qv::desktop::kVersion;
    // One leading "v" is dropped, so "v1.2" prints as "1.2".
    std::printf("quorvantis-desktop %s\n", v.starts_with("v") ? v.c_str() + 1 : v.c_str());
    return 0;
  }
  if (!args.empty()) {
    const std::string& a = args[0];
    // A known name can only get here with more arguments behind it, since its lone form has
    // returned above.
    bool known = a == "--help" || a == "-h" || a == "--version" || a == "--has-window";
    std::string problem = known                 ? a + " takes no further arguments"
                          : a.starts_with("-") ? "unknown option '" + a + "'"
                                               : "unknown command '" + a + "'";
    std::fprintf(stderr,
                 "quorvantis-desktop: %s\n"
                 "usage: quorvantis-desktop [serve [options] | console-password [--state DIR] | --console URL |\n"
                 "                           --has-window | --help | --version]\n"
                 "Try 'quorvantis-desktop --help' for more information.\n",
                 problem.c_str());
    // Status 2 marks a mistake on the command line, as it does for --console above and in
    // serveCommand.
    return 2;
  }
  // With no arguments no address is passed.
  return qv::desktop::runDesktop();
}
