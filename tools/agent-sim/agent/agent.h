// One stand-in agent: identity, codes, the pairing/control port (loopback
// and tunnel), relays, the simulated replication state and the admin
// endpoint. Everything runs on one executor; the tunnel's own threads hand
// their completions to it.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <memory>
#include <string>

#include "agent/faults.h"
#include "agent/sim_options.h"
#include "models/agent_update.h"
#include "models/dashboard_staging.h"
#include "models/mariadb_state.h"
#include "models/replication_view.h"
#include "models/seed_job.h"
#include "models/switch_state.h"
#include "net/http_server.h"
#include "net/router.h"
#include "protocol/code_token.h"
#include "protocol/identity.h"
#include "protocol/pair_wire.h"
#include "protocol/peer_book.h"
#include "protocol/secret_book.h"
#include "protocol/sim_tunnel.h"

namespace qv::sim {

struct ReportState;
struct FilesInputs;
struct HistoryState;
struct RollbackSchedule;

// Unix seconds and milliseconds now.
std::int64_t unixNow();
std::int64_t unixNowMillis();

class Agent : public std::enable_shared_from_this<Agent> {
 public:
  static Result<std::shared_ptr<Agent>> create(asio::any_io_executor ex, SimOptions opt);
  ~Agent();

  // Listens on the control port and the admin port and brings the tunnel
  // up; serving starts on the executor.
  Error start();
  // Stops listening and takes the tunnel down.
  void stop();

  std::string pairingAddr() const;  // "127.0.0.x:port"
  std::string adminURL() const;     // "http://127.0.0.x:port"
  const std::string& tunnelIP() const { return id_.tunnelIP; }

  // A code for the role ("console", "observe", "" for replication) with
  // this agent's name, pairing address and control fingerprint.
  PairingCode issueCode(const std::string& role, std::int64_t ttlSeconds);
  // This agent's tunnel advertisement.
  transport::Advert advert() const;

  // Pairs with the agent that issued the token, as the initiating side
  // (POST /pairing/initiate, and the bridge "quorvantis pair TOKEN").
  // Returns the other agent's name.
  Task<Result<std::string>> pairWithToken(Ctx ctx, std::string token);

 private:
  Agent(asio::any_io_executor ex, SimOptions opt, Identity id);

  // Serving.
  Task<void> acceptLoop(std::shared_ptr<asio::ip::tcp::acceptor> acc);
  Task<void> tunnelAcceptLoop(TcpListener listener);
  Task<void> serveControl(ResponseWriter& w, HttpRequest& r);
  Task<bool> applyFault(std::string_view scope, ResponseWriter& w, HttpRequest& r);
  void buildControlRoutes();
  void buildAdminRoutes();

  // Pairing, responder side (pairing.cpp).
  Task<void> handlePairInitiate(ResponseWriter& w, HttpRequest& r);
  Result<void> recordPeer(const std::string& name, const std::string& role, const std::string& addr,
                          const std::string& caPem, const std::optional<transport::Advert>& advert);
  Result<void> checkPeerAdvert(const transport::Advert& a) const;
  // The code of a token meant for an agent on this machine.
  Result<PairingCode> codeForAgent(const std::string& token) const;
  PairRequest ownPairRequest() const;
  // Checks and records the agent that answered this agent's pairing request.
  Result<std::string> acceptResponder(const PairingCode& code, const PairResponse& res);

