// The WireGuard transport in userspace mode: settings, checks, the texts it
// sends to its device, the peer table across Up and Down, and its records.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <fstream>

#include "device_pair.h"
#include "icmp.h"
#include "run_task.h"
#include "transport_fixture.h"
#include "tunnel/device_text.h"
#include "tunnel/endpoint.h"
#include "tunnel/wireguard_transport.h"

namespace qv::tunnel {
namespace {

using qvtest::FakePeer;
using qvtest::LogCapture;
using qvtest::TempDir;

// A tunnel address in 10.77.0.0/16 that is not the transport's own.
std::string peerIP(const transport::IPAddr& local, int n) {
  std::string ip = "10.77.200." + std::to_string(n);
  return ip == local.String() ? "10.77.201." + std::to_string(n) : ip;
}

struct Made {
  std::unique_ptr<WireGuardTransport> t;
  std::shared_ptr<LogCapture> logs = std::make_shared<LogCapture>();
  std::vector<std::string> texts;  // peer texts sent to the device
};

// A failed build is recorded here but leaves t null, so each test asserts m.t before using it.
Made make(const WireGuardConfig& cfg) {
  Made m;
  auto t = NewWireGuard(cfg, Logger(m.logs));
  EXPECT_TRUE(t) << t.error().text();
  if (t) {
    m.t = std::move(*t);
    // Only texts about peers arrive here, not the interface text with the private key, so tests
    // can count from index 0 even after UpNow.
    m.t->setPeerTextObserver([texts = &m.texts](const std::string& s) { texts->push_back(s); });
  }
  return m;
}

TEST(WireGuardConfig, DefaultsFillOnlyEmptyFields) {
  WireGuardConfig empty;
  empty.setDefaults();
  EXPECT_EQ(empty.InterfaceName, "quorvantis0");
  // Zero stays zero and means a port chosen when the transport comes up; BoundPort then tells
  // which one.
  EXPECT_EQ(empty.ListenPort, 0);
  EXPECT_EQ(empty.Subnet.String(), "10.77.0.0/16");
  EXPECT_EQ(empty.Keepalive, 25);
  EXPECT_EQ(empty.MTU, 1420);
  EXPECT_FALSE(empty.Netstack);
  EXPECT_EQ(empty.ControlPort, 0);
  EXPECT_EQ(empty.PublicEndpoint, "");

  // Every value here differs from its default, so a default written over it would show in the
  // comparison with the untouched copy.
  WireGuardConfig set;
  set.InterfaceName = "wgx";
  set.ListenPort = 5000;
  set.Subnet = *transport::Prefix::Parse("10.9.0.0/24");
  set.PublicEndpoint = "vpn.example:5000";
  set.Keepalive = 7;
  set.MTU = 1280;
  set.ControlPort = 8443;
  WireGuardConfig kept = set;
  kept.setDefaults();
  EXPECT_EQ(kept.InterfaceName, set.InterfaceName);
  EXPECT_EQ(kept.ListenPort, set.ListenPort);
  EXPECT_EQ(kept.Subnet, set.Subnet);
  EXPECT_EQ(kept.PublicEndpoint, set.PublicEndpoint);
  EXPECT_EQ(kept.Keepalive, set.Keepalive);
  EXPECT_EQ(kept.MTU, set.MTU);
  EXPECT_EQ(kept.ControlPort, set.ControlPort);
}

// Each case starts from a working config and changes one setting, so the expected error can only
// come from that change. All of them are refused at construction, before anything is brought up.
TEST(NewWireGuard, RefusesBadSettings) {
  struct Case {
    const char* what;
    std::function<void(WireGuardConfig&, const TempDir&)> change;
    std::string error;
  };
  std::vector<Case> cases = {
      {"short key file",
       [](WireGuardConfig& c, const TempDir& d) {
         // The text is well-formed base64, so decoding succeeds and the length check is what
         // refuses it, one byte short of 32.
         std::ofstream(d.file("short.key")) << "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==\n";
         c.PrivateKeyPath = d.file("short.key");
       },
       "wireguard key: key must be 32 bytes, got 31"},
      {"IPv6 subnet", [](WireGuardConfig& c, const TempDir&) { c.Subnet = *transport::Prefix::Parse("fd00::/64"); },
       "tunnel subnet must be IPv4, got fd00::/64"},
      {"subnet too small",
       [](WireGuardConfig& c, const TempDir&) { c.Subnet = *transport::Prefix::Parse("10.77.0.0/25"); },
       "tunnel subnet 10.77.0.0/25: use a prefix between /8 and /24"},
      {"endpoint without port", [](WireGuardConfig& c, const TempDir&) { c.PublicEndpoint = "vpn.example"; },
       "wireguard.public_endpoint must be host:port, got \"vpn.example\""},
      {"endpoint without host", [](WireGuardConfig& c, const TempDir&) { c.PublicEndpoint = ":51820"; },
       "wireguard.public_endpoint must be host:port, got \":51820\""},
  };
  for (const auto& c : cases) {
    // A new directory each round, so a key file left by one case cannot affect the next.
    TempDir dir;
    WireGuardConfig cfg = qvtest::netstackConfig(dir);
    c.change(cfg, dir);
    auto t = NewWireGuard(cfg);
    ASSERT_FALSE(t) << c.what;
    EXPECT_EQ(t.error().text(), c.error) << c.what;
  }
}

TEST(NewWireGuard, KeyAddressAndAdvert) {
  TempDir dir;
  WireGuardConfig cfg = qvtest::netstackConfig(dir);
  cfg.ListenPort = 51999;
  cfg.ControlPort = 8443;
  cfg.PublicEndpoint = "vpn.example:51999";
  auto m = make(cfg);
  ASSERT_TRUE(m.t);
  // The constructor must have stored its key already: otherwise this call would create a different
  // one, and the address and public key compared below would not match.
  auto key = transport::LoadOrCreatePrivateKey(dir.file("wireguard.key"));
  ASSERT_TRUE(key);
  // The address is worked out again from the subnet and the public key alone, which is why two
  // starts with one key file agree on it.
  auto local = transport::DeriveTunnelIP(*transport::Prefix::Parse("10.77.0.0/16"), key->PublicKey());
  EXPECT_EQ(m.t->LocalIP(), *local);
  EXPECT_EQ(m.t->Mode(), "wireguard");
  transport::Advert a = m.t->Advert();
  EXPECT_EQ(a.Mode, "wireguard");
  EXPECT_EQ(a.TunnelIP, local->String());
  EXPECT_EQ(a.WGPublicKey, key->PublicKey().String());
  EXPECT_EQ(a.WGEndpoint, "vpn.example:51999");
  EXPECT_EQ(a.WGPort, 51999);
  EXPECT_EQ(a.ControlPort, 8443);
  EXPECT_TRUE(a.Validate());
  // An advert without an endpoint is compatible too, since FakePeer leaves it empty here.
  EXPECT_TRUE(transport::CheckCompatible(*m.t, FakePeer().advert(peerIP(*local, 1))));
  EXPECT_TRUE(m.logs->lines().empty()) << "construction starts and logs nothing";

  // The same key file gives the same address.
  auto again = NewWireGuard(cfg);
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->LocalIP(), *local);
}

// Two kinds of refusal: texts starting with "advert:" concern a malformed advert, those starting
// with "peer db1" a well-formed one that does not fit this transport. The transport is never
// brought up, so the checks cannot depend on a device. All cases use the same id, so the single
// PeerIP check at the end covers every one of them.
TEST(WireGuardTransport, AddPeerChecks) {
  TempDir dir;
  auto m = make(qvtest::netstackConfig(dir));
  ASSERT_TRUE(m.t);
  std::string own = m.t->LocalIP().String();
  FakePeer p;
  transport::Advert tailscale = p.advert(peerIP(m.t->LocalIP(), 1));
  tailscale.Mode = "tailscale";
  transport::Advert badKey = p.advert(peerIP(m.t->LocalIP(), 1));
  // Base64 is read in groups of four: "shor" is a complete group and the lone "t" after it is not,
  // hence the error at byte 4.
  badKey.WGPublicKey = "short";
  struct Case {
    transport::Advert advert;
    std::string error;
  };
  std::vector<Case> cases = {
      {tailscale, "peer db1 uses \"tailscale\", we use wireguard"},
      {p.advert("10.78.0.5"),
       "peer db1 tunnel ip 10.78.0.5 is outside our subnet 10.77.0.0/16 (both agents must use the same "
       "wireguard.subnet)"},
      {p.advert(own), "peer db1 has our own tunnel ip " + own},
      {p.advert("10.77.0.300"), "advert: invalid tunnel ip \"10.77.0.300\""},
      {badKey, "advert: invalid wireguard public key: decode key: illegal base64 data at input byte 4"},
      {p.advert(peerIP(m.t->LocalIP(), 1), "no-port"), "advert: invalid wireguard endpoint \"no-port\""},
  };
  for (const auto& c : cases) {
    auto r = m.t->AddPeer("db1", c.advert);
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error().text(), c.error);
  }
  EXPECT_FALSE(m.t->PeerIP("db1")) << "a refused peer is not remembered";
}

