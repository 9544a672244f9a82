/*
 * Converts a fleet view between JSON and the View structs, checking types and list sizes on the
 * way in. viewFromJson walks the top-level lists and hands each node and pair to its own function;
 * these pull members through a Reader, which remembers the first error. One bad entry rejects the
 * whole view, so a caller gets a complete View or an error. Writing goes the other way through
 * nodeToJson and pairToJson, with no checks of its own. Duplicate names and ids pass through
 * unchanged in both directions.
 */
#include "fleet/fleet.h"

#include <cmath>

namespace qv::fleet {

namespace {

// Typed readers: absent or null leave the default; another type fails.
struct Reader {
  Reader(const json::object& obj, std::string w) : o(obj), where(std::move(w)) {}
  // Borrowed, not copied: the parsed object must outlive the reader.
  const json::object& o;
  std::string where;
  Error err;

  // Keeps only the first error, and returns false so that a reader method can return it directly
  // and end the caller's && chain.
  bool fail(std::string_view key, std::string_view want) {
    if (!err) err = Error::make(where + ": \"" + std::string(key) + "\" is not " + std::string(want));
    return false;
  }
  // Null stands for both a missing member and an explicit JSON null, so the typed methods treat
  // the two alike.
  const json::value* get(std::string_view key) {
    auto it = o.find(key);
    if (it == o.end() || it->value().is_null()) return nullptr;
    return &it->value();
  }
  bool text(std::string_view key, std::string& out) {
    auto* v = get(key);
    if (!v) return true;
    if (!v->is_string()) return fail(key, "a string");
    out = std::string(v->get_string());
    return true;
  }
  bool boolean(std::string_view key, bool& out) {
    auto* v = get(key);
    if (!v) return true;
    if (!v->is_bool()) return fail(key, "a boolean");
    out = v->get_bool();
    return true;
  }
  // A JSON integer may be held as signed or unsigned, so both forms are accepted when the value
  // fits: 9223372036854775807 passes in either form, 9223372036854775808 is an error rather than a
  // wrapped negative number.
  bool integer(std::string_view key, std::int64_t& out) {
    auto* v = get(key);
    if (!v) return true;
    if (v->is_int64()) {
      out = v->get_int64();
    } else if (v->is_uint64() && v->get_uint64() <= static_cast<std::uint64_t>(INT64_MAX)) {
      out = static_cast<std::int64_t>(v->get_uint64());
    } else {
      return fail(key, "an integer");
    }
    return true;
  }
  // The mirror of integer: a signed value is accepted from 0 upwards, and -1 is an error instead
  // of turning into a huge count.
  bool unsignedInt(std::string_view key, std::uint64_t& out) {
    auto* v = get(key);
    if (!v) return true;
    if (v->is_uint64()) {
      out = v->get_uint64();
    } else if (v->is_int64() && v->get_int64() >= 0) {
      out = static_cast<std::uint64_t>(v->get_int64());
    } else {
      return fail(key, "an unsigned integer");
    }
    return true;
  }
  // Accepts integers too, since a whole figure such as 12 may arrive without a fraction; integers
  // beyond 2^53 may be rounded by the conversion to double.
  bool number(std::string_view key, double& out) {
    auto* v = get(key);
    if (!v) return true;
    if (v->is_double()) {
      // 1e999 parses as infinity: no figure an agent can mean, and not JSON
      // once written back.
      if (!std::isfinite(v->get_double())) return fail(key, "a finite number");
      out = v->get_double();
    } else if (v->is_int64()) {
      out = static_cast<double>(v->get_int64());
    } else if (v->is_uint64()) {
      out = static_cast<double>(v->get_uint64());
    } else {
      return fail(key, "a number");
    }
    return true;
  }
  template <class T>
  bool optionalInt(std::string_view key, std::optional<T>& out) {
    // Checked first because integer and unsignedInt also succeed on an absent member; without this
    // the optional would end up holding 0 instead of staying empty.
    if (!get(key)) return true;
    if constexpr (std::is_same_v<T, std::uint64_t>) {
      std::uint64_t x = 0;
      if (!unsignedInt(key, x)) return false;
      out = x;
    } else {
      std::int64_t x = 0;
      if (!integer(key, x)) return false;
      out = x;
    }
    return true;
  }
};

Result<Node> nodeFromJson(const json::value& v) {
  if (!v.is_object()) return qv::fail("node is not an object");
  Reader r{v.get_object(), "node"};
  Node n;
  // The value of the chain is not used: && only stops reading at the first bad member, and r.err
  // then tells whether there was one.
  r.text("name", n.Name) && r.text("role", n.Role) && r.text("version", n.Version) && r.text("mariadb", n.MariaDB) &&
      r.text("timezone", n.Timezone) && r.optionalInt("utc_offset_s", n.UTCOffsetS) && r.boolean("online", n.Online) &&
      r.text("seen_by", n.SeenBy);
  if (r.err) return qv::fail(r.err);
  return n;
}

Result<Pair> pairFromJson(const json::value& v) {
  if (!v.is_object()) return qv::fail("pair is not an object");
  Reader r{v.get_object(), "pair"};
  Pair p;
  // Here the result is kept, because verdict_msg and spark need reading by hand and are looked at
  // only while nothing has failed.
  bool ok = r.text("id", p.ID) && r.text("master", p.Master) && r.text("replica", p.Replica) &&
            r.text("reported_by", p.ReportedBy) && r.text("state", p.State) && r.text("verdict", p.Verdict) &&
            r.optionalInt("behind", p.Behind) && r.optionalInt("lag_s", p.LagS) && r.number("rtt_ms", p.RTTms) &&
            r.boolean("io_running", p.IORunning) && r.boolean("sql_running", p.SQLRunning) &&
            r.text("last_error", p.LastError) && r.boolean("reconnecting", p.Reconnecting) &&
            r.unsignedInt("errant_count", p.ErrantCount) && r.boolean("peer_online", p.PeerOnline) &&
            r.integer("bytes_day", p.BytesDay) && r.integer("trx_day", p.TrxDay) && r.integer("peak_ts", p.PeakTS) &&
            r.integer("peak_bytes", p.PeakBytes) && r.text("top_db", p.TopDB) && r.integer("open_problems", p.Open) &&
            r.boolean("writes_on_hold", p.OnHold) && r.integer("updated", p.Updated);
  if (ok) {
    if (auto* m = r.get("verdict_msg")) {
      p.VerdictMsg = messageFromJson(*m);
      // fail returns false, so ok and r.err change together.
      if (!p.VerdictMsg) ok = r.fail("verdict_msg", "a message");
    }
  }
  if (ok) {
    if (auto* s = r.get("spark")) {
      if (!s->is_array()) {
        ok = r.fail("spark", "a list");
      } else {
        // Made present before any point is read, so an empty list stays an empty list and is not
        // confused with null when written back.
        p.Spark.emplace();
        // Tested before copying: 1440 points are accepted, 1441 end the whole pair with an error.
        if (s->get_array().size() > kMaxSparkPoints)
          return qv::fail("pair: \"spark\" holds more than " + std::to_string(kMaxSparkPoints) + " points");
        for (const auto& e : s->get_array()) {
          if (e.is_int64()) {
            p.Spark->push_back(e.get_int64());
          } else if (e.is_uint64() && e.get_uint64() <= static_cast<std::uint64_t>(INT64_MAX)) {
            p.Spark->push_back(static_cast<std::int64_t>(e.get_uint64()));
          } else {
            ok = r.fail("spark", "a list of integers");
            break;
          }
        }
      }
    }
  }
  if (r.err) return qv::fail(r.err);
  return p;
}

// Empty version, mariadb and timezone are left out, and the reader's defaults restore them. The
// UTC offset is tested for presence, not value, so an offset of 0 is still written.
json::value nodeToJson(const Node& n) {
  json::object o;
  o["name"] = n.Name;
  o["role"] = n.Role;
  if (!n.Version.empty()) o["version"] = n.Version;
  if (!n.MariaDB.empty()) o["mariadb"] = n.MariaDB;
  if (!n.Timezone.empty()) o["timezone"] = n.Timezone;
  if (n.UTCOffsetS) o["utc_offset_s"] = *n.UTCOffsetS;
  o["online"] = n.Online;
  o["seen_by"] = n.SeenBy;
  return o;
}

json::value pairToJson(const Pair& p) {
  json::object o;
  o["id"] = p.ID;
  o["master"] = p.Master;
  o["replica"] = p.Replica;
  o["reported_by"] = p.ReportedBy;
  o["state"] = p.State;
  o["verdict"] = p.Verdict;
  if (p.VerdictMsg) o["verdict_msg"] = *p.VerdictMsg;
  // Null keeps "no value" apart from a real 0.
  o["behind"] = p.Behind ? json::value(*p.Behind) : json::value(nullptr);
  o["lag_s"] = p.LagS ? json::value(*p.LagS) : json::value(nullptr);
  // Whole numbers keep their integer form, as other encoders write them;
  // only those an int64 holds exactly are converted.
  if (std::isfinite(p.RTTms) && std::fabs(p.RTTms) < 9.0e15 && p.RTTms == std::trunc(p.RTTms))
    o["rtt_ms"] = static_cast<std::int64_t>(p.RTTms);
  else
    o["rtt_ms"] = p.RTTms;
  o["io_running"] = p.IORunning;
  o["sql_running"] = p.SQLRunning;
  if (!p.LastError.empty()) o["last_error"] = p.LastError;
  if (p.Reconnecting) o["reconnecting"] = true;
  o["errant_count"] = p.ErrantCount;
  o["peer_online"] = p.PeerOnline;
  o["bytes_day"] = p.BytesDay;
  o["trx_day"] = p.TrxDay;
  if (p.Spark) {
    json::array a;
    for (auto x : *p.Spark) a.push_back(x);
    o["spark"] = a;
  } else {
    o["spark"] = nullptr;
  }
  if (p.PeakTS != 0) o["peak_ts"] = p.PeakTS;
  if (p.PeakBytes != 0) o["peak_bytes"] = p.PeakBytes;
  if (!p.TopDB.empty()) o["top_db"] = p.TopDB;
  o["open_problems"] = p.Open;
  if (p.OnHold) o["writes_on_hold"] = true;
  o["updated"] = p.Updated;
  return o;
}

}  // namespace

// A missing tpl becomes an empty text, but a tpl of null or another type refuses the message. Null
// or empty other and args are dropped, so a record holding only an empty args comes out with just
// an empty tpl.
std::optional<json::object> messageFromJson(const json::value& v) {
  if (!v.is_object()) return std::nullopt;
  const auto& in = v.get_object();
  json::object out;
  auto tpl = in.find("tpl");
  if (tpl != in.end()) {
    if (!tpl->value().is_string()) return std::nullopt;
    out["tpl"] = tpl->value();
  } else {
    out["tpl"] = "";
  }
  if (auto other = in.find("other"); other != in.end() && !other->value().is_null()) {
    if (!other->value().is_string()) return std::nullopt;
    if (!other->value().get_string().empty()) out["other"] = other->value();
  }
  if (auto args = in.find("args"); args != in.end() && !args->value().is_null()) {
    if (!args->value().is_object()) return std::nullopt;
    if (!args->value().get_object().empty()) out["args"] = args->value();
  }
  return out;
}

Result<View> viewFromJson(const json::value& v) {
  if (!v.is_object()) return qv::fail("the overview is not an object");
  Reader r{v.get_object(), "overview"};
  View out;
  r.text("self", out.Self) && r.integer("at", out.At);
  if (r.err) return qv::fail(r.err);
  // Three outcomes: an error for a wrong type or too many entries, a null pointer for an absent
  // list, or the array. Hence each use below tests the result first and the pointer inside it
  // second. The pointer refers into v, and the cap is applied before any entry is converted.
  auto list = [&](std::string_view key, std::size_t cap) -> Result<const json::array*> {
    auto* x = r.get(key);
    if (!x) return static_cast<const json::array*>(nullptr);
    if (!x->is_array()) return qv::fail("overview: \"" + std::string(key) + "\" is not a list");
    if (x->get_array().size() > cap)
      return qv::fail("overview: \"" + std::string(key) + "\" holds more than " + std::to_string(cap) + " entries");
    return &x->get_array();
  };
  auto nodes = list("nodes", kMaxViewNodes);
  if (!nodes) return qv::fail(nodes.error());
  if (*nodes)
    for (const auto& e : **nodes) {
      auto n = nodeFromJson(e);
      if (!n) return qv::fail(n.error());
      out.Nodes.push_back(std::move(*n));
    }
  auto pairs = list("pairs", kMaxViewPairs);
  if (!pairs) return qv::fail(pairs.error());
  if (*pairs)
    for (const auto& e : **pairs) {
      auto p = pairFromJson(e);
      if (!p) return qv::fail(p.error());
      out.Pairs.push_back(std::move(*p));
    }
  auto edges = list("edges", kMaxViewEdges);
  if (!edges) return qv::fail(edges.error());
  if (*edges)
    for (const auto& e : **edges) {
      if (!e.is_object()) return qv::fail("edge is not an object");
      Reader er{e.get_object(), "edge"};
      Edge ed;
      // As with nodes, the chain only stops early; absent ends or kind stay empty texts.
      er.text("a", ed.A) && er.text("b", ed.B) && er.text("kind", ed.Kind);
      if (er.err) return qv::fail(er.err);
      out.Edges.push_back(std::move(ed));
    }
  auto errors = list("errors", kMaxViewErrors);
  if (!errors) return qv::fail(errors.error());
  if (*errors)
    for (const auto& e : **errors) {
      // Unlike a null member, a null entry in this list is an error.
      if (!e.is_string()) return qv::fail("overview: \"errors\" holds a non-string");
      out.Errors.emplace_back(e.get_string());
    }
  return out;
}

// Nodes, pairs and edges are written even when empty, so a reader finds a list there; errors
// appears only when there are some.
json::object viewToJson(const View& v) {
  json::object o;
  o["self"] = v.Self;
  json::array nodes, pairs, edges;
  for (const auto& n : v.Nodes) nodes.push_back(nodeToJson(n));
  for (const auto& p : v.Pairs) pairs.push_back(pairToJson(p));
  for (const auto& e : v.Edges) edges.push_back(json::object{{"a", e.A}, {"b", e.B}, {"kind", e.Kind}});
  o["nodes"] = nodes;
  o["pairs"] = pairs;
  o["edges"] = edges;
  if (!v.Errors.empty()) {
    json::array errs;
    for (const auto& e : v.Errors) errs.push_back(json::value(e));
    o["errors"] = errs;
  }
  o["at"] = v.At;
  return o;
}

}  // namespace qv::fleet