  // Control API (control_api.cpp).
  using ControlHandler = Task<void> (Agent::*)(ResponseWriter&, HttpRequest&);
  Task<void> unlessOutage(ControlHandler fn, ResponseWriter& w, HttpRequest& r);
  Task<void> handleAbout(ResponseWriter& w, HttpRequest& r);
  Task<void> handleEcho(ResponseWriter& w, HttpRequest& r);
  void writeTokenReply(ResponseWriter& w, const std::string& role, std::int64_t ttl);
  // The bridge behind both pairing requests: pairs with the agent whose code
  // `token` is and answers {"peer_name"} plus `reply`'s members, or the error.
  Task<void> writePairReply(ResponseWriter& w, HttpRequest& r, const std::string& token,
                            const boost::json::object& reply);
  Task<void> handleOverview(ResponseWriter& w, HttpRequest& r);
  Task<void> handleDashboard(ResponseWriter& w, HttpRequest& r);
  Task<void> handlePeers(ResponseWriter& w, HttpRequest& r);
  Task<void> handleFiles(ResponseWriter& w, HttpRequest& r);
  // What "/files" answers now.
  boost::json::object filesReport() const;
  FilesInputs filesInputs() const;
  // Site files, statistics, MariaDB checks, verification, messages and
  // release notes (report_routes.cpp).
  void buildReportRoutes();
  Task<void> handleReport(ResponseWriter& w, HttpRequest& r);
  Task<void> adminReport(ResponseWriter& w, HttpRequest& r);
  Task<void> handlePairingToken(ResponseWriter& w, HttpRequest& r);
  Task<void> handlePairingInitiate(ResponseWriter& w, HttpRequest& r);
  Task<void> handlePreflight(ResponseWriter& w, HttpRequest& r);
  Task<Result<Stream>> dialPeerControl(Ctx ctx, const PeerRecord& peer, bool viaTunnel);
  // Seeding and updates (pair_view_api.cpp).
  Task<void> handleSeed(ResponseWriter& w, HttpRequest& r);
  Task<void> handleUpdate(ResponseWriter& w, HttpRequest& r);
  Task<void> handleUpdateCheck(ResponseWriter& w, HttpRequest& r);
  Task<void> handleUpdateInstall(ResponseWriter& w, HttpRequest& r);

  // Roles: MariaDB checks, the copy plan and role switches (mariadb_api.cpp,
  // switch_api.cpp), and calls to a paired agent (peer_call.cpp).
  void buildRoleRoutes();
  void setRole(const std::string& role);
  bool replicationPeer(const std::string& name) const;
  Task<Result<boost::json::value>> callPeer(Ctx ctx, std::string name, std::string method, std::string path,
                                            std::optional<boost::json::object> body);
  // The same with the body already encoded ("" for none).
  Task<Result<boost::json::value>> callPeerText(Ctx ctx, std::string name, std::string method, std::string path,
                                                std::string body);
  Task<void> handleMariadbPreflight(ResponseWriter& w, HttpRequest& r);
  Task<void> handlePreflightFix(ResponseWriter& w, HttpRequest& r);
  Task<void> handleMariadbSummary(ResponseWriter& w, HttpRequest& r);
  Task<void> handlePlan(ResponseWriter& w, HttpRequest& r);
  Task<void> handleSwitchState(ResponseWriter& w, HttpRequest& r);
  Task<void> handleRoleJob(ResponseWriter& w, HttpRequest& r);
  Task<void> handleOnlyHereSave(ResponseWriter& w, HttpRequest& r);
  Task<void> handleHoldRelease(ResponseWriter& w, HttpRequest& r);
  Task<void> handlePeerRole(ResponseWriter& w, HttpRequest& r);
  Task<void> handlePeerFreeze(ResponseWriter& w, HttpRequest& r);
  Task<void> handlePeerFence(ResponseWriter& w, HttpRequest& r);
  Task<void> adminMariadb(ResponseWriter& w, HttpRequest& r);
  Task<void> adminMariadbRestart(ResponseWriter& w, HttpRequest& r);
  Task<void> adminSwitch(ResponseWriter& w, HttpRequest& r);
  Task<void> runRoleJob(std::string kind, std::string peer);
  // After a finished copy: this node replicates from master, which is told.
  Task<void> becomeReplicaOf(std::string master);
  // Waits for the seeding job to end and changes the roles when it replicates.
  Task<void> followSeed();

