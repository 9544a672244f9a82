#include "desktop/window.h"

#include <cstdlib>

#include "base/json.h"
#include "desktop/gtk_calls.h"
#include "desktop/init_script.h"
#include "desktop/open_external.h"
#include "desktop/webview_api.h"

namespace qv::desktop {

namespace {

constexpr const char* kTitle = "Quorvantis Console";
constexpr int kWidth = 1280;
constexpr int kHeight = 860;

// qvOpenExternal(href): req is the call's arguments as a JSON array.
void onOpenExternal(const char* id, const char* req, void* arg) {
  auto w = static_cast<webview_t>(arg);
  auto args = jsonParse(req ? req : "");
  if (!args || !args->is_array() || args->as_array().size() != 1 || !args->as_array()[0].is_string()) {
    webview_return(w, id, 1, "\"qvOpenExternal takes one text argument\"");
    return;
  }
  openExternal(std::string(args->as_array()[0].as_string()));
  webview_return(w, id, 0, "");
}

void quit(void* w) { webview_terminate(static_cast<webview_t>(w)); }

// The keyboard stands in for the menu bar that other platforms have.
void setupMenu(webview_t w) { gtk::addWindowShortcuts(webview_get_window(w), quit, w); }

}  // namespace

std::unique_ptr<Window> Window::open() {
  webview_t w = webview_create(0, nullptr);
  if (!w) return nullptr;
  webview_set_title(w, kTitle);
  webview_set_size(w, kWidth, kHeight, WEBVIEW_HINT_NONE);
  setupMenu(w);
  webview_bind(w, "qvOpenExternal", onOpenExternal, w);
  webview_init(w, kInitScript);
  return std::unique_ptr<Window>(new Window(w));
}

Window::~Window() { webview_destroy(w_); }

void Window::navigate(const std::string& url) { webview_navigate(w_, url.c_str()); }

void Window::setHtml(const std::string& html) { webview_set_html(w_, html.c_str()); }

void Window::run() { webview_run(w_); }

bool windowAvailable() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!x11 || !*x11) && (!wayland || !*wayland)) return false;
  return gtk::initCheck();
}

}  // namespace qv::desktop