TEST(WireGuardTransport, OneTunnelAddressOnePeer) {
  TempDir dir;
  auto m = make(qvtest::netstackConfig(dir));
  ASSERT_TRUE(m.t);
  ASSERT_TRUE(m.t->UpNow());
  std::string ip = peerIP(m.t->LocalIP(), 1);
  FakePeer first, second;
  ASSERT_TRUE(m.t->AddPeer("db1", first.advert(ip)));
  // Counted before the refused call, so the comparison below shows that nothing was sent for db2.
  std::size_t sent = m.texts.size();

  // A WireGuard device gives an allowed address to one peer at a time, the latest one set. Without
  // this refusal db2 would silently take over the traffic meant for db1.
  auto r = m.t->AddPeer("db2", second.advert(ip));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "peer db2 has the tunnel ip " + ip + " of peer db1");
  EXPECT_EQ(m.texts.size(), sent) << "the device is not told";
  EXPECT_FALSE(m.t->PeerIP("db2"));
  EXPECT_EQ(m.t->PeerWithTunnelIP(ip), "db1");
  // A free address gives no id at all rather than an empty one.
  EXPECT_EQ(m.t->PeerWithTunnelIP(peerIP(m.t->LocalIP(), 2)), std::nullopt);

  // The holder itself may be installed again; once it is gone the address is free.
  EXPECT_TRUE(m.t->AddPeer("db1", first.advert(ip)));
  ASSERT_TRUE(m.t->RemovePeer("db1"));
  EXPECT_TRUE(m.t->AddPeer("db2", second.advert(ip)));
  EXPECT_EQ(m.t->PeerWithTunnelIP(ip), "db2");
}

