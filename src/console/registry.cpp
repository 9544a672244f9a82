/*
 * Keeps the server records in a map by name and mirrors them to a JSON file. load fills the map
 * once; after that put, del and save all go through change, which copies the map, edits the copy,
 * writes the file and only then swaps the copy in. Readers get copies of records, so they hold no
 * lock and see no later edit. saveMu_ is taken before mu_, and mu_ is never held during file work.
 */
#include "console/registry.h"

#include "base/files.h"
#include "base/quote.h"
#include "base/server_name.h"
#include "base/json.h"
#include "transport/advert_json.h"

namespace qv::console {

// Optional members are left out when unset, not written as null or false; recFromJson gives them
// the same defaults when they are absent, so a record survives the round trip.
json::object serverToJson(const ServerRec& r) {
  json::object o;
  o["name"] = r.Name;
  o["addr"] = r.Addr;
  o["control_port"] = r.ControlPort;
  if (r.Tunnel) o["tunnel"] = transport::advertToJson(*r.Tunnel);
  if (!r.Via.empty()) o["via"] = r.Via;
  if (r.LAN) o["lan"] = true;
  if (!r.AltVia.empty()) o["alt_via"] = r.AltVia;
  o["added"] = formatRFC3339Nano(r.Added);
  return o;
}

namespace {

// index counts from 0, so a fault in the first record of the file reads "record 0: ...".
Error fieldError(size_t index, std::string_view key, std::string_view want) {
  return Error::make("record " + std::to_string(index) + ": \"" + std::string(key) + "\" is not " + std::string(want));
}

Result<ServerRec> recFromJson(const json::value& v, size_t index) {
  if (!v.is_object()) return fail("record " + std::to_string(index) + " is not an object");
  const auto& o = v.get_object();
  ServerRec r;
  // Absent and null both leave out as it was, which is the empty string for these fields. An Error
  // tests true when it holds a failure, so each call below stops at the first member of a wrong
  // type.
  auto text = [&](std::string_view key, std::string& out) -> Error {
    auto it = o.find(key);
    if (it == o.end() || it->value().is_null()) return Error();
    if (!it->value().is_string()) return fieldError(index, key, "a string");
    out = std::string(it->value().get_string());
    return Error();
  };
  if (Error e = text("name", r.Name)) return fail(e);
  if (Error e = text("addr", r.Addr)) return fail(e);
  if (Error e = text("control_port", r.ControlPort)) return fail(e);
  if (Error e = text("via", r.Via)) return fail(e);
  if (Error e = text("alt_via", r.AltVia)) return fail(e);
  if (auto it = o.find("lan"); it != o.end() && !it->value().is_null()) {
    if (!it->value().is_bool()) return fail(fieldError(index, "lan", "a boolean"));
    r.LAN = it->value().get_bool();
  }
  if (auto it = o.find("tunnel"); it != o.end() && !it->value().is_null()) {
    auto a = transport::advertFromJson(it->value());
    if (!a) return fail(Error::wrap("record " + std::to_string(index), a.error()));
    r.Tunnel = *a;
  }
  std::string added;
  if (Error e = text("added", added)) return fail(e);
  if (!added.empty()) {
    auto t = parseRFC3339(added);
    if (!t) return fail(Error::wrap("record " + std::to_string(index), t.error()));
    r.Added = *t;
  } else {
    r.Added = TimeStamp{-62135596800, 0, 0, true};  // the zero time, 0001-01-01T00:00:00Z
  }
  return r;
}

}  // namespace

std::string serversToJson(const std::vector<ServerRec>& recs) {
  json::array a;
  for (const auto& r : recs) a.push_back(serverToJson(r));
  return jsonEncodeIndent(a, "  ");
}

// All or nothing: one bad record fails the whole list, so a caller never gets a shortened one. A
// JSON null counts as an empty list.
Result<std::vector<ServerRec>> serversFromJson(std::string_view text) {
  auto v = jsonParse(text);
  if (!v) return fail(v.error());
  if (v->is_null()) return std::vector<ServerRec>{};
  if (!v->is_array()) return fail("the server list is not a JSON array");
  std::vector<ServerRec> out;
  size_t i = 0;
  for (const auto& e : v->get_array()) {
    auto r = recFromJson(e, i++);
    if (!r) return fail(r.error());
    out.push_back(std::move(*r));
  }
  return out;
}

Result<std::unique_ptr<ServerStore>> ServerStore::load(std::string path) {
  std::unique_ptr<ServerStore> s(new ServerStore(std::move(path)));
  auto content = readFile(s->path_);
  if (!content) {
    // A missing file is a first start and gives an empty store. Other read errors must fail here:
    // an empty store in their place would overwrite the existing list at the next change.
    if (content.error().is(ErrKind::NotFound)) return s;
    return fail(content.error());
  }
  auto recs = serversFromJson(*content);
  if (!recs) return fail(Error::wrap(s->path_, recs.error()));
  // If a name occurs twice in the file, the later record replaces the earlier one.
  for (auto& r : *recs) s->recs_[r.Name] = std::move(r);
  return s;
}

std::vector<ServerRec> ServerStore::list() const {
  std::lock_guard lk(mu_);
  std::vector<ServerRec> out;
  out.reserve(recs_.size());
  for (const auto& [name, r] : recs_) out.push_back(r);  // std::map orders names bytewise
  return out;
}

// Returns a copy, so a caller may keep the record across a co_await while others change or delete
// the server.
std::optional<ServerRec> ServerStore::get(const std::string& name) const {
  std::lock_guard lk(mu_);
  auto it = recs_.find(name);
  if (it == recs_.end()) return std::nullopt;
  return it->second;
}

// edit works on a private copy, so readers see either the old map or the new one, never a
// half-made change. It must not call put, del or save, since saveMu_ is already held and is not
// recursive.
Error ServerStore::change(const std::function<void(std::map<std::string, ServerRec>&)>& edit) {
  // One change at a time: each is written on top of the one before it, and
  // memory takes it only once the file holds it, so the two never disagree.
  std::lock_guard changing(saveMu_);
  std::map<std::string, ServerRec> next;
  {
    std::lock_guard lk(mu_);
    next = recs_;
  }
  edit(next);
  std::vector<ServerRec> recs;
  recs.reserve(next.size());
  for (const auto& [name, r] : next) recs.push_back(r);
  // Written without mu_, so list and get do not wait for the disk. On failure next is dropped and
  // recs_ has not been touched.
  if (Error e = writeFileAtomic(path_, serversToJson(recs), 0600)) return e;
  std::lock_guard lk(mu_);
  recs_ = std::move(next);
  return Error();
}

// Replaces the whole record of that name or adds a new one; fields are not merged with the old
// record.
Error ServerStore::put(ServerRec rec) {
  // Names end up in paths, file names and pages: only proper server names are kept.
  if (!validServerName(rec.Name)) return Error::make("invalid server name " + quote(rec.Name));
  return change([&rec](std::map<std::string, ServerRec>& recs) { recs[rec.Name] = rec; });
}

// An unknown name is no error: the file is then rewritten with the same records.
Error ServerStore::del(const std::string& name) {
  return change([&name](std::map<std::string, ServerRec>& recs) { recs.erase(name); });
}

// An edit that changes nothing still writes the file, from the map as it stands.
Error ServerStore::save() {
  return change([](std::map<std::string, ServerRec>&) {});
}

}  // namespace qv::console
