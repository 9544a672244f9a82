// The plain C functions of the webview library (libwebview.so.0.12) that the
// window uses, declared here from the library's documented interface. The
// library is loaded at run time, only when a window is opened: it brings
// GTK and the web engine, whose threads the headless forms do not want.
#pragma once

#include <string>

extern "C" {

typedef void* webview_t;
// Error codes: 0 is success; negative values are failures.
typedef int webview_error_t;
typedef void (*webview_dispatch_fn)(webview_t w, void* arg);
// A bound function's callback: the call's id, its arguments as a JSON array, and arg.
typedef void (*webview_bind_fn)(const char* id, const char* req, void* arg);

// Size hints of webview_set_size.
enum { WEBVIEW_HINT_NONE = 0, WEBVIEW_HINT_MIN = 1, WEBVIEW_HINT_MAX = 2, WEBVIEW_HINT_FIXED = 3 };
// Kinds of webview_get_native_handle; the browser controller is the WebKitWebView under GTK.
enum { WEBVIEW_NATIVE_HANDLE_KIND_UI_WINDOW = 0, WEBVIEW_NATIVE_HANDLE_KIND_UI_WIDGET = 1,
       WEBVIEW_NATIVE_HANDLE_KIND_BROWSER_CONTROLLER = 2 };
}

namespace qv::desktop {

inline constexpr const char* kWebviewSoname = "libwebview.so.0.12";

struct WebviewApi {
  webview_t (*create)(int debug, void* window);
  webview_error_t (*destroy)(webview_t w);
  webview_error_t (*run)(webview_t w);
  webview_error_t (*terminate)(webview_t w);
  webview_error_t (*dispatch)(webview_t w, webview_dispatch_fn fn, void* arg);
  // The native window: a GtkWindow* under GTK.
  void* (*get_window)(webview_t w);
  void* (*get_native_handle)(webview_t w, int kind);
  webview_error_t (*set_title)(webview_t w, const char* title);
  webview_error_t (*set_size)(webview_t w, int width, int height, int hints);
  webview_error_t (*navigate)(webview_t w, const char* url);
  webview_error_t (*set_html)(webview_t w, const char* html);
  webview_error_t (*init)(webview_t w, const char* js);
  webview_error_t (*bind)(webview_t w, const char* name, webview_bind_fn fn, void* arg);
  // result must be a JSON value, or empty for undefined.
  webview_error_t (*ret)(webview_t w, const char* id, int status, const char* result);
};

// Loads the library once (beside the program first, then the system's
// search path); null when it cannot be loaded, with the reason in *why.
const WebviewApi* loadWebview(std::string* why = nullptr);

}  // namespace qv::desktop
