#include "msg/msg.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace qv::msg {

namespace {

// Records nest inside placeholder values; past this depth a record's own
// template is shown unrendered so hostile input cannot exhaust the stack.
constexpr int kMaxNesting = 16;

std::string render(const M& m, int depth);

// Shortest decimal form that reads back as the same double; the exponent
// form for exponents below -4 or from 6 up ("1e+06", "2.5e-05"), as the
// agents print numbers in their own texts.
std::string printDouble(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "+Inf" : "-Inf";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  auto e = sci.find('e');
  int exp = std::atoi(sci.c_str() + e + 1);
  if (exp < -4 || exp >= 6) return sci;
  res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

std::string print(const json::value& v, int depth) {
  switch (v.kind()) {
    case json::kind::string:
      return std::string(v.get_string());
    case json::kind::int64:
      return std::to_string(v.get_int64());
    case json::kind::uint64:
      return std::to_string(v.get_uint64());
    case json::kind::double_:
      return printDouble(v.get_double());
    case json::kind::bool_:
      return v.get_bool() ? "true" : "false";
    case json::kind::null:
      return "<nil>";
    case json::kind::object:
      if (auto m = fromJson(v)) return render(*m, depth + 1);
      return jsonEncode(v);
    case json::kind::array:
      return jsonEncode(v);
  }
  return {};
}

// One pass over the template: a value's own text is never searched for
// placeholders again, so the result does not depend on the order of Args.
std::string fill(const std::string& tpl, const json::object& args, int depth) {
  if (args.empty()) return tpl;
  std::string out;
  out.reserve(tpl.size());
  std::size_t i = 0;
  while (i < tpl.size()) {
    if (tpl[i] == '{') {
      const json::value* best = nullptr;
      std::size_t bestLen = 0;
      for (const auto& kv : args) {
        std::string_view key = kv.key();
        std::size_t len = key.size() + 2;
        if (len > bestLen && tpl.compare(i + 1, key.size(), key) == 0 && i + 1 + key.size() < tpl.size() &&
            tpl[i + 1 + key.size()] == '}') {
          best = &kv.value();
          bestLen = len;
        }
      }
      if (best) {
        out += print(*best, depth);
        i += bestLen;
        continue;
      }
    }
    out += tpl[i++];
  }
  return out;
}

std::string render(const M& m, int depth) {
  if (depth > kMaxNesting) return m.Tpl;
  const std::string* tpl = &m.Tpl;
  if (!m.Other.empty()) {
    auto n = m.Args.find("n");
    if (n == m.Args.end() || print(n->value(), depth) != "1") tpl = &m.Other;
  }
  return fill(*tpl, m.Args, depth);
}

}  // namespace

std::string M::String() const { return render(*this, 0); }

bool operator==(const M& a, const M& b) { return a.Tpl == b.Tpl && a.Other == b.Other && a.Args == b.Args; }

std::string printValue(const json::value& v) { return print(v, 0); }

json::object pairs(const std::vector<json::value>& kv) {
  json::object o;
  for (std::size_t i = 0; i + 1 < kv.size(); i += 2) {
    std::string key = kv[i].is_string() ? std::string(kv[i].get_string()) : printValue(kv[i]);
    o[key] = kv[i + 1];
  }
  return o;
}

json::value toJson(const M& m) {
  json::object o;
  o["tpl"] = m.Tpl;
  if (!m.Other.empty()) o["other"] = m.Other;
  if (!m.Args.empty()) o["args"] = m.Args;
  return o;
}

std::optional<M> fromJson(const json::value& v) {
  const json::object* o = v.if_object();
  if (!o) return std::nullopt;
  auto tpl = o->find("tpl");
  if (tpl == o->end() || !tpl->value().is_string()) return std::nullopt;
  M m;
  m.Tpl = std::string(tpl->value().get_string());
  if (auto it = o->find("other"); it != o->end() && !it->value().is_null()) {
    if (!it->value().is_string()) return std::nullopt;
    m.Other = std::string(it->value().get_string());
  }
  if (auto it = o->find("args"); it != o->end() && !it->value().is_null()) {
    if (!it->value().is_object()) return std::nullopt;
    m.Args = it->value().get_object();
  }
  return m;
}

}  // namespace qv::msg
