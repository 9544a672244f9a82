/*
 * Finds the webview library at run time and turns its C functions into a table of pointers. load
 * tries the program's own directory and then the system search, and resolve fills the table one
 * symbol at a time. loadWebview keeps the outcome, good or bad, in one static, so callers share
 * the same table or the same reason.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>

#include "desktop/webview_api.h"

namespace qv::desktop {

namespace {

std::string programDir() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  // An empty result makes load go straight to the system search.
  if (n <= 0) return {};
  std::string path(buf, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/'));
}

template <class F>
bool resolve(void* lib, const char* name, F& fn, std::string& why) {
  fn = reinterpret_cast<F>(::dlsym(lib, name));
  if (!fn) why = std::string("webview library lacks ") + name;
  return fn != nullptr;
}

struct Loaded {
  WebviewApi api{};
  bool ok = false;
  std::string why;
};

Loaded load() {
  Loaded l;
  void* lib = nullptr;
  // RTLD_GLOBAL: GTK, loaded with the library, is then found by name too.
  if (std::string dir = programDir(); !dir.empty()) {
    lib = ::dlopen((dir + "/" + kWebviewSoname).c_str(), RTLD_NOW | RTLD_GLOBAL);
  }
  if (!lib) lib = ::dlopen(kWebviewSoname, RTLD_NOW | RTLD_GLOBAL);
  if (!lib) {
    // dlerror describes the latest failure, so the reason comes from the system search, not from
    // the attempt beside the program.
    const char* e = ::dlerror();
    l.why = e ? e : "cannot load the webview library";
    return l;
  }
  auto& a = l.api;
  // The chain stops at the first missing symbol, so why names that one and loadWebview withholds
  // the half-filled table.
  l.ok = resolve(lib, "webview_create", a.create, l.why) && resolve(lib, "webview_destroy", a.destroy, l.why) &&
         resolve(lib, "webview_run", a.run, l.why) && resolve(lib, "webview_terminate", a.terminate, l.why) &&
         resolve(lib, "webview_dispatch", a.dispatch, l.why) &&
         resolve(lib, "webview_get_window", a.get_window, l.why) &&
         resolve(lib, "webview_get_native_handle", a.get_native_handle, l.why) &&
         resolve(lib, "webview_set_title", a.set_title, l.why) &&
         resolve(lib, "webview_set_size", a.set_size, l.why) &&
         resolve(lib, "webview_navigate", a.navigate, l.why) &&
         resolve(lib, "webview_set_html", a.set_html, l.why) && resolve(lib, "webview_init", a.init, l.why) &&
         resolve(lib, "webview_bind", a.bind, l.why) && resolve(lib, "webview_return", a.ret, l.why);
  // The library stays loaded for the life of the process.
  return l;
}

}  // namespace

const WebviewApi* loadWebview(std::string* why) {
  // Initialised once even under concurrent first calls; a failure is kept too, so later calls do
  // not try again.
  static const Loaded loaded = load();
  if (!loaded.ok) {
    if (why) *why = loaded.why;
    return nullptr;
  }
  return &loaded.api;
}

}  // namespace qv::desktop
