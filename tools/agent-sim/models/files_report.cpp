/*
 * Answers for a server that copies directories from a master, without touching a file. The model
 * stores settings, runs asked for and staged behaviour per path; a report works out the last day's
 * runs anew from these, the clock and the seed, and sorts them into running, queued, last finished
 * and history. Asking for a run or staging a behaviour therefore only leaves a record for the next
 * report to read. Behaviour is applied before end times are looked at, because a stop shortens a
 * run.
 */
#include "models/files_report.h"

#include <algorithm>
#include <boost/json.hpp>

#include "models/sim_clock.h"

namespace qv::sim {

namespace json = boost::json;

namespace {

struct Directory {
  const char* path;
  std::int64_t bytes;  // size on the master
  std::int64_t files;
  // An unused slot is nullptr, which the FilesModel constructor skips.
  const char* exclude[2];
};

constexpr Directory kDirectories[] = {
    {"/var/www/shop", 1288490189, 23140, {"cache", "*.tmp"}},
    {"/srv/uploads", 314572800, 1870, {"*.part", nullptr}},
};

struct Size {
  std::int64_t bytes, files;
};

// The size of a directory on the master: the two known ones, else made up
// from the path.
Size sizeOf(const std::string& path) {
  for (const auto& d : kDirectories)
    if (path == d.path) return {d.bytes, d.files};
  // One number drives both values, so a directory with more bytes also has more files: 0.5 gives
  // 275000000 bytes and 2650 files.
  double u = stableUnit(path, 0);
  return {50000000 + static_cast<std::int64_t>(u * 450000000), 300 + static_cast<std::int64_t>(u * 4700)};
}

// One run of a directory: when it starts, how long it takes, what it copied
// and how it ended.
struct Run {
  bool manual = false;
  bool force = false;
  std::int64_t startMs = 0;
  std::int64_t durMs = 0;
  std::int64_t copied = 0;  // files
  std::int64_t copiedBytes = 0;
  std::int64_t removed = 0;
  // Points into the model's behaviour map, so a Run must not be kept past a change of that map.
  // The runs live only within one report() call.
  const FilesBehaviour* how = nullptr;  // staged behaviour that applies, if any
  bool stopped() const { return how && !how->stop.empty(); }
  // A stopped run reports no failed entries, even if the staging holds a count for them.
  std::int64_t failed() const { return how && how->stop.empty() ? how->failed : 0; }
  std::int64_t endMs() const { return startMs + durMs; }
};

// A run has three stretches: one second for the list, one for comparing, and the rest for copying.
// applyBehaviour, progressOf and historyEntry all count on this split.
constexpr std::int64_t kListMs = 1000;     // reading the master's list
constexpr std::int64_t kCompareMs = 1000;  // comparing with the local copy

// Periodic run k of the directory at index i.
Run periodicRun(const std::string& path, std::size_t i, std::int64_t k, std::int64_t periodS, std::uint64_t seed) {
  Run r;
  // Directories start 30 seconds apart within a period. Run 10 of the second directory (i = 1)
  // with a period of 300 s starts at 3030 s. report() uses the same offset to find the current
  // run, so the two must change together.
  r.startMs = (k * periodS + 30 * static_cast<std::int64_t>(i)) * 1000;
  double u = stableUnit(path, k, seed);
  // Most runs find nothing new; some copy a few files.
  if (u > 0.55) {
    // The remainder keeps the count between 1 and 17: u = 0.75 gives 30, then 13, then 14 files.
    r.copied = 1 + static_cast<std::int64_t>(u * 40) % 17;
    r.copiedBytes = r.copied * (40000 + static_cast<std::int64_t>(stableUnit(path, -k, seed) * 900000));
    r.removed = u > 0.93 ? 1 : 0;
  }
  // Two seconds cover the list and the comparison, then comes one second for each full 4000000
  // bytes and a drawn extra. 10000000 bytes take 4 seconds before the extra.
  r.durMs = (2 + r.copiedBytes / 4000000 + static_cast<std::int64_t>(stableUnit(path, k + 7, seed) * 4)) * 1000;
  return r;
}

// A run asked for now copies a little more and takes long enough to be
// followed on a page.
Run manualRun(const ManualRun& m, std::uint64_t seed) {
  Run r;
  r.manual = true;
  r.force = m.force;
  r.startMs = m.startMs;
  // The length was fixed by sync(), which lines the runs up one after another, so it is not
  // derived from the bytes as in periodicRun.
  r.durMs = m.endMs - m.startMs;
  // The start second takes the place of a run number, so the figures stay the same from one report
  // to the next while the run is followed.
  double u = stableUnit(m.path, m.startMs / 1000, seed);
  r.copied = 4 + static_cast<std::int64_t>(u * 20);
  r.copiedBytes = (20 << 20) + static_cast<std::int64_t>(u * (30 << 20));
  r.removed = static_cast<std::int64_t>(u * 3);
  return r;
}

// Staged behaviour turns a run into a stop (after reading the list) or a
// run with failed entries; a forced run goes through a stop that asked for
// confirmation.
void applyBehaviour(Run& r, const std::map<std::string, FilesBehaviour>& staged, const std::string& path) {
  auto it = staged.find(path);
  // Runs that began before the behaviour was staged keep their outcome, so staging does not
  // rewrite the history.
  if (it == staged.end() || it->second.sinceMs > r.startMs) return;
  const FilesBehaviour& b = it->second;
  // Force helps only against a stop that asks for it; any other stop holds for a forced run too.
  if (!b.stop.empty() && r.force && b.needsForce) return;
  // A negative confirmedFromMs means nobody has confirmed yet. Once sync() has set it, runs from
  // that moment on go through without force.
  if (!b.stop.empty() && b.confirmedFromMs >= 0 && r.startMs >= b.confirmedFromMs) return;
  r.how = &b;
  if (r.stopped()) {
    // The run now ends once the comparison is over, so endMs() moves forward as well: an 8 second
    // run becomes one of 2 seconds.
    r.durMs = kListMs + kCompareMs;
    r.copied = r.copiedBytes = r.removed = 0;
  }
}

json::object progressOf(const Run* r, std::int64_t nowMs) {
  json::object p;
  p["phase"] = "";
  p["files_done"] = 0;
  p["files_total"] = 0;
  p["bytes_done"] = 0;
  p["bytes_total"] = 0;
  // With no run going on, the page gets the same members, empty and zero.
  if (!r) return p;
  std::int64_t e = nowMs - r->startMs;
  if (e < kListMs) return p;
  // A stopped run never reaches the copy phase.
  if (e < kListMs + kCompareMs || r->stopped()) {
    p["phase"] = "compare";
    return p;
  }
  // A run of just two seconds has no copy time, and the 1 keeps the divisions below from dividing
  // by zero.
  std::int64_t copyMs = std::max<std::int64_t>(1, r->durMs - kListMs - kCompareMs);
  std::int64_t done = std::min(copyMs, e - kListMs - kCompareMs);
  p["phase"] = "copy";
  p["files_total"] = r->copied;
  // Multiplying first keeps the fraction that whole-number division would lose. In an 8000 ms run,
  // 5000 ms after the start, 3000 of 6000 copy ms are done, so 14 files show as 7.
  p["files_done"] = r->copied * done / copyMs;
  p["bytes_total"] = r->copiedBytes;
  p["bytes_done"] = r->copiedBytes * done / copyMs;
  return p;
}

json::object lastOf(const Run& r, Size size) {
  json::object l;
  l["started"] = utcText(r.startMs / 1000);
  l["finished"] = utcText(r.endMs() / 1000);
  l["bytes"] = size.bytes;
  l["files"] = size.files;
  l["copied"] = r.copied;
  l["copied_bytes"] = r.copiedBytes;
  l["removed"] = r.removed;
  l["failed"] = r.failed();
  json::array errors;
  // At most three entries are spelled out, while "failed" carries the full count: 5 failures give
  // three lines.
  for (std::int64_t k = 0; k < std::min<std::int64_t>(r.failed(), 3); ++k)
    errors.push_back(json::string("wp-content/uploads/2026/locked-" + std::to_string(k + 1) + ".jpg: permission denied"));
  l["errors"] = std::move(errors);
  l["changing"] = r.how && !r.stopped() ? r.how->changing : 0;
  l["skipped"] = r.how && !r.stopped() ? r.how->skipped : 0;
  l["stopped"] = "";
  l["code"] = "";
  // Stands for a run that was not stopped; the block below replaces it with the staged figures.
  l["have"] = size.files;
  l["gone"] = 0;
  l["needs_force"] = false;
  if (r.stopped()) {
    const FilesBehaviour& b = *r.how;
    l["stopped"] = b.stoppedText.empty() ? "stopped for safety: " + b.stop : b.stoppedText;
    l["code"] = b.stop;
    l["have"] = b.have;
    l["gone"] = b.gone;
    l["needs_force"] = b.needsForce;
  }
  return l;
}

json::object historyEntry(const Run& r) {
  json::object h;
  h["start"] = utcText(r.startMs / 1000);
  h["seconds"] = (r.durMs + 999) / 1000;
  // Zero when nothing was copied, else at least 1, so a short copy does not look like none. An 8
  // second run has 6.
  h["copy_seconds"] = r.copied > 0 ? std::max<std::int64_t>(1, (r.durMs - kListMs - kCompareMs) / 1000) : 0;
  h["bytes"] = r.copiedBytes;
  h["copied"] = r.copied;
  h["removed"] = r.removed;
  h["not_ok"] = r.stopped() || r.failed() > 0;
  return h;
}

json::array names(const std::vector<std::string>& v) {
  json::array a;
  for (const auto& s : v) a.push_back(json::string(s));
  return a;
}

// Accepts a full path other than "/" itself, with no "." or ".." as a part of it: "/srv/uploads"
// passes, "/srv/../etc" does not. Names that merely contain dots, such as "/srv/a..b", pass.
bool validPath(std::string_view p) {
  if (p.size() < 2 || p.front() != '/' || p.size() > 4096) return false;
  if (p.find('\0') != std::string_view::npos) return false;
  std::size_t i = 0;
  while (i < p.size()) {
    std::size_t j = p.find('/', i + 1);
    // After a trailing slash i + 1 equals the size, which substr allows; the part is then empty
    // and passes.
    std::string_view part = p.substr(i + 1, j == std::string_view::npos ? std::string_view::npos : j - i - 1);
    if (part == ".." || part == ".") return false;
    if (j == std::string_view::npos) break;
    i = j;
  }
  return true;
}

std::int64_t intOf(const json::object& o, std::string_view key, std::int64_t dflt) {
  const json::value* v = o.if_contains(key);
  if (!v) return dflt;
  if (v->is_int64()) return v->get_int64();
  if (v->is_uint64()) return static_cast<std::int64_t>(v->get_uint64());
  return dflt;
}

}  // namespace

FilesModel::FilesModel() {
  for (const auto& d : kDirectories) {
    FilesSet s;
    s.path = d.path;
    for (const char* e : d.exclude)
      if (e) s.exclude.push_back(e);
    sets_.push_back(std::move(s));
  }
}

json::object FilesModel::report(const FilesInputs& in) const {
  const std::int64_t now = in.nowMs;
  const std::int64_t periodS = static_cast<std::int64_t>(minutes_) * 60;
  const bool replica = in.role == "replica";
  json::object rep;
  rep["role"] = in.role;
  if (replica) rep["master"] = in.masters.empty() ? "" : in.masters.front();
  if (in.role == "master") rep["replicas"] = names(in.replicas);
  json::object settings;
  settings["minutes"] = minutes_;
  settings["bin_days"] = binDays_;
  json::array ss;
  for (const auto& s : sets_) {
    json::object o;
    o["path"] = s.path;
    o["exclude"] = names(s.exclude);
    ss.push_back(std::move(o));
  }
  settings["sets"] = std::move(ss);
  rep["settings"] = std::move(settings);

  json::array sets, history;
  std::vector<Run> finished;
  bool late = false;
  for (std::size_t i = 0; i < sets_.size(); ++i) {
    const std::string& path = sets_[i].path;
    json::object set;
    set["path"] = path;
    if (!replica) {
      // The master hands the directories out; it copies nothing itself.
      set["running"] = false;
      set["queued"] = false;
      set["as_of"] = kZeroTime;
      sets.push_back(std::move(set));
      continue;
    }
    // Every run of this directory in the last day, periodic and asked for.
    std::vector<Run> runs;
    std::int64_t off = 30 * static_cast<std::int64_t>(i);
    // The newest periodic run that has started. With a period of 300 s, an offset of 30 and the
    // clock at 10000 s this is 33, which began at 9930 s.
    std::int64_t kNow = (now / 1000 - off) / periodS;
    // One run more than a day holds, to make up for the rounding down of both divisions.
    std::int64_t kFrom = kNow - 86400 / periodS - 1;
    // Past runs are worked out with the present period, so a change of "minutes" changes the
    // history shown as well.
    for (std::int64_t k = kFrom; k <= kNow; ++k) runs.push_back(periodicRun(path, i, k, periodS, in.seed));
    for (const auto& m : manual_)
      if (m.path == path) runs.push_back(manualRun(m, in.seed));
    for (auto& r : runs) applyBehaviour(r, behaviour_, path);
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.startMs < b.startMs; });

