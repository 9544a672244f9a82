// The dashboard's reports beside replication, on the control API and their
// staging on the admin endpoint: site files (settings, sync, discovery),
// statistics, the advisor,
// data verification, messages and release notes.
#include <boost/json.hpp>

#include "agent/agent.h"
#include "base/json.h"
#include "models/report_state.h"

namespace qv::sim {

namespace json = boost::json;

namespace {

// Used both to build the route patterns and to strip the prefix in handleReport, so the two stay
// in step.
constexpr std::string_view kApi = "/control/v1/api/v1";
constexpr std::size_t kBodyLimit = 1 << 20;

// Release notes of this version, in the languages they were written in.
json::object releaseNotes(const std::string& version) {
  // Wraps each text in json::string and collects them into an array, one per language key. The
  // texts don't depend on the version argument, which is only reported beside them.
  auto lines = [](std::initializer_list<const char*> l) {
    json::array a;
    for (const char* s : l) a.push_back(json::string(s));
    return a;
  };
  json::object current;
  current["en"] = lines({"Site files: copy one directory or all of them now, and follow the run as it goes.",
                         "Activity: a heat map shows the busy hours of the week.",
                         "Data verification names the tables that differ and by how many rows."});
  current["pl"] = lines({"Pliki witryny: skopiuj teraz jeden katalog albo wszystkie i śledź przebieg kopiowania.",
                         "Aktywność: mapa cieplna pokazuje najbardziej pracowite godziny tygodnia.",
                         "Weryfikacja danych wskazuje tabele, które się różnią, i o ile wierszy."});
  current["it"] = lines({"File del sito: copia subito una directory o tutte, e segui la copia mentre procede.",
                         "Attività: una mappa di calore mostra le ore più intense della settimana.",
                         "La verifica dei dati indica le tabelle che differiscono e di quante righe."});
  json::object o;
  o["version"] = version;
  o["current"] = std::move(current);
  return o;
}

}  // namespace

void Agent::buildReportRoutes() {
  // Created before the routes are registered, since handleReport and adminReport dereference
  // reports_ without a check.
  reports_ = std::make_shared<ReportState>(startedMs_, opt_.version);
  for (const char* p : {"GET /files/discover", "POST /files/settings", "POST /files/sync", "GET /stats",
                        "GET /advisor",
                        "GET /replication/verify", "POST /replication/verify", "GET /events", "GET /changes"}) {
    std::string_view s(p);
    auto blank = s.find(' ');
    // Puts the API prefix between method and path: "GET /stats" is split after its blank and
    // becomes "GET /control/v1/api/v1/stats".
    std::string pattern = std::string(s.substr(0, blank + 1)) + std::string(kApi) + std::string(s.substr(blank + 1));
    controlRoutes_.handle(pattern, [this](ResponseWriter& w, HttpRequest& r) { return unlessOutage(&Agent::handleReport, w, r); });
  }
  // These patterns carry no method, so adminReport sorts out the methods itself. Unlike the
  // control routes they aren't wrapped in unlessOutage.
  for (const char* p : {"/admin/files-run", "/admin/stats", "/admin/verify", "/admin/events"})
    adminRoutes_.handle(p, [this](ResponseWriter& w, HttpRequest& r) { return adminReport(w, r); });
}

// Gathers what the file and replication reports need to know about this agent. It is built afresh
// for each request, so a role switch or a new pairing shows in the next report.
FilesInputs Agent::filesInputs() const {
  FilesInputs in;
  in.role = opt_.role;
  for (const auto& p : peers_->list()) {
    // Only replication pairings count. They are the replicas if this agent is the master; with any
    // other role, standalone included, they are listed as masters.
    if (p.role != "replication") continue;
    (opt_.role == "master" ? in.replicas : in.masters).push_back(p.name);
  }
  in.nowMs = unixNowMillis();
  in.seed = view_.model().get().seed;
  return in;
}

json::object Agent::filesReport() const {
  // A staged report replaces the computed one entirely. The settings and sync calls answer through
  // here too, so they still change the file state while the staged report is what the caller sees.
  if (stagedFiles_) return *stagedFiles_;
  return reports_->files.report(filesInputs());
}

// One handler serves all the report paths and branches on what follows the prefix. Bodies are read
// up front for every POST, so even a POST without parameters, such as the one that starts a
// verification, goes through readJsonBody and gets a 400 if that fails.
Task<void> Agent::handleReport(ResponseWriter& w, HttpRequest& r) {
  std::string_view path = r.path;
  // Needs a path at least as long as the prefix; the patterns registered in buildReportRoutes
  // ensure that.
  path.remove_prefix(kApi.size());
  const std::int64_t now = unixNowMillis();
  ReportState& st = *reports_;
  json::object in;
  if (r.method == "POST") {
    auto body = co_await readJsonBody(r, kBodyLimit);
    if (!body) {
      writeError(w, 400, "bad request: the body must be a JSON object");
      co_return;
    }
    in = std::move(*body);
  }
  FilesInputs files = filesInputs();
  // The first replication peer stands for the master. It is empty when this agent is itself the
  // master or has no replication pairing.
  std::string master = files.masters.empty() ? "" : files.masters.front();

  if (path == "/files/discover") {
    writeJson(w, 200, st.files.discover(files));
  } else if (path == "/files/settings") {
    if (auto ok = st.files.setSettings(in); !ok) {
      writeError(w, 400, ok.error().text());
      co_return;
    }
    writeJson(w, 200, filesReport());
  } else if (path == "/files/sync") {
    std::string which = jsonString(in, "path").value_or("");
    // Only a JSON true forces the run; a missing value, 1 or "true" counts as false.
    bool force = in.contains("force") && in.at("force").is_bool() && in.at("force").get_bool();
    if (auto ok = st.files.sync(files, which, force); !ok) {
      // The same failure is a 404 on a replica and a 409 in any other role.
      writeError(w, opt_.role == "replica" ? 404 : 409, ok.error().text());
      co_return;
    }
    writeJson(w, 200, filesReport());
  } else if (path == "/stats") {
    StatsInputs si;
    si.role = opt_.role;
    si.master = master;
    // A staged clock is in seconds and is scaled to milliseconds, so 1000 becomes 1000000; without
    // one the real time is used.
    si.nowMs = st.stats.nowS ? *st.stats.nowS * 1000 : now;
    // A staged seed takes precedence over that of the model.
    si.seed = st.stats.seed.value_or(view_.model().get().seed);
    std::string range = queryParam(r.rawQuery, "range");
    // Without a range the report covers 24h; a range that statsReport refuses becomes a 400 with
    // its text.
    auto rep = statsReport(si, range.empty() ? "24h" : range);
    if (!rep) {
      writeError(w, 400, rep.error().text());
      co_return;
    }
    writeJson(w, 200, *rep);
  } else if (path == "/advisor") {
    writeJson(w, 200, st.advisor.report(opt_.role, now, queryParam(r.rawQuery, "fresh") == "1"));
  } else if (path == "/replication/verify") {
    if (r.method == "POST") {
      // Both conditions are needed: a replica without a replication pairing has no master to
      // compare with.
      if (opt_.role != "replica" || master.empty()) {
        writeError(w, 409, "this server is not a replica: only a replica verifies its data");
        co_return;
      }
      if (auto ok = st.verify.start(master, now); !ok) {
        writeError(w, 409, ok.error().text());
        co_return;
      }
    }
    // A POST falls through to here after starting, so it answers with the status of the run it has
    // just begun, in the same form as a GET.
    auto s = st.verify.status(now);
    if (!s) {
      writeError(w, 404, "no verification has run yet");
      co_return;
    }
    writeJson(w, 200, *s);
  } else if (path == "/events") {
    std::string limit = queryParam(r.rawQuery, "limit");
    std::size_t n = limit.empty() ? 100 : std::strtoul(limit.c_str(), nullptr, 10);
    // Zero stands for "no usable limit", since strtoul also gives 0 for text: "abc" and "0" both
    // list up to 100 events, and "5000" is cut to 1000.
    writeJson(w, 200, st.events.list(n == 0 ? 100 : std::min<std::size_t>(n, 1000)));
  } else if (path == "/changes") {
    writeJson(w, 200, releaseNotes(opt_.version));
  } else {
    writeError(w, 404, "not found");
  }
}

// PUT (or POST) stages, DELETE resets, GET shows the staging. Events take
// POST to add one (or "count" alike).
Task<void> Agent::adminReport(ResponseWriter& w, HttpRequest& r) {
  ReportState& st = *reports_;
  const std::int64_t now = unixNowMillis();
  json::object in;
  if (r.method == "PUT" || r.method == "POST") {
    auto body = co_await readJsonBody(r, kBodyLimit);
    if (!body) {
      writeError(w, 400, "bad request: the body must be a JSON object");
      co_return;
    }
    in = std::move(*body);
  } else if (r.method != "GET" && r.method != "DELETE") {
    writeError(w, 405, "method not allowed");
    co_return;
  }
  const bool change = r.method == "PUT" || r.method == "POST";
  const bool reset = r.method == "DELETE";
  // Collects a failure from whichever branch runs, so that all of them share the 400 at the end. A
  // value already put into shown is then dropped.
  Error err;
  json::value shown;
  if (r.path == "/admin/files-run") {
    if (change) {
      if (auto ok = st.files.stage(in, now); !ok) err = ok.error();
    }
    if (reset) st.files.clearStaging();
    // Read after the change or reset, so that PUT and DELETE answer with the resulting state and
    // GET needs no branch of its own.
    shown = st.files.staging();
  } else if (r.path == "/admin/stats") {
    if (change) {
      // Parsed into a separate value first: staging with an error leaves the previous one in
      // force. A valid one replaces it as a whole rather than being merged.
      if (auto s = statsStagingFromJson(in); s) st.stats = *s;
      else err = s.error();
    }
    if (reset) st.stats = StatsStaging();
    shown = statsStagingToJson(st.stats);
  } else if (r.path == "/admin/verify") {
    if (change) {
      if (auto ok = st.verify.stage(in); !ok) err = ok.error();
    }
    if (reset) st.verify.reset();
    shown = st.verify.staging();
  } else if (r.path == "/admin/events") {
    if (change) {
      auto added = st.events.add(in, now);
      if (!added) err = added.error();
      else shown = *added;
    }
    if (reset) st.events.clear();
    // A POST answers with the event it added; GET and DELETE answer with the list, which for
    // DELETE is read after the clearing.
    if (!change) shown = st.events.list(1000);
  }
  if (err) {
    writeError(w, 400, err.text());
    co_return;
  }
  writeJson(w, 200, shown);
}

}  // namespace qv::sim
