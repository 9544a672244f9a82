/*
 * Compares a master's summary with the local one and returns a plan that says whether the copy may
 * go ahead. buildCopyPlan() reads both records through lenient helpers, checks free space and then
 * versions, and adds a problem for each check that fails. The checks do not stop each other, so a
 * plan can list a space and a version problem together. Each problem carries finished English text
 * as well as its template and arguments. Nothing is kept between calls.
 */
#include "models/copy_plan.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <boost/json.hpp>

namespace qv::sim {

namespace json = boost::json;

namespace {

// A part stops growing here: a version from a peer may carry any number of
// digits, and parts this large already compare above every real one.
constexpr long kMaxVersionPart = 1000000000;

std::vector<long> versionParts(std::string_view v) {
  // The suffix is cut first, so "10.11.6-MariaDB" gives 10, 11, 6. Without a "-" find returns npos
  // and the whole text is kept.
  v = v.substr(0, v.find('-'));
  std::vector<long> parts;
  long cur = 0;
  bool any = false;
  for (char c : v) {
    if (c >= '0' && c <= '9') {
      cur = std::min(cur * 10 + (c - '0'), kMaxVersionPart);
      any = true;
    } else if (c == '.') {
      parts.push_back(any ? cur : 0);
      cur = 0;
      any = false;
    } else {
      break;
    }
  }
  // The last part has no dot after it and is added here. Even an empty version thus yields one
  // part, 0, and counts as older than any real one.
  parts.push_back(any ? cur : 0);
  return parts;
}

std::string str(const json::object& o, std::string_view key) {
  const json::value* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

// A missing key, a fraction or any other type counts as 0, so a local record without free_bytes
// blocks the copy as soon as any space is needed.
std::int64_t num(const json::object& o, std::string_view key) {
  const json::value* v = o.if_contains(key);
  if (v && v->is_int64()) return v->get_int64();
  if (v && v->is_uint64()) return static_cast<std::int64_t>(v->get_uint64());
  return 0;
}

// A message record with its English rendering beside it.
void message(json::object& into, std::string_view textKey, std::string_view msgKey, std::string tpl,
             std::initializer_list<std::pair<const char*, std::string>> args) {
  std::string text = tpl;
  json::object a;
  for (const auto& [k, v] : args) {
    a[k] = v;
    std::string ph = std::string("{") + k + "}";
    // The search resumes behind the inserted value. Starting again at the same place would never
    // end for a value that contains its own placeholder.
    for (std::size_t at = text.find(ph); at != std::string::npos; at = text.find(ph, at + v.size()))
      text.replace(at, ph.size(), v);
  }
  json::object m;
  m["tpl"] = std::move(tpl);
  m["args"] = std::move(a);
  into[textKey] = text;
  into[msgKey] = std::move(m);
}

}  // namespace

int compareVersions(std::string_view a, std::string_view b) {
  auto pa = versionParts(a), pb = versionParts(b);
  // The first differing part decides, as a number: 10.6 is older than 10.11, though text order
  // says otherwise. Missing parts count as 0, so "10.11" equals "10.11.0".
  for (std::size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
    long x = i < pa.size() ? pa[i] : 0, y = i < pb.size() ? pb[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

std::string sizeText(std::int64_t n) {
  if (n <= 0) return "0 B";
  static const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  double v = static_cast<double>(n);
  int u = 0;
  // 1536 becomes "1.5 KiB". The bound on u stops at the last unit, so larger sizes stay in TiB
  // with a growing number.
  while (v >= 1024 && u < 4) {
    v /= 1024;
    ++u;
  }
  if (u == 0) return std::to_string(n) + " B";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f %s", v, units[u]);
  return buf;
}

json::object buildCopyPlan(const json::object& master, const json::object& local) {
  const std::string mName = str(master, "name"), lName = str(local, "name");
  const std::string mVer = str(master, "version"), lVer = str(local, "version");
  const std::int64_t data = num(master, "data_bytes");
  // The snapshot is unpacked next to the data directory before the swap.
  const std::int64_t need = data + data / 10;
  const std::int64_t free = num(local, "free_bytes");

  json::object m;
  m["name"] = mName;
  m["version"] = mVer;
  m["data_bytes"] = data;
  // An absent list becomes an empty array, so the key is there either way.
  m["databases"] = master.contains("databases") ? master.at("databases") : json::array();
  json::object l;
  l["name"] = lName;
  l["version"] = lVer;
  l["datadir"] = str(local, "datadir");
  l["free_bytes"] = free;
  l["need_bytes"] = need;

  json::array problems;
  bool blocked = false;
  // The need is the data plus a tenth: 10 GiB of data asks for 11 GiB. Exactly that much free
  // space is enough.
  if (free < need) {
    json::object p;
    p["blocking"] = true;
    message(p, "text", "msg", "Not enough free space on {local}: {free} free, about {need} needed",
            {{"local", lName}, {"free", sizeText(free)}, {"need", sizeText(need)}});
    message(p, "fix", "fix_msg", "Free space in {dir} or move the data directory to a larger disk",
            {{"dir", str(local, "datadir")}});
    problems.push_back(std::move(p));
    blocked = true;
  }
  // Negative when the local server is the older one, which blocks the copy.
  int cmp = compareVersions(lVer, mVer);
  if (cmp < 0) {
    json::object p;
    p["blocking"] = true;
    message(p, "text", "msg", "MariaDB {lver} on {local} is older than {mver} on {master}; a replica must not be older than its master",
            {{"lver", lVer}, {"local", lName}, {"mver", mVer}, {"master", mName}});
    message(p, "fix", "fix_msg", "Upgrade MariaDB on {local} to {mver} or newer", {{"local", lName}, {"mver", mVer}});
    problems.push_back(std::move(p));
    blocked = true;
  } else if (cmp > 0) {
    // This one is a warning: blocked stays as it was, so "can_seed" can still be true with a
    // problem in the list.
    json::object p;
    p["blocking"] = false;
    message(p, "text", "msg", "MariaDB on {local} is newer than on {master}; after a later switch of roles the older server would replicate from the newer one",
            {{"local", lName}, {"master", mName}});
    message(p, "fix", "fix_msg", "Upgrade {master} to the same version when convenient", {{"master", mName}});
    problems.push_back(std::move(p));
  }

  json::object plan;
  plan["master"] = std::move(m);
  plan["local"] = std::move(l);
  plan["problems"] = std::move(problems);
  plan["can_seed"] = !blocked;
  return plan;
}

}  // namespace qv::sim