TEST(WireGuardTransport, KernelModeRefusesAnUnusableInterfaceName) {
  TempDir dir;
  WireGuardConfig cfg = qvtest::netstackConfig(dir);
  cfg.Netstack = false;
  // Linux allows at most 15 characters in an interface name and this one has 29. Construction
  // accepts it; the refusal comes from UpNow, which is why make must succeed first.
  cfg.InterfaceName = "a-name-far-too-long-for-linux";
  auto m = make(cfg);
  ASSERT_TRUE(m.t);
  auto r = m.t->UpNow();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(),
            "create TUN a-name-far-too-long-for-linux (needs root or CAP_NET_ADMIN and /dev/net/tun): invalid "
            "interface name \"a-name-far-too-long-for-linux\"");
  EXPECT_EQ(m.t->BoundPort(), 0) << "the transport stays down";
  EXPECT_TRUE(m.logs->lines().empty());
}

TEST(WireGuardTransport, UpTwiceDownTwiceAndRecords) {
  TempDir dir;
  auto m = make(qvtest::netstackConfig(dir));
  ASSERT_TRUE(m.t);
  EXPECT_TRUE(m.t->Down()) << "down while down";
  EXPECT_TRUE(m.logs->lines().empty());

  boost::asio::io_context io;
  // The first start uses the coroutine Up and the second the blocking UpNow, so the pair also
  // shows that both act on the same state. The second call succeeds but does nothing, hence a
  // single record.
  ASSERT_TRUE(qvtest::runTask(io, m.t->Up(Context::background())));
  ASSERT_TRUE(m.t->UpNow()) << "up while up";
  EXPECT_NE(m.t->BoundPort(), 0);
  auto up = m.logs->matching({"msg=\"wireguard up\""});
  ASSERT_EQ(up.size(), 1u);
  // listen_port is the configured value, 0, although BoundPort already gives the real port. The
  // key goes through Logger::quote because its base64 ends in '=', and the expected text must
  // follow the logger's own quoting.
  std::string want = "level=INFO msg=\"wireguard up\" component=wireguard interface=netstack tunnel_ip=" +
                     m.t->LocalIP().String() + " listen_port=0 public_key=" + Logger::quote(m.t->Advert().WGPublicKey);
  EXPECT_NE(up[0].find(want), std::string::npos) << up[0];

  ASSERT_TRUE(m.t->Down());
  ASSERT_TRUE(m.t->Down());
  auto down = m.logs->matching({"msg=\"wireguard down\""});
  // Three calls to Down, but only the one that found the transport up leaves a record.
  ASSERT_EQ(down.size(), 1u);
  EXPECT_NE(down[0].find("level=INFO msg=\"wireguard down\" component=wireguard interface=netstack"),
            std::string::npos);
  EXPECT_EQ(m.t->BoundPort(), 0);

  // Up again after Down: a fresh stack and device.
  ASSERT_TRUE(m.t->UpNow());
  // Counts both starts, so the total is 2: the new start logs again.
  EXPECT_EQ(m.logs->matching({"msg=\"wireguard up\""}).size(), 2u);
}

