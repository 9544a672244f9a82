/*
 * Shows alert events as desktop notifications through library functions looked up at run time.
 * Notifier::show only queues a task on the window; the task calls Impl::showNow, which builds and
 * shows the notification, and a click comes back through Impl::onDefault to move the window. The
 * shared Impl belongs to the Notifier and queued tasks hold it weakly, so a task that runs after
 * the Notifier is gone does nothing.
 */
#include "desktop/notifier.h"

#include <dlfcn.h>

#include <deque>
#include <mutex>

#include "desktop/window.h"

namespace qv::desktop {

namespace {

// The libnotify and GLib calls used, with their C shapes.
struct GError {
  unsigned domain;
  int code;
  char* message;
};
using NotifyInit = int (*)(const char* appName);
using NotificationNew = void* (*)(const char* summary, const char* body, const char* icon);
using ActionCallback = void (*)(void* notification, char* action, void* userData);
using AddAction = void (*)(void* n, const char* action, const char* label, ActionCallback cb, void* userData,
                           void (*freeFunc)(void*));
using SetHintString = void (*)(void* n, const char* key, const char* value);
using Show = int (*)(void* n, GError** err);
using ObjectUnref = void (*)(void* obj);
using ErrorFree = void (*)(GError* e);

// Function table filled once by loadApi. When loadApi returns it, every entry but hint is set.
struct Api {
  NotifyInit init = nullptr;
  NotificationNew make = nullptr;
  AddAction addAction = nullptr;
  SetHintString hint = nullptr;
  Show show = nullptr;
  ObjectUnref unref = nullptr;
  ErrorFree errorFree = nullptr;
};

// The first call loads the libraries and later calls repeat its outcome, so a failure is not
// retried within the process. The mutex covers the static state; on failure the reason goes to
// why, if given, and the result is null.
const Api* loadApi(std::string* why) {
  static Api api;
  static std::string failure;
  static bool tried = false;
  static std::mutex mu;
  std::lock_guard lk(mu);
  if (!tried) {
    tried = true;
    void* lib = ::dlopen("libnotify.so.4", RTLD_NOW | RTLD_LOCAL);
    void* gobject = ::dlopen("libgobject-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    void* glib = ::dlopen("libglib-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib || !gobject || !glib) {
      failure = "libnotify is not installed";
    } else {
      api.init = reinterpret_cast<NotifyInit>(::dlsym(lib, "notify_init"));
      api.make = reinterpret_cast<NotificationNew>(::dlsym(lib, "notify_notification_new"));
      api.addAction = reinterpret_cast<AddAction>(::dlsym(lib, "notify_notification_add_action"));
      api.hint = reinterpret_cast<SetHintString>(::dlsym(lib, "notify_notification_set_hint_string"));
      api.show = reinterpret_cast<Show>(::dlsym(lib, "notify_notification_show"));
      api.unref = reinterpret_cast<ObjectUnref>(::dlsym(gobject, "g_object_unref"));
      api.errorFree = reinterpret_cast<ErrorFree>(::dlsym(glib, "g_error_free"));
      // hint is left out of this test because showNow checks it before use.
      if (!api.init || !api.make || !api.addAction || !api.show || !api.unref || !api.errorFree)
        failure = "libnotify lacks the calls this program uses";
      else if (!api.init("Quorvantis Console"))
        failure = "libnotify could not start";
    }
  }
  if (!failure.empty()) {
    if (why) *why = failure;
    return nullptr;
  }
  return &api;
}

}  // namespace

// The window is held by plain pointer, so it must outlive this object.
struct Notifier::Impl {
  Window* window;
  std::string base;
  Logger log;
  const Api* api = nullptr;
  std::string why;
  // Limits the log to one line per run of failures; the next notification that shows resets it.
  bool serviceMissingLogged = false;
  std::deque<void*> shown;  // kept so their actions still arrive; window thread only

  // What one notification's click needs. It is allocated in showNow and deleted by the free
  // function registered with the action.
  struct Click {
    Impl* impl;
    std::string link;
  };

  // Plain C callback, so its state arrives through data. The link is appended to base as it
  // stands; an empty link just brings the window forward.
  static void onDefault(void*, char*, void* data) {
    auto* c = static_cast<Click*>(data);
    c->impl->window->present();
    if (!c->link.empty()) c->impl->window->navigate(c->impl->base + c->link);
  }

  // On the window's thread.
  void showNow(const alerts::Event& e) {
    std::string summary = e.text;
    std::string body = e.detail.empty() ? e.subject() : e.detail;
    // Only the body is escaped, because the summary of a desktop notification is plain text and
    // entities would show up literally.
    void* n = api->make(summary.c_str(), escapeMarkup(body).c_str(), "quorvantis-console");
    if (!n) return;
    if (api->hint) api->hint(n, "desktop-entry", "quorvantis-desktop");
    api->addAction(n, "default", "Open", &Impl::onDefault, new Click{this, e.link},
                   [](void* p) { delete static_cast<Click*>(p); });
    GError* err = nullptr;
    if (!api->show(n, &err)) {
      if (!serviceMissingLogged) {
        serviceMissingLogged = true;
        log.warn("desktop notifications unavailable", {{"err", err && err->message ? err->message : "no service"}});
      }
      if (err) api->errorFree(err);
      // This notification never entered shown, so its reference has to be dropped here.
      api->unref(n);
      return;
    }
    serviceMissingLogged = false;
    shown.push_back(n);
    // Keeps the newest 50: the 51st releases the oldest, which bounds memory in a long session.
    while (shown.size() > 50) {
      api->unref(shown.front());
      shown.pop_front();
    }
  }
};

Notifier::Notifier(Window& window, std::string base, Logger log) : impl_(std::make_shared<Impl>()) {
  impl_->window = &window;
  // Trailing slashes are removed so that a link beginning with "/" does not produce "//" when
  // joined.
  impl_->base = std::move(base);
  while (!impl_->base.empty() && impl_->base.back() == '/') impl_->base.pop_back();
  impl_->log = std::move(log);
  impl_->api = loadApi(&impl_->why);
  if (!impl_->api) impl_->log.warn("desktop notifications unavailable", {{"err", impl_->why}});
}

// Drops the references that shown still holds.
Notifier::~Notifier() {
  if (impl_->api)
    for (void* n : impl_->shown) impl_->api->unref(n);
}

Result<std::string> Notifier::show(const alerts::Event& e) {
  if (!impl_->api) return fail(impl_->why);
  std::weak_ptr<Impl> weak = impl_;
  // The event is copied into the task, since the caller's reference may be gone by the time it
  // runs. A failure to display therefore reaches the log and not this return value.
  impl_->window->dispatch([weak, e] {
    if (auto impl = weak.lock()) impl->showNow(e);
  });
  return std::string("sent to the desktop");
}

}  // namespace qv::desktop
