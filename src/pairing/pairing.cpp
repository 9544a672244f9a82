/*
 * Redeems a pairing code with one HTTPS POST over a connection authenticated by certificate
 * fingerprint alone. InitiateWith decodes the code, sends this side's name, address, CA and, for a
 * tunnel, its advertisement, then checks the answer in full. Only after that does it add the
 * responder's CA to the trust store and the peer to the transport. One time limit covers dialling,
 * handshake and exchange, because the dial callback captures it.
 */
#include "pairing/pairing.h"

#include <openssl/ssl.h>

#include "base/json.h"
#include "base/quote.h"
#include "base/server_name.h"
#include "net/http_client.h"
#include "net/tcp_stream.h"
#include "net/tls_stream.h"
#include "pairing/token.h"
#include "tlsutil/pem.h"
#include "transport/advert_json.h"

namespace qv::pairing {

namespace {

constexpr auto kExchangeLimit = std::chrono::seconds(30);
constexpr std::size_t kRejectBodyLimit = 4096;
constexpr std::size_t kResponseLimit = 1 << 20;

bool isIPLiteral(const std::string& host) {
  asio::ip::address a;
  error_code ec;
  a = asio::ip::make_address(host, ec);
  return !ec;
}

std::string lowerCase(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A TLS context that verifies no chain: the pin decides.
std::shared_ptr<SSL_CTX> pinnedContext() {
  SSL_CTX* c = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_min_proto_version(c, TLS1_3_VERSION);
  SSL_CTX_set_verify(c, SSL_VERIFY_NONE, nullptr);
  static const unsigned char alpn[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
  SSL_CTX_set_alpn_protos(c, alpn, sizeof alpn);
  return std::shared_ptr<SSL_CTX>(c, SSL_CTX_free);
}

Task<Result<Stream>> openPinned(Ctx ctx, std::string addr, ConnOpener opener, std::string pin) {
  Result<Stream> raw = fail("no connection");
  if (opener) {
    raw = co_await opener(ctx, addr);
  } else {
    std::string host, port;
    if (!splitHostPort(addr, host, port)) co_return fail("address " + addr + ": missing port in address");
    raw = co_await dialTcp(ctx, host, port);
  }
  if (!raw) co_return fail(raw.error());
  std::string host, port;
  // Split again because the opener path skips the split above. A failure is tolerated here, since
  // the host now only feeds the server name.
  splitHostPort(addr, host, port);
  TlsClientOptions opt;
  opt.ctx = pinnedContext();
  if (!host.empty() && !isIPLiteral(host)) opt.serverName = host;
  opt.afterHandshake = [pin](SSL* ssl) -> Error {
    // The certificate is borrowed from the SSL object and must not be freed here. An error
    // returned from this hook is what rejects a peer with the wrong pin.
    X509* cert = SSL_get0_peer_certificate(ssl);
    return checkPin(pin, certificateDER(cert), cert != nullptr);
  };
  // No SNI name check: with verification off, only the pin counts.
  auto tls = co_await tlsClient(ctx, *raw, opt);
  co_return tls;
}

Result<void> requireText(const json::object& o, std::string_view key, std::string& out) {
  auto it = o.find(key);
  // A missing or null key counts as success and leaves out untouched; only a value of another type
  // fails. The caller therefore has to test for emptiness any field it cannot do without, as
  // InitiateWith does for the name and the CA.
  if (it == o.end() || it->value().is_null()) return {};
  if (!it->value().is_string()) return fail("\"" + std::string(key) + "\" is not a string");
  out = std::string(it->value().get_string());
  return {};
}

Result<void> readResponseTexts(const json::object& o, std::string& name, std::string& caPEM, std::string& role) {
  if (auto e = requireText(o, "responder_name", name); !e) return e;
  if (auto e = requireText(o, "responder_ca_pem", caPEM); !e) return e;
  return requireText(o, "role", role);
}

}  // namespace

Error checkPin(const std::string& want, const std::vector<unsigned char>& der, bool presented) {
  // Fails before hashing, so a fingerprint of empty data is never compared with the pin.
  if (!presented || der.empty()) return Error::make("server presented no certificate");
  std::string got = tlsutil::FingerprintDER(der);
  if (lowerCase(got) != lowerCase(want))
    return Error::make("server cert fingerprint mismatch: expected " + want + ", got " + got + " (possible MITM)");
  return Error();
}

std::string withDefaultPort(const std::string& addr) {
  std::string host, port;
  if (splitHostPort(addr, host, port)) return addr;
  std::string bare = addr;
  // Both "[fd00::1]" and "fd00::1" reach joinHostPort without brackets. The length test also keeps
  // front() and back() off an empty string.
  if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
  return joinHostPort(bare, "9443");
}

// The CA is held by reference and the transport by raw pointer, so both must outlive the manager;
// the trust store is shared.
Manager::Manager(std::string selfName, std::string controlAddr, const tlsutil::CA& ca,
                 std::shared_ptr<tlsutil::TrustStore> trust, tlsutil::LeafPaths leaf, transport::Transport* transport)
    : selfName_(std::move(selfName)),
      controlAddr_(std::move(controlAddr)),
      ca_(ca),
      trust_(std::move(trust)),
      leaf_(std::move(leaf)),
      transport_(transport) {}

Task<Result<PairResult>> Manager::InitiateWith(Ctx ctx, std::string code, ConnOpener opener, bool withTransport,
                                               std::string addressOverride) {
  auto tok = DecodeToken(code);
  if (!tok) co_return fail(Error::wrap("decode token", tok.error()));
  auto ex = co_await asio::this_coro::executor;
  auto limit = Context::withTimeout(ctx, kExchangeLimit, ex);

  HttpClientOptions co;
  std::string pin = tok->LeafFP;
  // An override changes only where the connection goes and the URL's host. The pin still comes
  // from the code, and so does the PeerAddr reported at the end.
  std::string addr = addressOverride.empty() ? tok->Addr : withDefaultPort(addressOverride);
  co.dial = [limit, opener, pin, addr](Ctx) -> Task<Result<Stream>> {
    // The exchange's own limit bounds its connection.
    co_return co_await openPinned(limit, addr, opener, pin);
  };
  co.maxIdle = 0;
  // The exchange's own limit is the only one: an agent may take most of it
  // to answer, and one that finishes after the console gave up has spent its code.
  co.responseHeaderTimeout = Clock::duration::zero();
  auto client = HttpClient::make(co);

  // Asking for a tunnel without having a transport gives a plain exchange: nothing is advertised
  // and the tunnel checks and installation below are skipped.
  bool tunnel = withTransport && transport_ != nullptr;
  json::object body;
  body["secret"] = tok->Secret;
  body["initiator_name"] = selfName_;
  body["initiator_addr"] = controlAddr_;
  body["initiator_ca_pem"] = ca_.certPEM();
  if (tunnel) body["initiator_transport"] = transport::advertToJson(transport_->Advert());

  ClientRequest req;
  req.method = "POST";
  req.url = "https://" + addr + "/pair/initiate";
  req.headers.set("Content-Type", "application/json");
  req.body = jsonEncode(body);
  req.ctx = limit;
  auto resp = co_await client->send(req);
  if (!resp) co_return fail(Error::wrap("pairing request failed", resp.error()));
  auto& r = **resp;
  if (r.status != 200) {
    // The reply text is optional detail. If reading it fails, the error still reports the status,
    // followed by an empty text.
    auto text = co_await r.readAll(kRejectBodyLimit);
    r.close();
    co_return fail("pairing rejected (HTTP " + std::to_string(r.status) + "): " + text.value_or(""));
  }
  auto raw = co_await r.readAll(kResponseLimit);
  r.close();
  if (!raw) co_return fail(Error::wrap("invalid responder response", raw.error()));
  auto v = jsonParse(*raw);
  if (!v) co_return fail(Error::wrap("invalid responder response", v.error()));
  if (!v->is_object()) co_return fail(Error::wrap("invalid responder response", Error::make("not a JSON object")));
  const auto& o = v->get_object();

  PairResult out;
  std::string caPEM;
  Result<void> fields = readResponseTexts(o, out.PeerName, caPEM, out.Role);
  if (!fields) co_return fail(Error::wrap("invalid responder response", fields.error()));
  // An advertisement that is present gets parsed even in a plain exchange, so a malformed one
  // fails either way. Requiring it and validating it happen only with a tunnel.
  if (auto it = o.find("responder_transport"); it != o.end() && !it->value().is_null()) {
    auto a = transport::advertFromJson(it->value());
    if (!a) co_return fail(Error::wrap("invalid responder response", a.error()));
    out.PeerTransport = *a;
  }
  out.PeerAddr = tok->Addr;
  if (out.PeerName.empty() || caPEM.empty()) co_return fail("responder returned incomplete data");
  // The name decides which stored server the answer replaces: it must be a
  // proper server name and the one the code was printed for.
  if (!validServerName(out.PeerName))
    co_return fail("responder name " + quote(out.PeerName) + " is not a valid server name");
  // A code for "alpha" answered by "beta" ends here; a code without a name accepts any valid
  // server name.
  if (!tok->Name.empty() && out.PeerName != tok->Name)
    co_return fail("the server answered as " + quote(out.PeerName) + ", but the code is for " + quote(tok->Name));
  if (tunnel) {
    if (!out.PeerTransport) co_return fail("responder did not send transport details (older agent?)");
    if (auto e = out.PeerTransport->Validate(); !e) co_return fail(Error::wrap("responder transport", e.error()));
    if (auto e = transport::CheckCompatible(*transport_, *out.PeerTransport); !e) co_return fail(e.error());
  }
  if (peerCheck_) {
    // The advert pointer borrows from out, so the check must not keep it after returning. In a
    // plain exchange it is null even if the agent sent an advertisement.
    PeerFacts facts{out.PeerName, tok->Name, tunnel ? &*out.PeerTransport : nullptr};
    if (Error e = peerCheck_(facts)) co_return fail(e);
  }
  // The first change to stored trust. Checks that can refuse the agent belong above this line, so
  // that a refused one leaves the trust store as it was.
  if (auto e = trust_->AddPeerCA(out.PeerName, caPEM); !e) co_return fail(Error::wrap("store responder CA", e.error()));
  auto fp = tlsutil::FingerprintPEM(caPEM);
  if (!fp) co_return fail(Error::wrap("compute responder CA fingerprint", fp.error()));
  out.PeerCAFingerprint = *fp;
  if (tunnel) {
    if (auto e = transport_->AddPeer(out.PeerName, *out.PeerTransport); !e)
      co_return fail(Error::wrap("install peer in transport", e.error()));
  }
  co_return out;
}

}  // namespace qv::pairing