TEST(WireGuardTransport, PeersAddedOrRemovedWhileDownFollowAtUp) {
  TempDir dir;
  auto m = make(qvtest::netstackConfig(dir));
  ASSERT_TRUE(m.t);
  FakePeer kept, dropped;
  std::string keptIP = peerIP(m.t->LocalIP(), 1), droppedIP = peerIP(m.t->LocalIP(), 2);
  ASSERT_TRUE(m.t->AddPeer("kept", kept.advert(keptIP, "127.0.0.1:51820")));
  ASSERT_TRUE(m.t->AddPeer("dropped", dropped.advert(droppedIP)));
  // Removing a peer the device never saw changes the table only.
  ASSERT_TRUE(m.t->RemovePeer("dropped"));
  EXPECT_TRUE(m.texts.empty()) << "nothing reaches a device that is down";
  EXPECT_EQ(m.t->PeerIP("kept"), transport::IPAddr::Parse(keptIP));
  EXPECT_FALSE(m.t->PeerIP("dropped"));
  // DevicePeers reports what the device holds and PeerIP what the table holds, so while down the
  // first is empty though the second knows "kept".
  EXPECT_TRUE(m.t->DevicePeers().empty());

  ASSERT_TRUE(m.t->UpNow());
  // One text only: "dropped" is neither installed nor removed at Up, because the table no longer
  // has it.
  ASSERT_EQ(m.texts.size(), 1u);
  // The keepalive of 25 is the default, as the config leaves it unset. It is sent here because the
  // advert has an endpoint.
  EXPECT_EQ(m.texts[0], "public_key=" + kept.pub.HexString() + "\nreplace_allowed_ips=true\nallowed_ip=" + keptIP +
                            "/32\nendpoint=127.0.0.1:51820\npersistent_keepalive_interval=25\n");
  auto peers = m.t->DevicePeers();
  ASSERT_EQ(peers.size(), 1u);
  EXPECT_EQ(peers[0].publicKey, kept.pub.String());
  EXPECT_EQ(peers[0].endpoint, "127.0.0.1:51820");
  EXPECT_EQ(peers[0].allowedIPs, std::vector<std::string>{keptIP + "/32"});
  EXPECT_EQ(peers[0].keepalive, 25);
  auto installed = m.logs->matching({"msg=\"wireguard peer installed\""});
  ASSERT_EQ(installed.size(), 1u);
  EXPECT_NE(installed[0].find("component=wireguard peer=kept tunnel_ip=" + keptIP + " endpoint=127.0.0.1:51820"),
            std::string::npos)
      << installed[0];
  // The peer is installed before "wireguard up" is logged.
  auto lines = m.logs->lines();
  // Exactly two records, so the index below also proves the order: installed first, up second.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("wireguard up"), std::string::npos);

  // Down keeps the table; the next Up installs the same peer again.
  ASSERT_TRUE(m.t->Down());
  ASSERT_TRUE(m.t->UpNow());
  // The table, not the old device, is the source: Down discarded that device, and the peer comes
  // back without another AddPeer.
  EXPECT_EQ(m.t->DevicePeers().size(), 1u);
}

