/*
 * Keeps the pairing records in a vector guarded by one mutex and mirrors them to a JSON file. The
 * file is read once, by load; after that lookups are answered from memory, and each put rewrites
 * the whole file before it returns. Lookups hand out copies, so a record a caller holds does not
 * follow later puts.
 */
#include "protocol/peer_book.h"

#include <algorithm>
#include <boost/json.hpp>

#include "base/files.h"
#include "base/json.h"
#include "transport/advert_json.h"

namespace qv::sim {

std::string peerRoleFor(std::string_view codeRole) {
  if (codeRole == "console" || codeRole == "observe") return std::string(codeRole);
  // The empty role that adminToken uses for replication codes ends up here too.
  return "replication";
}

Result<std::unique_ptr<PeerBook>> PeerBook::load(std::string path) {
  std::unique_ptr<PeerBook> book(new PeerBook(path));
  auto text = readFile(path);
  if (!text) {
    // No file yet means an empty book; other read errors fail the load.
    if (text.error().is(ErrKind::NotFound)) return book;
    return fail(text.error());
  }
  auto v = jsonParse(*text);
  if (!v || !v->is_array()) return fail("peers file " + path + " is not a JSON list");
  for (const auto& item : v->get_array()) {
    // Entries that are no objects, or have no name, are skipped, so the next put drops them from
    // the file.
    if (!item.is_object()) continue;
    const auto& o = item.get_object();
    PeerRecord r;
    r.name = jsonString(o, "name").value_or("");
    r.role = jsonString(o, "role").value_or("");
    r.addr = jsonString(o, "addr").value_or("");
    if (auto it = o.find("added"); it != o.end() && it->value().is_int64()) r.added = it->value().get_int64();
    if (auto it = o.find("tunnel"); it != o.end() && it->value().is_object()) {
      auto a = transport::advertFromJson(it->value());
      if (a) r.tunnel = *a;
    }
    if (!r.name.empty()) book->peers_.push_back(std::move(r));
  }
  return book;
}

Result<void> PeerBook::put(PeerRecord rec) {
  std::lock_guard lk(mu_);
  // Erasing first keeps names unique: a second put of "b" replaces the first.
  std::erase_if(peers_, [&](const PeerRecord& p) { return p.name == rec.name; });
  peers_.push_back(std::move(rec));
  std::sort(peers_.begin(), peers_.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return saveLocked();
}

std::optional<PeerRecord> PeerBook::get(const std::string& name) const {
  std::lock_guard lk(mu_);
  for (const auto& p : peers_)
    if (p.name == name) return p;
  return std::nullopt;
}

std::optional<PeerRecord> PeerBook::byAddr(const std::string& addr) const {
  std::lock_guard lk(mu_);
  // Without the check for an empty addr, a lookup of "" would match an agent stored without one.
  for (const auto& p : peers_)
    if (!addr.empty() && p.addr == addr && p.role != "console") return p;
  return std::nullopt;
}

std::vector<PeerRecord> PeerBook::list() const {
  std::lock_guard lk(mu_);
  return peers_;
}

// The caller must hold mu_; locking it here again would deadlock put.
Result<void> PeerBook::saveLocked() const {
  json::array arr;
  for (const auto& p : peers_) {
    json::object o;
    o["name"] = p.name;
    o["role"] = p.role;
    o["addr"] = p.addr;
    if (p.tunnel) o["tunnel"] = transport::advertToJson(*p.tunnel);
    o["added"] = p.added;
    arr.push_back(std::move(o));
  }
  if (Error e = writeFileAtomic(path_, jsonEncodeIndent(arr) + "\n", 0600)) return fail(Error::wrap("save peers", e));
  return {};
}

}  // namespace qv::sim
