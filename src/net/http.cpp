/*
 * Looks up and edits header fields, picks cookies out of a request and builds short error and
 * redirect answers. Header operations that match a name scan the list in order through equalFold,
 * so repeated fields keep their arrival order. The reply helpers only fill the ResponseWriter's
 * headers, status and buffer; sending is left to the writer. They record the status before writing
 * a body, because write() would otherwise settle it at 200.
 */
#include "net/http.h"

#include <cctype>

namespace qv {

bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The casts matter: std::tolower is undefined for negative values, which a plain char above 0x7f
  // can have.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string Headers::get(std::string_view name) const {
  for (const auto& [k, v] : fields_)
    if (equalFold(k, name)) return v;
  // A missing field and one with an empty value look the same here; has() tells them apart.
  return {};
}

bool Headers::has(std::string_view name) const {
  for (const auto& [k, v] : fields_)
    if (equalFold(k, name)) return true;
  return false;
}

std::vector<std::string> Headers::values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : fields_)
    if (equalFold(k, name)) out.push_back(v);
  return out;
}

void Headers::set(std::string_view name, std::string_view value) {
  // Every field of that name goes first, so the new one lands at the end of the order.
  del(name);
  add(name, value);
}

void Headers::add(std::string_view name, std::string_view value) {
  fields_.emplace_back(std::string(name), std::string(value));
}

void Headers::del(std::string_view name) {
  std::erase_if(fields_, [&](const auto& kv) { return equalFold(kv.first, name); });
}

// Cookie names compare exactly, unlike header names. For b in `a=1; b="2"`, the part `a=1` is
// passed over, ` b="2"` is trimmed, and the unquoted value 2 is returned.
std::optional<std::string> HttpRequest::cookie(std::string_view name) const {
  for (const auto& line : headers.values("Cookie")) {
    std::string_view s(line);
    while (!s.empty()) {
      auto semi = s.find(';');
      std::string_view part = s.substr(0, semi);
      s = semi == std::string_view::npos ? std::string_view() : s.substr(semi + 1);
      while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.remove_prefix(1);
      while (!part.empty() && (part.back() == ' ' || part.back() == '\t')) part.remove_suffix(1);
      auto eq = part.find('=');
      if (eq == std::string_view::npos) continue;
      if (part.substr(0, eq) != name) continue;
      std::string_view val = part.substr(eq + 1);
      // The size check keeps a lone quote from counting as both the opening and the closing one.
      if (val.size() >= 2 && val.front() == '"' && val.back() == '"') val = val.substr(1, val.size() - 2);
      return std::string(val);
    }
  }
  return std::nullopt;
}

std::string statusText(int status) {
  switch (status) {
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Request Entity Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status " + std::to_string(status);
  }
}

void httpError(ResponseWriter& w, std::string_view text, int status) {
  // A length set earlier for another body would not match this text.
  w.header().del("Content-Length");
  w.header().set("Content-Type", "text/plain; charset=utf-8");
  w.header().set("X-Content-Type-Options", "nosniff");
  w.writeHeader(status);
  std::string body(text);
  body += '\n';
  w.write(body);
}

void redirect(ResponseWriter& w, const HttpRequest& r, std::string_view location, int status) {
  w.header().set("Location", location);
  bool getOrHead = r.method == "GET" || r.method == "HEAD";
  if (getOrHead) w.header().set("Content-Type", "text/html; charset=utf-8");
  w.writeHeader(status);
  if (r.method == "GET") {
    std::string esc;
    // Escaping one character at a time never touches the entities it adds: `/x?a=1&b=2` becomes
    // `/x?a=1&amp;b=2`.
    for (char c : location) {
      switch (c) {
        case '<': esc += "&lt;"; break;
        case '>': esc += "&gt;"; break;
        case '&': esc += "&amp;"; break;
        case '"': esc += "&#34;"; break;
        case '\'': esc += "&#39;"; break;
        default: esc += c;
      }
    }
    w.write("<a href=\"" + esc + "\">" + statusText(status) + "</a>.\n\n");
  }
}

}  // namespace qv