// The number of texts is checked after each step, because an extra or missing text would shift the
// indexes used below. Across the test it goes 1, 2, 4, 5.
TEST(WireGuardTransport, NewKeyRemovesTheOldOneFirstSameKeyOnlyReplacesTheAddress) {
  TempDir dir;
  auto m = make(qvtest::netstackConfig(dir));
  ASSERT_TRUE(m.t);
  ASSERT_TRUE(m.t->UpNow());
  FakePeer first, second;
  std::string ip1 = peerIP(m.t->LocalIP(), 1), ip2 = peerIP(m.t->LocalIP(), 2);
  ASSERT_TRUE(m.t->AddPeer("db1", first.advert(ip1)));
  ASSERT_EQ(m.texts.size(), 1u);
  // Without an endpoint in the advert, neither an endpoint line nor a keepalive line is sent.
  EXPECT_EQ(m.texts[0], "public_key=" + first.pub.HexString() + "\nreplace_allowed_ips=true\nallowed_ip=" + ip1 + "/32\n");

  // Same key, new address: no removal, the address is replaced.
  ASSERT_TRUE(m.t->AddPeer("db1", first.advert(ip2)));
  ASSERT_EQ(m.texts.size(), 2u);
  // replace_allowed_ips=true is what drops ip1. Without it the device would add ip2 and keep
  // routing both addresses to this peer.
  EXPECT_EQ(m.texts[1], "public_key=" + first.pub.HexString() + "\nreplace_allowed_ips=true\nallowed_ip=" + ip2 + "/32\n");
  auto peers = m.t->DevicePeers();
  ASSERT_EQ(peers.size(), 1u);
  EXPECT_EQ(peers[0].allowedIPs, std::vector<std::string>{ip2 + "/32"});

  // New key: the old one goes first.
  ASSERT_TRUE(m.t->AddPeer("db1", second.advert(ip2)));
  ASSERT_EQ(m.texts.size(), 4u);
  // A device knows its peers by public key, so installing the second key alone would leave the
  // first as a peer of its own. The removal goes first so that the old key is gone before the new
  // one gets the address.
  EXPECT_EQ(m.texts[2], "public_key=" + first.pub.HexString() + "\nremove=true\n");
  EXPECT_EQ(m.texts[3], "public_key=" + second.pub.HexString() + "\nreplace_allowed_ips=true\nallowed_ip=" + ip2 + "/32\n");
  peers = m.t->DevicePeers();
  ASSERT_EQ(peers.size(), 1u);
  EXPECT_EQ(peers[0].publicKey, second.pub.String());

  // Removal sends the key now installed, once.
  ASSERT_TRUE(m.t->RemovePeer("db1"));
  // Removing an unknown peer succeeds and sends nothing, so the count stays at 5.
  ASSERT_TRUE(m.t->RemovePeer("db1"));
  ASSERT_EQ(m.texts.size(), 5u);
  EXPECT_EQ(m.texts[4], "public_key=" + second.pub.HexString() + "\nremove=true\n");
  EXPECT_TRUE(m.t->DevicePeers().empty());
  EXPECT_FALSE(m.t->PeerIP("db1"));
}

TEST(WireGuardTransport, HostNameEndpointIsResolvedOverIPv4) {
  TempDir dir;
  auto m = make(qvtest::netstackConfig(dir));
  ASSERT_TRUE(m.t);
  ASSERT_TRUE(m.t->UpNow());
  FakePeer p;
  std::string ip = peerIP(m.t->LocalIP(), 1);
  ASSERT_TRUE(m.t->AddPeer("db1", p.advert(ip, "localhost:51820")));
  ASSERT_EQ(m.texts.size(), 1u);
  // The line breaks on both sides make this match a whole line, not part of a longer one.
  // "localhost" often has an IPv6 address as well; the IPv4 one must be chosen.
  EXPECT_NE(m.texts[0].find("\nendpoint=127.0.0.1:51820\n"), std::string::npos) << m.texts[0];
  auto peers = m.t->DevicePeers();
  ASSERT_EQ(peers.size(), 1u);
  EXPECT_EQ(peers[0].endpoint, "127.0.0.1:51820");
  // The record carries the advertised form, not the resolved one.
  EXPECT_EQ(m.logs->matching({"wireguard peer installed", "endpoint=localhost:51820"}).size(), 1u);
}

