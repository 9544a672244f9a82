/*
 * Plays out a server's backup history from the clock passed in, with no threads or disk access:
 * sizes, log volumes and phases are computed from the node name, the seed and elapsed time.
 * Status, sizing and the actions on copies and restores first call advance, which finishes a due
 * copy, catches up on the schedule, drops expired markers and trims to the budget, so later
 * figures rest on current state. A copy lives in run_ until finishCopy puts it at the front of
 * copies_, and that newest-first order is what the size, reach and trim calculations rely on.
 * Actions answer with a refusal before they change settings or start anything.
 */
#include "models/history_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include <boost/json.hpp>

#include "models/history_units.h"
#include "models/sim_clock.h"

namespace qv::sim {

namespace json = boost::json;

namespace {

// An empty dir_ stands for this path; chooseDir also stores the path itself as empty, so sizing
// reports it as not chosen.
constexpr const char* kDefaultDir = "/var/lib/quorvantis/history";
constexpr const char* kDataDir = "/var/lib/mysql";
constexpr double kLogRatio = 0.42;         // stored binary log over written bytes
constexpr double kAssumedCopyRatio = 0.33;  // before the first copy
// Used for places outside /mnt, while the next figure serves /mnt and everything below it; a
// staged free_bytes above 0 replaces both.
constexpr std::int64_t kDiskFree = 412 * kGiB;
constexpr std::int64_t kOtherDiskFree = 1843 * kGiB;

// Directories that exist on the pretend server, and places it cannot write.
constexpr const char* kExistingDirs[] = {"/mnt", "/mnt/backup", "/mnt/backup/quorvantis-history", "/srv",
                                         "/srv/history", "/data", "/data/history", "/tmp", "/var/lib/quorvantis",
                                         kDefaultDir};
// Compared by exact path and before the read-only places, so /etc/hosts is refused as not being a
// directory rather than for permission.
constexpr const char* kFiles[] = {"/etc/hosts", "/etc/passwd", "/mnt/backup/README"};
// Matched through under, so each entry also covers everything below it: /etc/mysql is refused
// because of /etc.
constexpr const char* kReadOnly[] = {"/proc", "/sys", "/usr", "/boot", "/etc"};

// The character after the prefix must be a slash, otherwise /mnt2 would count as lying under /mnt.
// Pass dir without a trailing slash, or paths below it will not match.
bool under(const std::string& path, std::string_view dir) {
  return path == dir || (path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/');
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é" with its two bytes
// counts once and a name limit is the same in every script.
std::size_t codePoints(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string trimmed(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// The default 400 is for a bad value; callers pass 409 when the current state forbids the action
// and 404 when the marker or second MariaDB is not there.
HistoryRefusal refuse(std::string text, int status = 400) { return HistoryRefusal{status, std::move(text)}; }

}  // namespace

// Accepts the three number kinds of Boost.JSON. A fraction is cut toward zero (3.9 gives 3), and
// the 9e18 limit keeps the cast within int64, since converting a double outside that range is
// undefined.
std::optional<std::int64_t> intOf(const json::value& v) {
  if (v.is_int64()) return v.get_int64();
  if (v.is_uint64() && v.get_uint64() <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(v.get_uint64());
  if (v.is_double() && std::isfinite(v.get_double()) && std::abs(v.get_double()) < 9e18) return static_cast<std::int64_t>(v.get_double());
  return std::nullopt;
}

// A missing key and a value of another type both give "", so a caller that must tell them apart
// has to look at the object itself.
std::string jsonStringOf(const json::object& o, std::string_view key) {
  auto it = o.find(key);
  return it != o.end() && it->value().is_string() ? std::string(it->value().get_string()) : std::string();
}

// Divides by 1024 until the value is below 1024 or the unit is TiB: 1536 gives "1.5 KiB", and 2048
// TiB stays in TiB because there is no larger unit in the table. Plain bytes are printed from the
// integer, without a decimal.
std::string historySizeText(std::int64_t n) {
  const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  double v = static_cast<double>(n);
  int u = 0;
  while (std::abs(v) >= 1024 && u < 4) {
    v /= 1024;
    ++u;
  }
  char buf[48];
  if (u == 0) std::snprintf(buf, sizeof buf, "%lld B", static_cast<long long>(n));
  else std::snprintf(buf, sizeof buf, "%.1f %s", v, units[u]);
  return buf;
}

std::optional<std::int64_t> parseUtcMs(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS[.fff]Z
  if (text.size() < 20 || text.back() != 'Z') return std::nullopt;
  std::tm tm{};
  int y, mo, d, h, mi, s;
  std::string t(text);
  if (std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s) != 6) return std::nullopt;
  // %2d also takes a single digit or leading blanks, so six parsed fields do not prove the fixed
  // columns. These checks do, and the fraction below relies on them by starting at index 19.
  if (t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':') return std::nullopt;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60 || y < 1970) return std::nullopt;
  std::int64_t ms = 0;
  std::size_t i = 19;
  if (t[i] == '.') {
    ++i;
    // The first digit is worth 100 ms, the next 10, then 1, and further digits 0: ".5" adds 500
    // and ".1239" adds 123.
    std::int64_t scale = 100;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
      ms += (t[i] - '0') * scale;
      scale /= 10;
      ++i;
    }
  }
  // Only the closing Z may be left here, so an offset or other text after the seconds is rejected.
  if (i != t.size() - 1) return std::nullopt;
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // timegm reads the fields as UTC; mktime would apply the time zone of the machine running the
  // simulator.
  return static_cast<std::int64_t>(timegm(&tm)) * 1000 + ms;
}

// Milliseconds are dropped, so a time written here and parsed again can lie up to 999 ms earlier.
std::string utcTextMs(std::int64_t ms) { return utcText(ms / 1000); }

HistoryModel::HistoryModel(std::string node, std::uint64_t seed) : node_(std::move(node)), seed_(seed) {}

// ---- figures --------------------------------------------------------------

std::int64_t HistoryModel::dataBytes() const {
  // No clock enters this, so a node keeps one data size for a given seed; a unit of 0.5 gives 18.4
  // GiB. startCopy adds the slight variation between copies.
  return static_cast<std::int64_t>(18.4 * kGiB * (0.8 + 0.4 * stableUnit(node_, 1, seed_)));
}

// The newest copy sets the ratio once it has a raw size; the check for a raw size above 0 avoids a
// division by zero.
double HistoryModel::copyRatio() const {
  if (!copies_.empty() && copies_.front().rawBytes > 0)
    return static_cast<double>(copies_.front().bytes) / static_cast<double>(copies_.front().rawBytes);
  return kAssumedCopyRatio;
}

std::int64_t HistoryModel::oneCopy() const {
  if (!copies_.empty()) return copies_.front().bytes;
  return static_cast<std::int64_t>(static_cast<double>(dataBytes()) * kAssumedCopyRatio);
}

// Bytes MariaDB wrote to the binary log on one UTC day: busier on weekdays.
static std::int64_t dayVolume(const std::string& node, std::int64_t day, std::uint64_t seed) {
  // The suffix gives the log its own series of values, apart from those drawn for data and copy
  // sizes under the plain node name.
  double u = stableUnit(node + "/binlog", day, seed);
  bool weekend = ((day + 4) % 7 + 7) % 7 >= 5;  // 1970-01-01 was a Thursday
  return static_cast<std::int64_t>(2.2 * kGiB * (0.6 + 0.8 * u) * (weekend ? 0.55 : 1.0));
}

// Charges each day's volume by the share of that day inside the interval: 18:00 to 06:00 takes a
// quarter of both days. An end at exactly midnight adds nothing for the day it opens, and an empty
// or reversed interval gives 0.
std::int64_t HistoryModel::logBytesBetween(std::int64_t fromMs, std::int64_t toMs) const {
  if (toMs <= fromMs) return 0;
  double total = 0;
  for (std::int64_t day = fromMs / kDayMs; day <= toMs / kDayMs; ++day) {
    std::int64_t a = std::max(fromMs, day * kDayMs), b = std::min(toMs, (day + 1) * kDayMs);
    if (b > a) total += static_cast<double>(dayVolume(node_, day, seed_)) * static_cast<double>(b - a) / kDayMs;
  }
  return static_cast<std::int64_t>(total);
}

// Averages whole days before today, as today's volume is not complete. Part days round up and at
// least one day counts, so 2.5 measured days use three. Today comes from lastNowMs_, so advance
// must have run first.
std::int64_t HistoryModel::dailyAvg() const {
  std::int64_t today = lastNowMs_ / kDayMs;
  int n = std::max(1, static_cast<int>(std::ceil(measuredDays_)));
  std::int64_t sum = 0;
  for (int i = 1; i <= n; ++i) sum += dayVolume(node_, today - i, seed_);
  return sum / n;
}

// Looks at the same days as dailyAvg, so the busy figures in sizing can never fall below the
// average ones.
std::int64_t HistoryModel::dailyMax() const {
  std::int64_t today = lastNowMs_ / kDayMs;
  int n = std::max(1, static_cast<int>(std::ceil(measuredDays_)));
  std::int64_t best = 0;
  for (int i = 1; i <= n; ++i) best = std::max(best, dayVolume(node_, today - i, seed_));
  return best;
}

// Counts from the start of the oldest copy, so trimming that copy also shrinks the log. While
// keeping is off the end stays fixed at the stop, or at the newest copy's finish if later, and the
// figure no longer grows with the clock.
std::int64_t HistoryModel::logBytes(std::int64_t nowMs) const {
  if (copies_.empty()) return 0;
  std::int64_t until = enabled_ ? nowMs : std::max(copies_.front().finishedMs, stoppedMs_);
  return static_cast<std::int64_t>(static_cast<double>(logBytesBetween(copies_.back().startedMs, until)) * kLogRatio);
}

// A copy still being taken sits in run_ and is not counted until it finishes.
std::int64_t HistoryModel::copyBytes() const {
  std::int64_t s = 0;
  for (const auto& c : copies_) s += c.bytes;
  return s;
}

// A moment can be reached only once a copy has finished, hence finishedMs and not the start.
// Copies from before chainStartMs_ are passed over, so right after a rollback this is empty until
// the new chain's first copy is done.
std::optional<std::int64_t> HistoryModel::fromMs() const {
  std::optional<std::int64_t> from;
  for (const auto& c : copies_)
    if (c.startedMs >= chainStartMs_) from = c.finishedMs;  // newest first: the last one is the oldest
  return from;
}

// With copies of 6 GiB, 2 GiB written a day and every = 7 this is 12 + 14 * 0.42 = 17.88 GiB.
// setKeeping refuses a smaller budget and sizing reports -1 days for it.
std::int64_t HistoryModel::needAtLeast(std::int64_t every) const {
  return 2 * oneCopy() + static_cast<std::int64_t>(static_cast<double>(every * dailyAvg()) * kLogRatio);
}

// ---- the clock --------------------------------------------------------------

void HistoryModel::startCopy(std::int64_t startMs) {
  HistoryCopy c;
  c.startedMs = startMs;
  // Sizes are drawn by the minute of the start, so two copies started within the same minute have
  // equal sizes.
  std::int64_t k = startMs / 60000;
  c.rawBytes = static_cast<std::int64_t>(static_cast<double>(dataBytes()) * (1.0 + 0.002 * stableUnit(node_, k, seed_)));
  // The fixed key 7 gives all copies of a node one compression ratio; a unit of 0.5 makes it 0.32.
  c.bytes = static_cast<std::int64_t>(static_cast<double>(c.rawBytes) * (0.29 + 0.06 * stableUnit(node_, 7, seed_)));
  char file[32];
  std::snprintf(file, sizeof file, "mariadb-bin.%06lld", static_cast<long long>(binlogSeq_++));
  c.file = file;
  // A binary log begins with a 4-byte magic number, so 4 is the lowest valid position.
  c.pos = 4 + static_cast<std::int64_t>(stableUnit(node_, k + 3, seed_) * 900000000);
  run_ = c;
}

// Needs run_ to be set. Either outcome empties it, which lets advance go on to the next scheduled
// copy.
void HistoryModel::finishCopy(std::int64_t nowMs) {
  HistoryCopy c = *run_;
  run_.reset();
  if (!failCopy_.empty()) {
    json::object p;
    p["code"] = "copy_failed";
    p["text"] = "the full copy did not finish: " + failCopy_;
    problem_ = std::move(p);
    // A staged failure is used up by one copy, so the next one goes through. The failed copy
    // leaves no entry in copies_.
    failCopy_.clear();
    return;
  }
  // The end follows from the start and not from the call's clock, so the recorded times do not
  // depend on how often the agent is asked.
  c.finishedMs = c.startedMs + copyMs_;
  // A good copy clears only the failure that finishCopy reported; a problem with another code
  // stays.
  if (problem_ && (*problem_)["code"] == "copy_failed") problem_.reset();
  copies_.insert(copies_.begin(), c);
  if (copies_.size() == 1 && chainStartMs_ == 0) chainStartMs_ = c.startedMs;
  (void)nowMs;
}

// The order matters: a due copy must finish before the schedule is looked at, because the next
// start counts from the newest finished copy, and trim comes last so it sees the new copies and
// the markers that remain.
void HistoryModel::advance(std::int64_t nowMs) {
  lastNowMs_ = nowMs;
  if (run_ && nowMs >= run_->startedMs + copyMs_) finishCopy(nowMs);
  // Copies on schedule; a long pause catches up at once.
  while (enabled_ && !run_ && !copies_.empty()) {
    // Counting from the due time rather than from now keeps the schedule from drifting. With every
    // = 1 and a clock that jumps 3.5 days past the last start, copies begin at days 1, 2 and 3 and
    // finish in this one call. A copy taken by hand moves the schedule too.
    std::int64_t next = copies_.front().startedMs + every_ * kDayMs;
    if (next > nowMs) break;
    startCopy(next);
    // A copy not yet over stays in run_, which ends the loop.
    if (next + copyMs_ <= nowMs) finishCopy(nowMs);
  }
  // Removal takes one restore step, during which the phase reads "removing" and a new restore is
  // still refused.
  if (restore_ && restore_->removeMs && nowMs >= restore_->removeMs + restoreStepMs_) restore_.reset();
  // Markers expire after 90 days unless pinned.
  std::erase_if(markers_, [&](const HistoryMarker& m) { return !m.pinned && nowMs - m.atMs > 90 * kDayMs; });
  trim(nowMs);
}

// Keeps what is kept under the budget: the oldest copy goes (and the binary
// log up to the next one) unless a pinned marker needs it.
void HistoryModel::trim(std::int64_t nowMs) {
  // Worked out afresh on each call, so the problem goes away once a larger budget or an unpinned
  // marker makes room. With keeping off nothing is removed.
  trimProblem_.clear();
  if (!enabled_) return;
  while (copyBytes() + logBytes(nowMs) > budget_) {
    // The last copy is never dropped, since without it the log could not be replayed onto
    // anything.
    if (copies_.size() <= 1) {
      trimProblem_ = "full";
      return;
    }
    const HistoryCopy& oldest = copies_.back();
    const HistoryCopy& next = copies_[copies_.size() - 2];
    bool held = std::any_of(markers_.begin(), markers_.end(), [&](const HistoryMarker& m) {
      // Until the next copy has finished, a moment can be rebuilt only from the oldest one. If the
      // next copy runs from 02:00 to 02:10, a marker pinned at 02:05 holds the oldest and one at
      // 02:10 does not.
      return m.pinned && m.atMs >= oldest.startedMs && m.atMs < next.finishedMs;
    });
    if (held) {
      trimProblem_ = "pinned";
      return;
    }
    copies_.pop_back();
  }
}

// Derives the phase from elapsed time alone: with steps of 1500 ms, 3200 ms falls in the third
// phase and "ready" begins at 6000 ms. A requested removal comes before everything, even a
// failure.
std::string HistoryModel::restorePhase(std::int64_t nowMs) const {
  if (!restore_) return "";
  if (restore_->removeMs) return "removing";
  std::int64_t step = (nowMs - restore_->startedMs) / restoreStepMs_;
  for (std::int64_t i = 0; i < 4; ++i) {
    // Tested with >= so that a failure lasts once its phase is reached; otherwise the restore
    // would move on to the later phases.
    if (restore_->failPhase == kRestorePhases[i] && step >= i) return "failed";
    if (step == i) return kRestorePhases[i];
  }
  return "ready";
}

// ---- answers ----------------------------------------------------------------

json::object HistoryModel::markerJson(const HistoryMarker& m, const std::optional<std::int64_t>& from) const {
  json::object o;
  o["id"] = m.id;
  o["at"] = utcTextMs(m.atMs);
  o["name"] = m.name;
  o["auto"] = m.automatic;
  o["origin"] = m.origin;
  o["pinned"] = m.pinned;
  // With no copies at all "reach" is left out rather than set to false.
  if (!copies_.empty()) {
    o["reach"] = (from && m.atMs >= *from) || inOldChain(m.atMs);
  }
  return o;
}

// Reading the status moves the model on: copies may finish or be trimmed and markers may expire
// before anything is reported.
json::object HistoryModel::status(std::int64_t nowMs) {
  advance(nowMs);
  json::object o;
  o["enabled"] = enabled_;
  o["budget"] = budget_;
  o["every"] = every_;
  std::int64_t cb = copyBytes(), lb = logBytes(nowMs);
  o["used"] = cb + lb;
  o["copy_bytes"] = cb;
  o["log_bytes"] = lb;
  o["dir"] = dir_.empty() ? kDefaultDir : dir_;
  auto from = fromMs();
  if (from) o["from"] = utcTextMs(*from);
  o["now"] = utcTextMs(nowMs);
  if (run_) {
    json::object r;
    // The newest finished copy serves as the estimate; 0 means there is none to compare with yet.
    std::int64_t expected = copies_.empty() ? 0 : copies_.front().bytes;
    // Progress is linear in time, so 1.5 s into a 6 s copy a quarter of its bytes are shown.
    double part = std::clamp(static_cast<double>(nowMs - run_->startedMs) / static_cast<double>(copyMs_), 0.0, 1.0);
    r["bytes"] = static_cast<std::int64_t>(static_cast<double>(run_->bytes) * part);
    r["expected"] = expected;
    o["run"] = std::move(r);
  }
  if (enabled_ && !run_ && !copies_.empty()) o["next_copy"] = utcTextMs(copies_.front().startedMs + every_ * kDayMs);
  if (enabled_ && !copies_.empty()) o["logs_until"] = utcTextMs(nowMs / 60000 * 60000);
  json::array copies;
  for (const auto& c : copies_) {
    json::object j;
    j["started"] = utcTextMs(c.startedMs);
    j["finished"] = utcTextMs(c.finishedMs);
    j["bytes"] = c.bytes;
    j["raw_bytes"] = c.rawBytes;
    j["file"] = c.file;
    j["pos"] = c.pos;
    copies.push_back(std::move(j));
  }
  o["copies"] = std::move(copies);
  // Only one problem is reported, and a failed copy or a staged problem hides the one from
  // trimming.
  if (problem_) {
    o["problem"] = *problem_;
  } else if (!trimProblem_.empty()) {
    json::object p;
    p["code"] = trimProblem_;
    p["text"] = trimProblem_ == "full" ? "the budget is used up by one copy and its binary log"
                                       : "the budget is used up and the oldest copy is held by a pinned marker";
    o["problem"] = std::move(p);
  }
  if (!broken_.empty()) o["broken"] = broken_;
  if (restore_) {
    json::object r;
    std::string phase = restorePhase(nowMs);
    r["phase"] = phase;
    r["target"] = utcTextMs(restore_->targetMs);
    if (!restore_->marker.empty()) r["marker"] = restore_->marker;
    r["exact"] = restore_->exact;
    r["socket"] = "/run/quorvantis/restore/mysqld.sock";
    if (phase == "failed") r["error"] = restore_->error;
    o["restore"] = std::move(r);
  }
  json::array markers;
  // Sorted on a copy, newest first, so markers_ keeps its order of arrival.
  std::vector<HistoryMarker> sorted = markers_;
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.atMs > b.atMs; });
  for (const auto& m : sorted) markers.push_back(markerJson(m, from));
  o["markers"] = std::move(markers);
  return o;
}

// Needs every to be above 0, as window divides by it. The budget is only tried out here and is not
// stored.
json::object HistoryModel::sizing(std::int64_t every, std::int64_t budget, std::int64_t nowMs) {
  advance(nowMs);
  const double copy = static_cast<double>(oneCopy());
  const double logDay = static_cast<double>(dailyAvg()) * kLogRatio;
  const double logBusy = static_cast<double>(dailyMax()) * kLogRatio;
  struct Window {
    std::int64_t copies, copyBytes, logBytes, total, totalBusy;
  };
  // Going d days back takes the copies that span d days plus the log from
  // the oldest of them, which can be a whole interval older.
  auto window = [&](std::int64_t d) {
    Window w;
    // Rounds d / every up and adds one copy: 14 days at every = 7 need 3 copies and 21 days of
    // log, while 1 day needs 2 copies and 8 days of log.
    w.copies = (d + every - 1) / every + 1;
    w.copyBytes = static_cast<std::int64_t>(copy * static_cast<double>(w.copies));
    w.logBytes = static_cast<std::int64_t>(logDay * static_cast<double>(d + every));
    w.total = w.copyBytes + w.logBytes;
    w.totalBusy = w.copyBytes + static_cast<std::int64_t>(logBusy * static_cast<double>(d + every));
    return w;
  };
  std::int64_t freeBytes = freeBytes_ > 0 ? freeBytes_ : (under(dir_, "/mnt") ? kOtherDiskFree : kDiskFree);
  std::int64_t used = copyBytes() + logBytes(nowMs);
  if (budget <= 0) {
    if (enabled_) budget = budget_;
    else budget = std::min<std::int64_t>((window(14).total + kGiB - 1) / kGiB * kGiB, freeBytes / 2);
  }
  std::int64_t need = needAtLeast(every);
  // Returns the longest stretch of days that fits, or -1 below the minimum. 0 is possible too: at
  // every = 7 the minimum covers 7 days of log, but going back one day already takes 8. The cap of
  // 3650 ends the search for very large budgets.
  auto reach = [&](bool busy) -> std::int64_t {
    if (budget < need) return -1;
    std::int64_t d = 0;
    while (d < 3650) {
      Window w = window(d + 1);
      if ((busy ? w.totalBusy : w.total) > budget) break;
      ++d;
    }
    return d;
  };
  std::int64_t days = reach(false);
  json::object o;
  o["budget"] = budget;
  o["copy_bytes"] = copies_.empty() ? 0 : copies_.front().bytes;
  o["copy_raw_bytes"] = copies_.empty() ? 0 : copies_.front().rawBytes;
  o["data_bytes"] = dataBytes();
  o["measured_days"] = measuredDays_;
  o["daily_avg"] = dailyAvg();
  o["daily_max"] = dailyMax();
  o["since_replica"] = sinceReplica_;
  o["free_bytes"] = freeBytes;
  o["same_disk"] = !under(dir_, "/mnt");
  o["dir"] = dir_.empty() ? kDefaultDir : dir_;
  o["dir_chosen"] = !dir_.empty();
  // What the history already uses counts as available to it, the same limit that setKeeping
  // enforces.
  o["slider_max"] = freeBytes + used;
  o["days"] = days;
  o["days_busy"] = reach(true);
  json::object use;
  if (days < 0) {
    use["copies"] = 2;
    use["copy_bytes"] = static_cast<std::int64_t>(2 * copy);
    // Taken as the remainder so that the two parts add up exactly to the total.
    use["log_bytes"] = need - static_cast<std::int64_t>(2 * copy);
    use["total"] = need;
  } else {
    Window w = window(days);
    use["copies"] = w.copies;
    use["copy_bytes"] = w.copyBytes;
    use["log_bytes"] = w.logBytes;
    use["total"] = w.total;
  }
  o["use"] = std::move(use);
  json::array windows;
  for (std::int64_t d : {1, 3, 7, 14, 30, 90}) {
    Window w = window(d);
    json::object j;
    j["days"] = d;
    j["copies"] = w.copies;
    j["copy_bytes"] = w.copyBytes;
    j["log_bytes"] = w.logBytes;
    j["total"] = w.total;
    j["total_busy"] = w.totalBusy;
    windows.push_back(std::move(j));
  }
  o["windows"] = std::move(windows);
  o["copy_ratio"] = copyRatio();
  o["log_ratio"] = kLogRatio;
  o["log_measured"] = true;
  // A second MariaDB holds its data uncompressed, so the raw size is what counts here.
  o["restore_extra"] = copies_.empty() ? dataBytes() : copies_.front().rawBytes;
  return o;
}

// ---- actions ----------------------------------------------------------------

std::optional<HistoryRefusal> HistoryModel::setKeeping(bool enabled, std::int64_t budget, std::int64_t every,
                                                       std::int64_t nowMs) {
  advance(nowMs);
  // Turning off ignores budget and interval and leaves the finished copies in place; only a copy
  // being taken is given up.
  if (!enabled) {
    // Asking again while already off must not move the stop time, or the kept log would appear to
    // grow.
    if (enabled_) stoppedMs_ = nowMs;
    enabled_ = false;
    run_.reset();
    return std::nullopt;
  }
  if (every != 1 && every != 3 && every != 7) return refuse("a full copy is taken every 1, 3 or 7 days");
  std::int64_t need = needAtLeast(every);
  if (budget < need)
    return refuse("the history of this server needs at least " + historySizeText(need) +
                  ": two full copies and the binary log between them");
  std::int64_t freeBytes = freeBytes_ > 0 ? freeBytes_ : (under(dir_, "/mnt") ? kOtherDiskFree : kDiskFree);
  std::int64_t used = copyBytes() + logBytes(nowMs);
  if (budget > freeBytes + used) return refuse("the disk has " + historySizeText(freeBytes) + " free");
  // Read before enabled_ changes, because only the step from off to on starts a copy; new settings
  // while on just adjust the schedule and the budget.
  bool starting = !enabled_;
  enabled_ = true;
  budget_ = budget;
  every_ = every;
  if (starting && !run_) {
    // Set before the first copy starts so that fromMs counts that copy in the chain. Copies kept
    // from earlier stay in their chain.
    if (copies_.empty()) chainStartMs_ = nowMs;
    startCopy(nowMs);
  }
  // Applies a smaller budget at once instead of at the next call.
  trim(nowMs);
  return std::nullopt;
}

std::optional<HistoryRefusal> HistoryModel::chooseDir(const std::string& raw) {
  if (enabled_) return refuse("the history is kept: turn it off before choosing another place", 409);
  std::string dir = trimmed(raw);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (dir.empty()) {
    // A blank path goes back to the default place.
    dir_.clear();
    return std::nullopt;
  }
  if (dir.front() != '/') return refuse("give the whole path, starting with /");
  if (dir == "/") return refuse("the history needs a directory of its own, not /");
  if (under(dir, kDataDir)) return refuse(dir + " is inside MariaDB's data directory (" + kDataDir + ")");
  for (const char* f : kFiles)
    if (dir == f) return refuse(dir + " is not a directory");
  for (const char* ro : kReadOnly)
    if (under(dir, ro)) return refuse("the agent cannot write to " + dir + ": permission denied");
  bool exists = std::any_of(std::begin(kExistingDirs), std::end(kExistingDirs), [&](const char* d) { return dir == d; });
  if (!exists) return refuse(dir + " does not exist on this server");
  dir_ = dir == kDefaultDir ? "" : dir;
  return std::nullopt;
}

// Settings, markers and a second MariaDB stay. Both chain bounds go back to 0, so the next start
// opens a new chain.
std::optional<HistoryRefusal> HistoryModel::clear(std::int64_t nowMs) {
  advance(nowMs);
  if (enabled_) return refuse("the history is kept: turn it off before removing what is kept", 409);
  copies_.clear();
  run_.reset();
  chainStartMs_ = 0;
  oldChainEndMs_ = 0;
  broken_.clear();
  if (problem_ && (*problem_)["code"] == "copy_failed") problem_.reset();
  return std::nullopt;
}

std::optional<HistoryRefusal> HistoryModel::copyNow(std::int64_t nowMs) {
  // Running this first lets a copy whose time is up finish, so it does not block the new one.
  advance(nowMs);
  if (!enabled_) return refuse("the history is not being kept", 409);
  if (run_) return refuse("a full copy is being taken already", 409);
  startCopy(nowMs);
  return std::nullopt;
}

std::optional<HistoryRefusal> HistoryModel::restoreAt(std::int64_t targetMs, std::int64_t nowMs) {
  advance(nowMs);
  if (restore_) return refuse("a second MariaDB from an earlier going back is there: remove it first", 409);
  // One second of leeway accepts a target slightly ahead of the clock passed in.
  if (targetMs > nowMs + 1000) return refuse("that moment is in the future");
  auto from = fromMs();
  if (!from || targetMs < *from) {
    // Only a marker can reach into the older chain; a plain time is refused, with a text that says
    // why.
    if (inOldChain(targetMs)) return refuse("that moment belongs to an older chain of the history");
    return refuse("that moment is older than the oldest full copy that is kept");
  }
  startRestore(targetMs, "", nowMs);
  return std::nullopt;
}

// The chain kept from before production was put back reaches this moment.
bool HistoryModel::inOldChain(std::int64_t atMs) const {
  // Runs from the end of the oldest kept copy to the end of the old chain, where 0 means there is
  // none. Once trimming leaves only copies of the new chain, the lower bound lies past the upper
  // one and nothing matches.
  return oldChainEndMs_ && !copies_.empty() && atMs >= copies_.back().finishedMs && atMs <= oldChainEndMs_;
}

void HistoryModel::startRestore(std::int64_t targetMs, const std::string& marker, std::int64_t nowMs) {
  HistoryRestore r;
  r.startedMs = nowMs;
  r.targetMs = targetMs;
  r.marker = marker;
  r.exact = !marker.empty();  // a marker is one transaction, a time a whole second
  // The staged failure moves into this restore and is then cleared, so a later attempt succeeds.
  // Callers check beforehand that no restore exists, as this would replace it.
  r.failPhase = failRestorePhase_;
  r.error = failRestoreError_;
  failRestorePhase_.clear();
  failRestoreError_.clear();
  restore_ = r;
}

std::optional<HistoryRefusal> HistoryModel::restoreToMarker(std::int64_t id, std::int64_t nowMs) {
  // May expire an old unpinned marker, which then gives 404 below.
  advance(nowMs);
  auto it = std::find_if(markers_.begin(), markers_.end(), [&](const HistoryMarker& m) { return m.id == id; });
  if (it == markers_.end()) return refuse("no marker " + std::to_string(id) + " on this server", 404);
  if (restore_) return refuse("a second MariaDB from an earlier going back is there: remove it first", 409);
  auto from = fromMs();
  if (!(from && it->atMs >= *from) && !inOldChain(it->atMs))
    return refuse("that moment is older than the oldest full copy that is kept");
  startRestore(it->atMs, it->name, nowMs);
  return std::nullopt;
}

std::optional<HistoryRefusal> HistoryModel::removeRestore(std::int64_t nowMs) {
  advance(nowMs);
  if (!restore_) return refuse("there is no second MariaDB", 404);
  // A repeated request keeps the first time, so asking again does not prolong the removal.
  if (!restore_->removeMs) restore_->removeMs = nowMs;
  return std::nullopt;
}

// Ids stay apart between servers: the history server merges them.
std::int64_t HistoryModel::newMarkerId() {
  // The hash gives a prefix from 1000 to 9999: with 4321 the first marker is 432100001 and the
  // second 432100002.
  return static_cast<std::int64_t>(stableHash(node_) % 9000 + 1000) * 100000 + nextMarkerId_++;
}

Result<HistoryMarker> HistoryModel::addMarker(const std::string& raw, bool automatic, std::int64_t nowMs) {
  std::string name = trimmed(raw);
  if (name.empty()) return fail("a marker needs a name");
  if (codePoints(name) > 80) return fail("the name of a marker has at most 80 characters");
  HistoryMarker m;
  m.id = newMarkerId();
  m.atMs = nowMs;
  m.name = name;
  m.automatic = automatic;
  m.origin = node_;
  markers_.push_back(m);
  return m;
}

// Works for fetched markers as well. Unpinning one older than 90 days lets the next advance remove
// it.
std::optional<HistoryRefusal> HistoryModel::pin(std::int64_t id, bool pinned) {
  for (auto& m : markers_)
    if (m.id == id) {
      m.pinned = pinned;
      return std::nullopt;
    }
  return refuse("no marker " + std::to_string(id) + " on this server", 404);
}

json::array HistoryModel::ownMarkers() const {
  json::array a;
  for (const auto& m : markers_)
    if (m.origin == node_) a.push_back(markerJson(m, fromMs()));
  return a;
}

// Skips a malformed entry and keeps the rest. Pins are not taken over, so a fetched marker starts
// unpinned.
void HistoryModel::takeFetched(const std::string& origin, const json::array& markers) {
  for (const auto& v : markers) {
    if (!v.is_object()) continue;
    const auto& o = v.get_object();
    const json::value* idv = o.if_contains("id");
    const json::value* atv = o.if_contains("at");
    if (!idv || !atv || !atv->is_string() || !o.contains("name") || !o.at("name").is_string()) continue;
    std::optional<std::int64_t> id = intOf(*idv), at = parseUtcMs(atv->get_string());
    if (!id || !at) continue;
    std::int64_t markerId = *id;
    // Fetching the same list again adds nothing, and a marker already known keeps its local pin.
    if (std::any_of(markers_.begin(), markers_.end(), [&](const HistoryMarker& m) { return m.id == markerId; })) continue;
    HistoryMarker m;
    m.id = markerId;
    m.atMs = *at;
    m.name = std::string(o.at("name").get_string());
    m.automatic = o.contains("auto") && o.at("auto").is_bool() && o.at("auto").get_bool();
    m.origin = origin;
    markers_.push_back(m);
  }
}

bool HistoryModel::restoreReady(std::int64_t nowMs) const { return restorePhase(nowMs) == "ready"; }

std::string HistoryModel::restoreWhat() const {
  if (!restore_) return "";
  if (!restore_->marker.empty()) return "the marker \"" + restore_->marker + "\"";
  return utcTextMs(restore_->targetMs);
}

void HistoryModel::afterRollback(std::int64_t startedMs, std::int64_t nowMs) {
  restore_.reset();
  // The present state at the start was kept as a full copy under a pinned marker.
  HistoryCopy kept;
  kept.startedMs = startedMs;
  kept.finishedMs = startedMs + 1000;
  kept.rawBytes = dataBytes();
  // The ratio is read before this copy goes in front, while the newest earlier copy still supplies
  // it.
  kept.bytes = static_cast<std::int64_t>(static_cast<double>(kept.rawBytes) * copyRatio());
  kept.file = "mariadb-bin.000" + std::to_string(binlogSeq_++);
  kept.pos = 4;
  copies_.insert(copies_.begin(), kept);
  HistoryMarker m;
  m.id = newMarkerId();
  // Equals the start of the kept copy, so trim finds the pinned marker within that copy's span and
  // holds it.
  m.atMs = startedMs;
  m.name = "before going back";
  m.automatic = true;
  m.origin = node_;
  m.pinned = true;
  markers_.push_back(m);
  oldChainEndMs_ = startedMs + 1000;
  // Moving the chain start cuts off the earlier copies in fromMs; until the new copy finishes,
  // only markers in the old chain can be reached.
  chainStartMs_ = nowMs;
  broken_ = "production was put back to an earlier moment; a new chain starts with a new full copy";
  if (enabled_) startCopy(nowMs);
}

}  // namespace qv::sim
