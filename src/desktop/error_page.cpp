/*
 * Builds the failure page as one string with inline styles and no outside resources, so it can be
 * shown without a console to serve it.
 */
#include "desktop/error_page.h"

#include "console/console.h"
#include "manual/escape.h"

namespace qv::desktop {

std::string htmlEscape(std::string_view s) { return manual::escapeHtml(s); }

std::string errorPage(std::string_view message, std::string_view logPath) {
  std::string page =
      "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>Quorvantis Console</title></head>\n"
      "<body style=\"font-family:system-ui,-apple-system,sans-serif;font-size:15px;margin:48px;"
      "max-width:640px;color:#15202b\">\n"
      "<h1 style=\"font-size:22px\">Quorvantis Console could not start</h1>\n";
  // Error texts and paths may hold any characters; unescaped, a "<" in the message would be read
  // as the start of a tag.
  page += "<p>" + htmlEscape(message) + "</p>\n";
  page += "<p style=\"color:#6f7c89\">Log: " + htmlEscape(logPath) + "</p>\n";
  page += "<p style=\"color:#6f7c89\">" + htmlEscape(console::kProduct) + " by " + htmlEscape(console::kPublisher) +
          " \u00b7 " + htmlEscape(console::kWebsite) + "</p>\n";
  page += "</body></html>\n";
  return page;
}

}  // namespace qv::desktop