TEST(WireGuardTransport, UnresolvableEndpointSendsNothingAndKeepsThePeer) {
  TempDir dir;
  auto m = make(qvtest::netstackConfig(dir));
  ASSERT_TRUE(m.t);
  FakePeer p, q;
  std::string ip = peerIP(m.t->LocalIP(), 1);
  // A service name the system does not know: the lookup fails without any network traffic.
  ASSERT_TRUE(m.t->AddPeer("db1", p.advert(ip, "127.0.0.1:no-such-service")));
  // Both calls succeed because endpoints are looked up only when a peer is sent to the device, not
  // while the transport is down. db2 has no endpoint, so no lookup can fail for it.
  ASSERT_TRUE(m.t->AddPeer("db2", q.advert(peerIP(m.t->LocalIP(), 2))));

  // While coming up: a warning, and Up still succeeds with the other peer.
  ASSERT_TRUE(m.t->UpNow());
  auto warn = m.logs->matching({"level=WARN", "msg=\"restore peer failed\"", "component=wireguard peer=db1 err="});
  ASSERT_EQ(warn.size(), 1u);
  // Only the start is compared, since the rest is the system's own wording of the lookup error.
  EXPECT_NE(warn[0].find("err=\"peer db1 endpoint: lookup 127.0.0.1: "), std::string::npos) << warn[0];
  // The one peer left is db2: a failed restore skips that peer and goes on with the others.
  EXPECT_EQ(m.t->DevicePeers().size(), 1u);

  // While up: the error, nothing sent, the peer stays in the table.
  m.texts.clear();
  auto r = m.t->AddPeer("db1", p.advert(ip, "127.0.0.1:no-such-service"));
  ASSERT_FALSE(r);
  // rfind with position 0 tests for a prefix.
  EXPECT_EQ(r.error().text().rfind("peer db1 endpoint: lookup 127.0.0.1: ", 0), 0u) << r.error().text();
  EXPECT_TRUE(m.texts.empty());
  // An error here differs from the refusals in AddPeerChecks: the advert itself is valid, so the
  // peer is remembered for a later Up even though the device did not get it.
  EXPECT_TRUE(m.t->PeerIP("db1"));
}

TEST(WireGuardTransport, DialWhileDownAndUnknownNetwork) {
  TempDir dir;
  auto m = make(qvtest::netstackConfig(dir));
  ASSERT_TRUE(m.t);
  boost::asio::io_context io;
  auto down = qvtest::runTask(io, m.t->DialContext(Context::background(), "tcp", "10.77.200.1:443"));
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error().text(), "wireguard is not up");
  // The transport is still down, yet the error names the network, so the network is checked before
  // the up state.
  auto udp = qvtest::runTask(io, m.t->DialContext(Context::background(), "udp", "10.77.200.1:443"));
  ASSERT_FALSE(udp);
  EXPECT_EQ(udp.error().text(), "dial udp 10.77.200.1:443: unknown network udp");
  auto listen = m.t->Listen(80);
  ASSERT_FALSE(listen);
  EXPECT_EQ(listen.error().text(), "wireguard is not up");
}

// The far side pings the transport's address: the userspace stack behind
// the transport's device answers.
TEST(WireGuardTransport, UserspaceStackAnswersThroughTheDevice) {
  TempDir dir;
  auto m = make(qvtest::netstackConfig(dir));
  ASSERT_TRUE(m.t);
  ASSERT_TRUE(m.t->UpNow());
  std::string ourIP = m.t->LocalIP().String(), farIP = peerIP(m.t->LocalIP(), 9);

  // The far side is a bare wg::Device set up by hand with the texts of the configuration protocol,
  // so the transport is tested against a peer that does not share its code for building them.
  FakePeer far;
  wg::Device farDev;
  std::mutex mu;
  std::condition_variable cv;
  std::vector<qvtest::Echo> replies;
  // The handler may run on a thread other than the test's, so replies is touched only under mu.
  // Packets that are not echoes are ignored.
  farDev.setPacketHandler([&](std::span<const uint8_t> pkt) {
    if (auto e = qvtest::parseEcho(pkt)) {
      std::lock_guard lk(mu);
      replies.push_back(*e);
      cv.notify_all();
    }
  });
  // ipcSet and up return an error when they fail, so ASSERT_FALSE expects success here.
  ASSERT_FALSE(farDev.ipcSet("private_key=" + far.priv.HexString() + "\nlisten_port=0\n"));
  ASSERT_FALSE(farDev.up());
  // Needs the transport to be up, because BoundPort is 0 before that. The advert carries the key
  // in base64 while the device text wants hex, hence the way through ParseKey.
  ASSERT_FALSE(farDev.ipcSet("public_key=" + transport::ParseKey(m.t->Advert().WGPublicKey)->HexString() +
                             "\nallowed_ip=" + ourIP + "/32\nendpoint=127.0.0.1:" + std::to_string(m.t->BoundPort()) +
                             "\n"));
  // The transport knows no endpoint: the far side starts the handshake.
  ASSERT_TRUE(m.t->AddPeer("far", far.advert(farIP)));

  // All 20 requests go out with no pause and no resend, so those sent before the handshake is
  // complete must be held and delivered as well, or the count is never reached.
  for (uint16_t seq = 0; seq < 20; ++seq) {
    // Type 8 is an echo request. The payload repeats the sequence number, for example 100 bytes of
    // 7 for seq 7, so a reply carrying another request's data is noticed.
    auto pkt = qvtest::icmpEcho({8, farIP, ourIP, 42, seq, std::vector<uint8_t>(100, static_cast<uint8_t>(seq))});
    ASSERT_TRUE(farDev.sendPacket(pkt.data(), pkt.size()));
  }
  std::unique_lock lk(mu);
  // The wait returns with mu held again, which lets the loop below read replies while the handler
  // is kept out.
  ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(20), [&] { return replies.size() >= 20; }))
      << replies.size() << " replies";
  for (const auto& e : replies) {
    EXPECT_EQ(e.type, 0);
    EXPECT_EQ(e.src, ourIP);
    EXPECT_EQ(e.payload, std::vector<uint8_t>(100, static_cast<uint8_t>(e.seq)));
  }
  lk.unlock();
  farDev.close();
}