    // These three point into runs, which must not grow or be sorted again while they are in use.
    const Run* running = nullptr;
    const Run* last = nullptr;
    const Run* through = nullptr;
    bool queued = false;
    for (const auto& r : runs) {
      if (r.startMs > now) {
        // Periodic runs are built only up to now, so what still lies ahead was asked for through
        // sync().
        queued = queued || r.manual;
        continue;
      }
      if (now < r.endMs()) {
        running = &r;
        continue;
      }
      // Compared by end, not by start, because runs can overlap and a later one may finish sooner.
      // On a tie the later start wins.
      if (!last || r.endMs() >= last->endMs()) last = &r;
      // A run with failed entries still counts as gone through; only a stop does not.
      if (!r.stopped()) through = &r;
      // Copied, because runs is gone after this pass of the loop. The extra older run can still be
      // "last" but stays out of the history.
      if (r.startMs >= now - 86400000) finished.push_back(r);
    }
    set["running"] = running != nullptr;
    set["queued"] = queued && !running;
    // The time the run started, not when it ended. Later stops do not move it, so it shows how old
    // the copy has become.
    set["as_of"] = through ? utcText(through->startMs / 1000) : kZeroTime;
    set["progress"] = progressOf(running, now);
    if (last) set["last"] = lastOf(*last, sizeOf(path));
    auto b = behaviour_.find(path);
    // One directory is enough to make the report late: its last run was stopped and the behaviour
    // was staged more than two periods ago, which is over 10 minutes with a period of 5.
    if (last && last->stopped() && b != behaviour_.end() && now - b->second.sinceMs > 2 * periodS * 1000) late = true;
    sets.push_back(std::move(set));
  }
  // The runs were gathered directory by directory; this puts them in one order of time.
  std::sort(finished.begin(), finished.end(), [](const Run& a, const Run& b) { return a.startMs < b.startMs; });
  for (const auto& r : finished) history.push_back(historyEntry(r));
  rep["sets"] = std::move(sets);
  rep["history"] = std::move(history);
  rep["now"] = utcText(now / 1000);
  rep["late"] = late;
  return rep;
}

