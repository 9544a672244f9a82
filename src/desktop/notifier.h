// Desktop notifications for alert events, through the desktop's
// notification service (libnotify, loaded when the window opens, so the
// headless forms never need it). Clicking a notification brings the window
// forward on the event's dashboard. Without libnotify or without a service
// the console carries on, with one line in the log.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "alerts/event.h"
#include "base/error.h"
#include "base/log.h"

namespace qv::desktop {

class Window;

class Notifier {
 public:
  // base: the console's address the window shows ("http://localhost:8480").
  Notifier(Window& window, std::string base, Logger log);
  ~Notifier();

  // Shows the event; safe from any thread (the work runs on the window's
  // thread). Fails only when no notification library could be loaded.
  Result<std::string> show(const alerts::Event& e);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// The body of a notification is markup for most services: text from agents
// goes in with &, <, >, ' and " written as entities.
std::string escapeMarkup(std::string_view s);

}  // namespace qv::desktop