TEST(ResolveEndpoint, Forms) {
  struct Case {
    std::string in, out;
  };
  // Literal addresses come back in canonical form: the zero groups of 2001:db8:0:0::1 collapse,
  // and an IPv4-mapped IPv6 address keeps its brackets instead of turning into plain IPv4. Port 0
  // is accepted as it is.
  std::vector<Case> ok = {
      {"192.0.2.7:51820", "192.0.2.7:51820"},
      {"[2001:db8:0:0::1]:51820", "[2001:db8::1]:51820"},
      {"[::ffff:192.0.2.7]:5", "[::ffff:192.0.2.7]:5"},
      {"localhost:51820", "127.0.0.1:51820"},
      {"127.0.0.1:0", "127.0.0.1:0"},
  };
  for (const auto& c : ok) {
    auto r = resolveEndpoint(c.in);
    ASSERT_TRUE(r) << c.in << ": " << r.error().text();
    EXPECT_EQ(*r, c.out) << c.in;
  }
  // No colon, an empty port and an empty host all give the same text, even for ":51820", where the
  // host is what is absent.
  for (std::string bad : {"localhost", "localhost:", ":51820"}) {
    auto r = resolveEndpoint(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().text(), "address " + bad + ": missing port in address");
  }
}

TEST(DeviceText, Forms) {
  transport::Key k;
  k.bytes.fill(0xAB);
  // The byte 0xAB becomes the digits "ab", so 32 bytes give 64 digits: the string starts as all
  // 'a' and the loop puts 'b' in every odd place.
  std::string hex(64, 'a');
  for (size_t i = 1; i < 64; i += 2) hex[i] = 'b';
  EXPECT_EQ(interfaceText(k, 0), "private_key=" + hex + "\nlisten_port=0\n");
  std::string secret = interfaceText(k, 51820);
  EXPECT_EQ(secret, "private_key=" + hex + "\nlisten_port=51820\n");
  // interfaceText is the one text here that contains the private key, so it is the one whose
  // digits must be wiped after use.
  wipeText(secret);
  EXPECT_EQ(secret, std::string(secret.size(), '\0')) << "the key's digits are gone";
  EXPECT_EQ(removePeerText(k), "public_key=" + hex + "\nremove=true\n");
  // The keepalive of 25 is left out because the endpoint is empty; the next case, with an
  // endpoint, has both lines.
  EXPECT_EQ(peerText({.publicKey = k, .tunnelIP = "10.77.1.2", .endpoint = "", .keepalive = 25}),
            "public_key=" + hex + "\nreplace_allowed_ips=true\nallowed_ip=10.77.1.2/32\n");
  EXPECT_EQ(peerText({.publicKey = k, .tunnelIP = "10.77.1.2", .endpoint = "[::1]:5", .keepalive = 9}),
            "public_key=" + hex + "\nreplace_allowed_ips=true\nallowed_ip=10.77.1.2/32\nendpoint=[::1]:5\n"
            "persistent_keepalive_interval=9\n");
}

}  // namespace
}  // namespace qv::tunnel
