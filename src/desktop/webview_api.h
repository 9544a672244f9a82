// The plain C functions of the webview library (libwebview.so.0.12) that the
// window uses, declared here from the library's documented interface.
#pragma once

extern "C" {

typedef void* webview_t;

// Error codes: 0 is success; negative values are failures.
typedef int webview_error_t;

// Size hints of webview_set_size.
enum { WEBVIEW_HINT_NONE = 0, WEBVIEW_HINT_MIN = 1, WEBVIEW_HINT_MAX = 2, WEBVIEW_HINT_FIXED = 3 };

webview_t webview_create(int debug, void* window);
webview_error_t webview_destroy(webview_t w);
webview_error_t webview_run(webview_t w);
webview_error_t webview_terminate(webview_t w);
webview_error_t webview_dispatch(webview_t w, void (*fn)(webview_t w, void* arg), void* arg);
// The native window: a GtkWindow* under GTK.
void* webview_get_window(webview_t w);
webview_error_t webview_set_title(webview_t w, const char* title);
webview_error_t webview_set_size(webview_t w, int width, int height, int hints);
webview_error_t webview_navigate(webview_t w, const char* url);
webview_error_t webview_set_html(webview_t w, const char* html);
webview_error_t webview_init(webview_t w, const char* js);
// fn gets the call's id, its arguments as a JSON array, and arg.
webview_error_t webview_bind(webview_t w, const char* name, void (*fn)(const char* id, const char* req, void* arg),
                             void* arg);
// result must be a JSON value, or empty for undefined.
webview_error_t webview_return(webview_t w, const char* id, int status, const char* result);
}
