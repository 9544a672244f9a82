/*
 * Reaches GTK, GLib and WebKit through function pointers looked up by name, each cast to the C
 * signature it is called with. The setup functions install callbacks that GTK or WebKit later run:
 * shortcut actions for the window and a policy handler for the web view. Data for those callbacks
 * lives on the heap and is freed by a destroy function registered along with it. A wrong cast is
 * not caught by the compiler, so signatures must match the libraries exactly.
 */
#include "desktop/gtk_calls.h"

#include <dlfcn.h>

namespace qv::desktop::gtk {

namespace {

// GTK's enumerations, as numbered in GTK 4.
constexpr int kPhaseCapture = 1;
// Local scope ties the shortcuts to the widget that carries the controller, here the window.
constexpr int kScopeLocal = 0;

using ShortcutFunc = int (*)(void* widget, void* args, void* data);

// Carries the quit callback and its argument through GTK's single data pointer; the action's
// destroy function deletes it.
struct QuitTarget {
  void (*fn)(void*);
  void* arg;
};

// As in the other two actions, returning 1 tells GTK the key was handled, so it goes no further.
int quitAction(void*, void*, void* data) {
  auto* q = static_cast<QuitTarget*>(data);
  q->fn(q->arg);
  return 1;
}

// GTK passes the widget the controller sits on, which is the window. If the lookup fails, the key
// does nothing but still counts as handled.
int closeAction(void* widget, void*, void*) {
  if (auto close = reinterpret_cast<void (*)(void*)>(symbol("gtk_window_close"))) close(widget);
  return 1;
}

int minimizeAction(void* widget, void*, void*) {
  if (auto minimize = reinterpret_cast<void (*)(void*)>(symbol("gtk_window_minimize"))) minimize(widget);
  return 1;
}

// WebKitPolicyDecisionType of WebKitGTK 6.
constexpr int kNavigationAction = 0;
constexpr int kNewWindowAction = 1;

// Lives as long as the signal connection, whose destroy function deletes it; arg itself is not
// owned.
struct NavigationGuard {
  bool (*decide)(const char*, void*);
  void* arg;
};

// The "decide-policy" handler: a true return means this handler decided.
int onDecidePolicy(void*, void* decision, int type, void* data) {
  // Other decision types, such as those on responses, return 0 and keep WebKit's default handling.
  // Both types let through carry a navigation decision, which the first getter below requires.
  if (type != kNavigationAction && type != kNewWindowAction) return 0;
  auto getAction = reinterpret_cast<void* (*)(void*)>(symbol("webkit_navigation_policy_decision_get_navigation_action"));
  auto getRequest = reinterpret_cast<void* (*)(void*)>(symbol("webkit_navigation_action_get_request"));
  auto getUri = reinterpret_cast<const char* (*)(void*)>(symbol("webkit_uri_request_get_uri"));
  auto ignore = reinterpret_cast<void (*)(void*)>(symbol("webkit_policy_decision_ignore"));
  const char* uri = nullptr;
  if (getAction && getRequest && getUri) {
    if (void* action = getAction(decision))
      if (void* request = getRequest(action)) uri = getUri(request);
  }
  auto* g = static_cast<NavigationGuard*>(data);
  // A navigation whose address cannot be read is stopped as well.
  if (uri && !g->decide(uri, g->arg)) return 0;
  if (ignore) ignore(decision);
  return 1;
}

}  // namespace

void* symbol(const char* name) {
  // GTK and WebKit come with the webview library, which loads them into the
  // global namespace; they are only looked up, never loaded here.
  static void* gtk = ::dlopen("libgtk-4.so.1", RTLD_NOW | RTLD_NOLOAD);
  // A handle lookup also searches GTK's own dependencies, so GLib names are found here. WebKit
  // names fall through to the global search below, as do all names if GTK was not loaded at the
  // first call, because the static handle is fetched once and a null is kept.
  if (void* fn = gtk ? ::dlsym(gtk, name) : nullptr) return fn;
  return ::dlsym(RTLD_DEFAULT, name);
}

// Each call is looked up separately, so a missing one is skipped and the others still take effect.
void setProgramIdentity(const char* programName, const char* applicationName, const char* iconName) {
  if (auto setPrgname = reinterpret_cast<void (*)(const char*)>(symbol("g_set_prgname"))) setPrgname(programName);
  if (auto setAppName = reinterpret_cast<void (*)(const char*)>(symbol("g_set_application_name")))
    setAppName(applicationName);
  if (auto setIcon = reinterpret_cast<void (*)(const char*)>(symbol("gtk_window_set_default_icon_name")))
    setIcon(iconName);
}

// A missing function counts the same as a display that cannot be opened: false.
bool initCheck() {
  auto check = reinterpret_cast<int (*)()>(symbol("gtk_init_check"));
  return check && check() != 0;
}

bool addWindowShortcuts(void* gtkWindow, void (*onQuit)(void*), void* quitArg) {
  auto controllerNew = reinterpret_cast<void* (*)()>(symbol("gtk_shortcut_controller_new"));
  auto setScope = reinterpret_cast<void (*)(void*, int)>(symbol("gtk_shortcut_controller_set_scope"));
  auto setPhase = reinterpret_cast<void (*)(void*, int)>(symbol("gtk_event_controller_set_propagation_phase"));
  auto parseTrigger = reinterpret_cast<void* (*)(const char*)>(symbol("gtk_shortcut_trigger_parse_string"));
  auto callbackAction =
      reinterpret_cast<void* (*)(ShortcutFunc, void*, void (*)(void*))>(symbol("gtk_callback_action_new"));
  auto shortcutNew = reinterpret_cast<void* (*)(void*, void*)>(symbol("gtk_shortcut_new"));
  auto addShortcut = reinterpret_cast<void (*)(void*, void*)>(symbol("gtk_shortcut_controller_add_shortcut"));
  auto addController = reinterpret_cast<void (*)(void*, void*)>(symbol("gtk_widget_add_controller"));
  // Everything is checked before the first object is made, so a false return leaves the window
  // unchanged and nothing to free.
  if (!gtkWindow || !controllerNew || !setScope || !setPhase || !parseTrigger || !callbackAction || !shortcutNew ||
      !addShortcut || !addController) {
    return false;
  }

  void* controller = controllerNew();
  setScope(controller, kScopeLocal);
  // Capture phase: the window sees the keys before the web view can use them.
  setPhase(controller, kPhaseCapture);
  auto add = [&](const char* keys, ShortcutFunc fn, void* data, void (*destroy)(void*)) {
    // The shortcut takes the trigger and the action; the controller takes the shortcut.
    addShortcut(controller, shortcutNew(parseTrigger(keys), callbackAction(fn, data, destroy)));
  };
  // The lambda captures nothing, so it converts to the plain function pointer GTK expects. The
  // other actions need no data and so no destroy function.
  add("<Control>q", quitAction, new QuitTarget{onQuit, quitArg}, [](void* p) { delete static_cast<QuitTarget*>(p); });
  add("<Control>w", closeAction, nullptr, nullptr);
  add("<Control>m", minimizeAction, nullptr, nullptr);
  add("<Control>h", minimizeAction, nullptr, nullptr);
  addController(gtkWindow, controller);  // the window takes the controller
  return true;
}

bool guardNavigation(void* webView, bool (*decide)(const char* uri, void* arg), void* arg) {
  using Connect = unsigned long (*)(void*, const char*, void*, void*, void (*)(void*, void*), int);
  auto connect = reinterpret_cast<Connect>(symbol("g_signal_connect_data"));
  // Without the ignore call the handler could not stop a navigation, so the guard is refused here
  // instead of being installed without effect.
  if (!webView || !connect || !symbol("webkit_policy_decision_ignore")) return false;
  // The handler receives the new NavigationGuard as its last argument. The final 0 means default
  // flags, so it runs with the web view as first argument and before the signal's default handler.
  connect(webView, "decide-policy", reinterpret_cast<void*>(&onDecidePolicy), new NavigationGuard{decide, arg},
          [](void* data, void*) { delete static_cast<NavigationGuard*>(data); }, 0);
  return true;
}

}  // namespace qv::desktop::gtk
