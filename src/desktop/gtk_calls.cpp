#include "desktop/gtk_calls.h"

#include <dlfcn.h>

namespace qv::desktop::gtk {

namespace {

// GTK's enumerations, as numbered in GTK 4.
constexpr int kPhaseCapture = 1;
constexpr int kScopeLocal = 0;

using ShortcutFunc = int (*)(void* widget, void* args, void* data);

struct QuitTarget {
  void (*fn)(void*);
  void* arg;
};

int quitAction(void*, void*, void* data) {
  auto* q = static_cast<QuitTarget*>(data);
  q->fn(q->arg);
  return 1;
}

int closeAction(void* widget, void*, void*) {
  if (auto close = reinterpret_cast<void (*)(void*)>(symbol("gtk_window_close"))) close(widget);
  return 1;
}

int minimizeAction(void* widget, void*, void*) {
  if (auto minimize = reinterpret_cast<void (*)(void*)>(symbol("gtk_window_minimize"))) minimize(widget);
  return 1;
}

}  // namespace

void* symbol(const char* name) {
  // GTK comes with the webview library; it is only looked up, never loaded here.
  static void* gtk = ::dlopen("libgtk-4.so.1", RTLD_NOW | RTLD_NOLOAD);
  return ::dlsym(gtk ? gtk : RTLD_DEFAULT, name);
}

void setProgramIdentity(const char* programName, const char* applicationName, const char* iconName) {
  if (auto setPrgname = reinterpret_cast<void (*)(const char*)>(symbol("g_set_prgname"))) setPrgname(programName);
  if (auto setAppName = reinterpret_cast<void (*)(const char*)>(symbol("g_set_application_name")))
    setAppName(applicationName);
  if (auto setIcon = reinterpret_cast<void (*)(const char*)>(symbol("gtk_window_set_default_icon_name")))
    setIcon(iconName);
}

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
  add("<Control>q", quitAction, new QuitTarget{onQuit, quitArg}, [](void* p) { delete static_cast<QuitTarget*>(p); });
  add("<Control>w", closeAction, nullptr, nullptr);
  add("<Control>m", minimizeAction, nullptr, nullptr);
  add("<Control>h", minimizeAction, nullptr, nullptr);
  addController(gtkWindow, controller);  // the window takes the controller
  return true;
}

}  // namespace qv::desktop::gtk
