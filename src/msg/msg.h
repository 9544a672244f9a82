// The message record: a text sent for display as an English template with
// named placeholders ({name}), an optional plural form and the placeholder
// values. The pages translate it; String renders the English text here.
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/json.h"

namespace qv::msg {

struct M {
  std::string Tpl;    // "tpl": English template
  std::string Other;  // "other": English plural form; empty for none
  json::object Args;  // "args": placeholder values; a value may itself be a record

  // The English text: Other when it is set and Args["n"] does not print as
  // "1", else Tpl; then each "{key}" of Args replaced by its printed value.
  std::string String() const;
};

bool operator==(const M& a, const M& b);

// The printed form of a placeholder value: text as is, numbers in their
// shortest decimal form, true/false, a message record rendered in English.
std::string printValue(const json::value& v);

// Args from an alternating list of keys and values; an odd last item is
// dropped. Keys that are not text are printed.
json::object pairs(const std::vector<json::value>& kv);

// {"tpl", "other" (left out when empty), "args" (left out when empty)}.
json::value toJson(const M& m);
// A record from its JSON form: an object whose "tpl" is text; "other" must be
// text and "args" an object when present.
std::optional<M> fromJson(const json::value& v);

// A value that may go into Args: JSON values as they are, records in their JSON form.
inline json::value argValue(const M& m) { return toJson(m); }
template <class T>
  requires(!std::is_same_v<std::remove_cvref_t<T>, M>)
json::value argValue(T&& v) {
  return json::value(std::forward<T>(v));
}

// pairs("a", "db1", "b", "db2"), with records allowed as values.
template <class... Items>
  requires(!std::is_same_v<std::remove_cvref_t<Items>, std::vector<json::value>> && ...)
json::object pairs(Items&&... items) {
  std::vector<json::value> kv;
  kv.reserve(sizeof...(items));
  (kv.push_back(argValue(std::forward<Items>(items))), ...);
  return pairs(kv);
}

// A record with a template and its placeholder values in key, value order.
template <class... Items>
M make(std::string tpl, Items&&... items) {
  M m;
  m.Tpl = std::move(tpl);
  m.Args = pairs(std::forward<Items>(items)...);
  return m;
}

}  // namespace qv::msg
