/*
 * Makes up a report on copied site files for a given moment. Runs are not stored: runOf computes
 * run k of a directory from k, the path and the seed, so replicaSet, which shows the current and
 * last run, and history, which lists a day of them, agree on each run. Only a replica has runs;
 * other roles get the same settings with idle sets and an empty history.
 */
#include "files_report.h"

#include <boost/json.hpp>

#include "sim_clock.h"

namespace qv::sim {

namespace json = boost::json;

namespace {

struct Directory {
  const char* path;
  std::int64_t bytes;  // size on the master
  std::int64_t files;
  const char* exclude[2];
};

constexpr Directory kDirectories[] = {
    {"/var/www/shop", 1288490189, 23140, {"cache", "*.tmp"}},
    {"/srv/uploads", 314572800, 1870, {"*.part", nullptr}},
};

// Run k of directory i: when it starts and how long it takes.
struct Run {
  std::int64_t start = 0;
  std::int64_t seconds = 0;
  std::int64_t copied = 0;  // files
  std::int64_t copiedBytes = 0;
  std::int64_t removed = 0;
};

Run runOf(std::size_t i, std::int64_t k, std::uint64_t seed) {
  const char* path = kDirectories[i].path;
  Run r;
  r.start = k * kFilesPeriodS + 30 * static_cast<std::int64_t>(i);
  double u = stableUnit(path, k, seed);
  // Most runs find nothing new; some copy a few files.
  if (u > 0.55) {
    // With u = 0.61, 24 % 17 = 7 gives 8 files; a size draw of 0.5 makes each 490000 bytes,
    // 3920000 in all. The size is drawn with -k so that it does not simply follow u.
    r.copied = 1 + static_cast<std::int64_t>(u * 40) % 17;
    r.copiedBytes = r.copied * (40000 + static_cast<std::int64_t>(stableUnit(path, -k, seed) * 900000));
    r.removed = u > 0.93 ? 1 : 0;
  }
  // The fixed 2 matters: replicaSet divides by seconds, and history reports seconds - 1. Copying
  // adds one second per full 4000000 bytes, so 3920000 bytes add none.
  r.seconds = 2 + r.copiedBytes / 4000000 + static_cast<std::int64_t>(stableUnit(path, k + 7, seed) * 4);
  return r;
}

json::object settings() {
  json::object s;
  s["minutes"] = kFilesPeriodS / 60;
  s["bin_days"] = 14;
  json::array sets;
  for (const auto& d : kDirectories) {
    json::object set;
    set["path"] = d.path;
    json::array ex;
    for (const char* e : d.exclude)
      if (e) ex.push_back(json::string(e));
    set["exclude"] = std::move(ex);
    sets.push_back(std::move(set));
  }
  s["sets"] = std::move(sets);
  return s;
}

json::object lastRun(const Directory& d, const Run& r) {
  json::object l;
  l["started"] = utcText(r.start);
  l["finished"] = utcText(r.start + r.seconds);
  l["bytes"] = d.bytes;
  l["files"] = d.files;
  l["copied"] = r.copied;
  l["copied_bytes"] = r.copiedBytes;
  l["removed"] = r.removed;
  l["failed"] = 0;
  l["errors"] = json::array();
  l["changing"] = 0;
  l["skipped"] = 0;
  l["stopped"] = "";
  l["code"] = "";
  l["have"] = d.files;
  l["gone"] = 0;
  l["needs_force"] = false;
  return l;
}

json::object idleProgress() {
  json::object p;
  p["phase"] = "";
  p["files_done"] = 0;
  p["files_total"] = 0;
  p["bytes_done"] = 0;
  p["bytes_total"] = 0;
  return p;
}

// The replica's view of one directory at now.
json::object replicaSet(std::size_t i, std::int64_t now, std::uint64_t seed) {
  const Directory& d = kDirectories[i];
  // Taking the offset off first picks the latest run that has started. For directory 1 at now =
  // 900 this gives run 0, begun at 30; now / 900 alone would give run 1, which begins at 930.
  std::int64_t k = (now - 30 * static_cast<std::int64_t>(i)) / kFilesPeriodS;
  Run current = runOf(i, k, seed);
  bool running = now >= current.start && now < current.start + current.seconds;
  // A run under way has no result yet, so the one before it stands as the last, and as_of follows
  // it.
  Run last = running ? runOf(i, k - 1, seed) : current;
  json::object set;
  set["path"] = d.path;
  set["running"] = running;
  set["queued"] = false;
  set["as_of"] = utcText(last.start);
  json::object progress = idleProgress();
  if (running) {
    std::int64_t elapsed = now - current.start;
    progress["phase"] = current.copied > 0 ? "copy" : "compare";
    progress["files_total"] = current.copied;
    // elapsed stays below seconds while the run lasts, so the done figures do not reach a total
    // above zero.
    progress["files_done"] = current.copied * elapsed / current.seconds;
    progress["bytes_total"] = current.copiedBytes;
    progress["bytes_done"] = current.copiedBytes * elapsed / current.seconds;
  }
  set["progress"] = std::move(progress);
  set["last"] = lastRun(d, last);
  return set;
}

json::array history(std::int64_t now, std::uint64_t seed) {
  json::array out;
  std::int64_t from = now - 24 * 3600;
  for (std::int64_t k = from / kFilesPeriodS; k <= now / kFilesPeriodS; ++k)
    for (std::size_t i = 0; i < std::size(kDirectories); ++i) {
      Run r = runOf(i, k, seed);
      // The bounds of k are rough: the oldest run may begin before from, and the newest may still
      // be running or, for directory 1, not have begun. Only runs wholly inside the 24 hours are
      // kept.
      if (r.start < from || r.start + r.seconds > now) continue;
      json::object h;
      h["start"] = utcText(r.start);
      h["seconds"] = r.seconds;
      h["copy_seconds"] = r.copied > 0 ? r.seconds - 1 : 0;
      h["bytes"] = r.copiedBytes;
      h["copied"] = r.copied;
      h["removed"] = r.removed;
      h["not_ok"] = false;
      out.push_back(std::move(h));
    }
  return out;
}

json::array names(const std::vector<std::string>& v) {
  json::array a;
  for (const auto& s : v) a.push_back(json::string(s));
  return a;
}

}  // namespace

json::object defaultFilesReport(const FilesInputs& in) {
  std::int64_t now = in.nowMs / 1000;
  bool replica = in.role == "replica";
  json::object r;
  r["role"] = in.role;
  // Only the first master is named, and the member is absent in other roles.
  if (replica) r["master"] = in.masters.empty() ? "" : in.masters.front();
  if (in.role == "master") r["replicas"] = names(in.replicas);
  r["settings"] = settings();
  json::array sets;
  for (std::size_t i = 0; i < std::size(kDirectories); ++i) {
    if (replica) {
      sets.push_back(replicaSet(i, now, in.seed));
      continue;
    }
    // The master hands the directories out; it copies nothing itself.
    json::object set;
    set["path"] = kDirectories[i].path;
    set["running"] = false;
    set["queued"] = false;
    set["as_of"] = kZeroTime;
    sets.push_back(std::move(set));
  }
  r["sets"] = std::move(sets);
  r["history"] = replica ? history(now, in.seed) : json::array();
  r["now"] = utcText(now);
  r["late"] = false;
  return r;
}

}  // namespace qv::sim