json::object FilesModel::discover(const FilesInputs& in) const {
  json::object d;
  json::array found;
  // A replica's web server serves nothing of its own: the sites are named
  // on the master.
  if (in.role != "replica") {
    auto add = [&found](const char* path, const char* kind, const char* from, const char* problem) {
      json::object f;
      f["path"] = path;
      f["kind"] = kind;
      f["from"] = from;
      f["problem"] = problem;
      found.push_back(std::move(f));
    };
    add("/var/www/shop", "wordpress", "/etc/apache2/sites-enabled/shop.conf", "");
    add("/var/www/blog", "", "/etc/nginx/sites-enabled/blog", "");
    add("/srv/uploads", "", "/etc/nginx/sites-enabled/blog", "");
    add("/var/www", "", "/etc/apache2/sites-enabled/000-default.conf", "holds several sites");
  }
  d["found"] = std::move(found);
  d["default_exclude"] = names({"cache", "*.tmp", "*.log"});
  return d;
}

Result<void> FilesModel::setSettings(const json::object& body) {
  // A number left out keeps its present value. Everything is read into locals first and stored
  // only after the last check, so a refused body changes nothing.
  std::int64_t minutes = intOf(body, "minutes", minutes_);
  std::int64_t binDays = intOf(body, "bin_days", binDays_);
  if (minutes < 1 || minutes > 1440) return fail("minutes must be between 1 and 1440");
  if (binDays < 0 || binDays > 365) return fail("bin_days must be between 0 and 365");
  std::vector<FilesSet> sets;
  if (const json::value* v = body.if_contains("sets"); v && !v->is_null()) {
    if (!v->is_array()) return fail("sets must be a list");
    for (const auto& e : v->get_array()) {
      if (!e.is_object() || !e.get_object().contains("path") || !e.get_object().at("path").is_string())
        return fail("every set needs a path");
      FilesSet s;
      s.path = std::string(e.get_object().at("path").get_string());
      if (!validPath(s.path)) return fail("not a full path: " + s.path);
      for (const auto& o : sets)
        if (o.path == s.path) return fail("named twice: " + s.path);
      if (const json::value* ex = e.get_object().if_contains("exclude"); ex && !ex->is_null()) {
        if (!ex->is_array()) return fail("exclude of " + s.path + " must be a list");
        for (const auto& x : ex->get_array()) {
          if (!x.is_string()) return fail("exclude of " + s.path + " must hold texts");
          s.exclude.emplace_back(x.get_string());
        }
      }
      sets.push_back(std::move(s));
    }
  }
  minutes_ = static_cast<int>(minutes);
  binDays_ = static_cast<int>(binDays);
  sets_ = std::move(sets);
  return {};
}

