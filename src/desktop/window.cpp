#include "desktop/window.h"

#include <cstdlib>

#include "base/json.h"
#include "desktop/gtk_calls.h"
#include "desktop/init_script.h"
#include "desktop/open_external.h"
#include "desktop/window_origin.h"

namespace qv::desktop {

namespace {

constexpr const char* kTitle = "Quorvantis Console";
// The desktop entry is quorvantis-desktop.desktop (StartupWMClass the same)
// and the icon quorvantis-console, as the Debian package installs them.
constexpr const char* kProgramName = "quorvantis-desktop";
constexpr const char* kIconName = "quorvantis-console";
constexpr int kWidth = 1280;
constexpr int kHeight = 860;

struct Binding {
  const WebviewApi* api;
  webview_t w;
};

// qvOpenExternal(href): req is the call's arguments as a JSON array.
void onOpenExternal(const char* id, const char* req, void* arg) {
  auto* b = static_cast<Binding*>(arg);
  auto args = jsonParse(req ? req : "");
  if (!args || !args->is_array() || args->as_array().size() != 1 || !args->as_array()[0].is_string()) {
    b->api->ret(b->w, id, 1, "\"qvOpenExternal takes one text argument\"");
    return;
  }
  openExternal(std::string(args->as_array()[0].as_string()));
  b->api->ret(b->w, id, 0, "");
}

// The window shows the console's pages only (desktop/window_origin.h).
bool stopNavigation(const char* uri, void* arg) {
  const auto* origin = static_cast<const std::string*>(arg);
  switch (decideNavigation(uri, *origin)) {
    case Navigation::Allow:
      return false;
    case Navigation::OpenOutside:
      openExternal(uri);
      return true;
    case Navigation::Refuse:
      break;
  }
  return true;
}

void quit(void* arg) {
  auto* b = static_cast<Binding*>(arg);
  b->api->terminate(b->w);
}

// The keyboard stands in for the menu bar that other platforms have.
void qvSetupMenu(Binding* b) { gtk::addWindowShortcuts(b->api->get_window(b->w), quit, b); }

// The origin the window belongs to; read by the navigation guard on the main thread.
std::string& consoleOrigin() {
  static std::string origin;
  return origin;
}

bool displaySet() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

}  // namespace

std::unique_ptr<Window> Window::open(std::string* why) {
  if (!displaySet()) {
    if (why) *why = "no display (DISPLAY and WAYLAND_DISPLAY are unset)";
    return nullptr;
  }
  const WebviewApi* api = loadWebview(why);
  if (!api) return nullptr;
  gtk::setProgramIdentity(kProgramName, kTitle, kIconName);
  webview_t w = api->create(0, nullptr);
  if (!w) {
    if (why) *why = "the window system gave no window";
    return nullptr;
  }
  // Lives as long as the process: the library may call the binding until the window is gone.
  static Binding binding;
  binding = {api, w};
  if (!gtk::guardNavigation(api->get_native_handle(w, WEBVIEW_NATIVE_HANDLE_KIND_BROWSER_CONTROLLER),
                            stopNavigation, &consoleOrigin())) {
    api->destroy(w);
    if (why) *why = "the web view cannot be kept on the console's pages";
    return nullptr;
  }
  api->set_title(w, kTitle);
  api->set_size(w, kWidth, kHeight, WEBVIEW_HINT_NONE);
  qvSetupMenu(&binding);
  api->bind(w, "qvOpenExternal", onOpenExternal, &binding);
  api->init(w, kInitScript);
  return std::unique_ptr<Window>(new Window(api, w));
}

Window::~Window() { api_->destroy(w_); }

void Window::navigate(const std::string& url) {
  consoleOrigin() = originOf(url);
  api_->navigate(w_, url.c_str());
}

void Window::setHtml(const std::string& html) {
  consoleOrigin().clear();
  api_->set_html(w_, html.c_str());
}

void Window::run() { api_->run(w_); }

void Window::dispatch(std::function<void()> f) {
  auto* task = new std::function<void()>(std::move(f));
  api_->dispatch(w_, [](webview_t, void* arg) {
    std::unique_ptr<std::function<void()>> t(static_cast<std::function<void()>*>(arg));
    (*t)();
  }, task);
}

void Window::present() {
  if (auto present = reinterpret_cast<void (*)(void*)>(gtk::symbol("gtk_window_present")))
    present(api_->get_window(w_));
}

bool windowAvailable() {
  if (!displaySet() || !loadWebview()) return false;
  gtk::setProgramIdentity(kProgramName, kTitle, kIconName);
  return gtk::initCheck();
}

}  // namespace qv::desktop