  // History, markers, the second MariaDB and putting production back
  // (history_api.cpp).
  void buildHistoryRoutes();
  HistoryState& history();
  Task<void> handleHistory(ResponseWriter& w, HttpRequest& r);
  Task<void> startRollback(ResponseWriter& w, Ctx ctx, const boost::json::object& in, std::int64_t nowMs);
  Task<void> runRollback(RollbackSchedule s);
  Task<void> followRollback(RollbackSchedule s);
  Task<void> fetchPeerMarkers();
  Task<void> adminHistory(ResponseWriter& w, HttpRequest& r);

  // Relay (relay.cpp).
  Task<void> handleConnect(ResponseWriter& w, HttpRequest& r);
  Task<bool> applyRelayFault(HttpRequest& r);

  // Admin endpoint (admin_api.cpp).
  Task<void> adminInfo(ResponseWriter& w, HttpRequest& r);
  Task<void> adminConsoleCode(ResponseWriter& w, HttpRequest& r);
  Task<void> adminToken(ResponseWriter& w, HttpRequest& r);
  Task<void> adminPair(ResponseWriter& w, HttpRequest& r);
  Task<void> adminCounters(ResponseWriter& w, HttpRequest& r);
  Task<void> adminFaults(ResponseWriter& w, HttpRequest& r);
  Task<void> adminReplication(ResponseWriter& w, HttpRequest& r);
  Task<void> adminView(ResponseWriter& w, HttpRequest& r);
  Task<void> adminFiles(ResponseWriter& w, HttpRequest& r);
  Task<void> adminModel(ResponseWriter& w, HttpRequest& r);
  Task<void> adminTunnelDown(ResponseWriter& w, HttpRequest& r);
  Task<void> adminDashboard(ResponseWriter& w, HttpRequest& r);
  Task<void> adminSeed(ResponseWriter& w, HttpRequest& r);
  Task<void> adminUpdate(ResponseWriter& w, HttpRequest& r);

  asio::any_io_executor ex_;
  SimOptions opt_;
  Identity id_;
  Logger log_;
  std::unique_ptr<PeerBook> peers_;
  SecretBook secrets_;
  ReplicationView view_;
  std::optional<boost::json::object> stagedFiles_;  // replaces the default "/files" answer
  std::shared_ptr<ReportState> reports_;
  Faults faults_;
  DashboardStaging dashStaging_;  // merged into "/dashboard"
  SeedSettings seedSettings_;
  SeedJob seed_;
  AgentUpdate update_{opt_.version};
  MariaDbState mariadb_{opt_.mariadb};
  SwitchState switch_;
  std::shared_ptr<HistoryState> history_;  // made at first use
  Counters counters_;

  std::shared_ptr<SSL_CTX> controlTls_;
  Router controlRoutes_;
  Router adminRoutes_;
  std::shared_ptr<HttpServer> controlServer_;
  std::shared_ptr<HttpServer> adminServer_;
  std::shared_ptr<asio::ip::tcp::acceptor> controlAcceptor_;
  std::unique_ptr<SimTunnel> tunnel_;
  std::uint16_t controlPort_ = 0;
  Ctx life_;
  std::int64_t startedMs_ = unixNowMillis();
};


// Stand-in agents only ever dial this machine.
bool isLoopbackHostPort(const std::string& addr);
Task<Result<Stream>> dialLoopback(Ctx ctx, std::string addr);

// Go's duration text for whole seconds: "10m0s", "1h0m0s", "45s".
std::string durationText(std::int64_t seconds);
// The request body as a JSON object (an empty body is an empty object).
Task<Result<boost::json::object>> readJsonBody(HttpRequest& r, std::size_t limit);
// The decoded value of a query parameter ("+" is a blank), or "".
std::string queryParam(std::string_view rawQuery, std::string_view key);

// JSON replies.
void writeJson(ResponseWriter& w, int status, const boost::json::value& v);
void writeError(ResponseWriter& w, int status, std::string_view text);

}  // namespace qv::sim
