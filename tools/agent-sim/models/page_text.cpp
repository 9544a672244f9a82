/*
 * Builds message records, a template with its arguments, and renders them into English. Rendering
 * picks the singular or plural template by the argument "n", then fills each {key} from the
 * arguments. An argument may itself be a record, so rendering an argument and rendering a record
 * call each other.
 */
#include "models/page_text.h"

#include <boost/json.hpp>

namespace qv::sim {

namespace json = boost::json;

json::object pageMsg(std::string_view tpl, json::object args) {
  json::object m;
  m["tpl"] = tpl;
  if (!args.empty()) m["args"] = std::move(args);
  return m;
}

json::object pagePlural(std::string_view one, std::string_view other, std::int64_t n, json::object args) {
  // Overwrites an "n" the caller put in args, so the count always matches the parameter.
  args["n"] = n;
  json::object m;
  m["tpl"] = one;
  m["other"] = other;
  m["args"] = std::move(args);
  return m;
}

namespace {

std::string valueText(const json::value& v) {
  if (v.is_string()) return std::string(v.get_string());
  if (v.is_object() && v.get_object().contains("tpl")) return englishOf(v);
  if (v.is_int64()) return std::to_string(v.get_int64());
  if (v.is_uint64()) return std::to_string(v.get_uint64());
  if (v.is_double()) return json::serialize(v);
  if (v.is_bool()) return v.get_bool() ? "true" : "false";
  return json::serialize(v);
}

}  // namespace

std::string englishOf(const json::value& record) {
  if (record.is_string()) return std::string(record.get_string());
  if (!record.is_object()) return {};
  const auto& m = record.get_object();
  const json::value* tpl = m.if_contains("tpl");
  if (!tpl || !tpl->is_string()) return {};
  const json::object* args = m.contains("args") && m.at("args").is_object() ? &m.at("args").get_object() : nullptr;
  std::string text(tpl->get_string());
  if (args && m.contains("other") && m.at("other").is_string()) {
    const json::value* n = args->if_contains("n");
    // Only an integer 1 selects the singular; a missing "n" or a double 1.0 takes "other".
    bool one = n && ((n->is_int64() && n->get_int64() == 1) || (n->is_uint64() && n->get_uint64() == 1));
    if (!one) text = std::string(m.at("other").get_string());
  }
  if (!args) return text;
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '{') {
      auto close = text.find('}', i);
      if (close != std::string::npos) {
        std::string key = text.substr(i + 1, close - i - 1);
        if (const json::value* v = args->if_contains(key); v && !v->is_null()) {
          out += valueText(*v);
          i = close + 1;
          continue;
        }
      }
    }
    // A brace without a usable argument is copied alone and the scan resumes right behind it:
    // "{a{n}" with n = 2 gives "{a2". Inserted values go straight to out and are not scanned for
    // placeholders again.
    out += text[i++];
  }
  return out;
}

}  // namespace qv::sim