Result<void> FilesModel::sync(const FilesInputs& in, const std::string& path, bool force) {
  if (in.role != "replica") return fail("only a replica copies: this server is not a replica");
  std::vector<std::string> paths;
  // An empty path asks for every directory in the settings.
  for (const auto& s : sets_)
    if (path.empty() || s.path == path) paths.push_back(s.path);
  if (paths.empty()) return fail(path.empty() ? "no directories to copy" : "not a directory of this server: " + path);
  std::int64_t at = in.nowMs;
  // A new run waits for the manual runs already lined up. Two directories asked for at T run from
  // T to T + 8 s and from T + 8 s to T + 16 s; another request then starts at T + 16 s.
  for (const auto& m : manual_) at = std::max(at, m.endMs);
  for (const auto& p : paths) {
    // A forced run confirms what a safety stop asked about: it and the runs
    // after it go through; the runs before it stay as they ended.
    if (auto b = behaviour_.find(p); force && b != behaviour_.end() && b->second.needsForce && b->second.confirmedFromMs < 0)
      b->second.confirmedFromMs = at;
    ManualRun m;
    m.path = p;
    m.force = force;
    m.startMs = at;
    // The slot stays 8 seconds even if a staged stop ends the run after two, so the next one does
    // not start earlier.
    m.endMs = at + 8000;
    manual_.push_back(m);
    at = m.endMs;
  }
  // Runs older than a day are history of no interest.
  std::erase_if(manual_, [&](const ManualRun& m) { return m.endMs < in.nowMs - 86400000; });
  return {};
}

Result<void> FilesModel::stage(const json::object& body, std::int64_t nowMs) {
  auto path = body.if_contains("path");
  if (!path || !path->is_string()) return fail("path is required (a string)");
  std::string p(path->get_string());
  // Clearing wins over the other members of the body and also succeeds when nothing was staged for
  // the path.
  if (const json::value* c = body.if_contains("clear"); c && c->is_bool() && c->get_bool()) {
    behaviour_.erase(p);
    return {};
  }
  FilesBehaviour b;
  // applyBehaviour compares run starts with this moment, and report() measures "late" from it.
  b.sinceMs = nowMs;
  if (const json::value* v = body.if_contains("stop"); v) {
    if (!v->is_string()) return fail("stop must be a text");
    b.stop = std::string(v->get_string());
  }
  if (const json::value* v = body.if_contains("stopped"); v) {
    if (!v->is_string()) return fail("stopped must be a text");
    b.stoppedText = std::string(v->get_string());
  }
  if (const json::value* v = body.if_contains("needs_force"); v) {
    if (!v->is_bool()) return fail("needs_force must be true or false");
    b.needsForce = v->get_bool();
  }
  b.have = intOf(body, "have", 0);
  b.gone = intOf(body, "gone", 0);
  b.failed = intOf(body, "failed", 0);
  b.changing = intOf(body, "changing", 0);
  b.skipped = intOf(body, "skipped", 0);
  if (b.have < 0 || b.gone < 0 || b.failed < 0 || b.changing < 0 || b.skipped < 0) return fail("counts cannot be negative");
  // Replaces what was staged for the path as a whole: members left out return to their defaults,
  // and an earlier confirmation is forgotten.
  behaviour_[p] = std::move(b);
  return {};
}

// Takes the runs asked for along with the behaviour; the settings stay.
void FilesModel::clearStaging() {
  behaviour_.clear();
  manual_.clear();
}

json::object FilesModel::staging() const {
  json::object o;
  json::object b;
  for (const auto& [p, x] : behaviour_) {
    json::object e;
    e["stop"] = x.stop;
    e["needs_force"] = x.needsForce;
    e["have"] = x.have;
    e["gone"] = x.gone;
    e["failed"] = x.failed;
    e["since_ms"] = x.sinceMs;
    b[p] = std::move(e);
  }
  o["behaviour"] = std::move(b);
  // Counts finished and waiting runs alike. Old ones are dropped only when sync() is called, so
  // the number does not fall by itself.
  o["manual_runs"] = manual_.size();
  return o;
}

}  // namespace qv::sim
