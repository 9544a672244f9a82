// The transport against wireguard-go in a network namespace of this test's
// own: TCP both ways with checksums, wireguard-go starting the handshake,
// peer removal and a new key; and the kernel TUN mode against the userspace
// mode. Needs root; skipped without it, failed under CI=true.
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <future>

#include "netns.h"
#include "run_task.h"
#include "transfer.h"
#include "transport_fixture.h"
#include "tunnel/wireguard_transport.h"

namespace qv::tunnel {
namespace {

using namespace std::chrono_literals;
using qvtest::FakePeer;

constexpr std::uint16_t kServerPort = 7000;
constexpr std::uint64_t kMiB = 1 << 20;

// Dials through the transport and runs one checked exchange.
Task<Result<qvtest::ExchangeResult>> dialAndExchange(WireGuardTransport* t, std::string address, std::uint64_t up,
                                                     std::uint64_t down, std::uint64_t seed) {
  auto ex = co_await asio::this_coro::executor;
  // One 30-second limit for the dial, so an unreachable peer ends in an error and does not hang
  // the test.
  Ctx ctx = Context::withTimeout(Context::background(), 30s, ex);
  auto s = co_await t->DialContext(ctx, "tcp", address);
  if (!s) co_return fail(s.error());
  co_return co_await qvtest::exchange(std::move(*s), up, down, seed);
}

// Runs count exchanges at once; returns the errors (empty when all passed).
std::vector<std::string> exchanges(WireGuardTransport& t, const std::string& address, int count, std::uint64_t bytes) {
  // The coroutines run on the calling thread, inside io.run(). That matters because the fixture
  // moves this very thread into the namespace.
  asio::io_context io;
  std::vector<std::future<Result<qvtest::ExchangeResult>>> results;
  for (int i = 0; i < count; ++i)
    results.push_back(asio::co_spawn(io, dialAndExchange(&t, address, bytes, bytes, 1000 + i), asio::use_future));
  // Returns when no work is left, so the futures read below are already settled and get() does not
  // block.
  io.run();
  std::vector<std::string> errors;
  for (auto& r : results) {
    auto v = r.get();
    if (!v) errors.push_back(v.error().text());
  }
  return errors;
}

// One userspace transport of ours faces one wireguard-go process in a fresh namespace. SetUp
// leaves both running with a TCP exchange server on the far address, but neither side knows the
// other: a test adds the peers itself, and so decides which side can start the handshake.
class WireguardGoInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    QV_REQUIRE_NAMESPACES();
    ns_ = std::make_unique<qvtest::NetNs>("qvtun" + std::to_string(getpid()));
    ASSERT_TRUE(ns_->ok());
    wggo_ = std::make_unique<qvtest::WireguardGo>(*ns_, "wg0");
    ASSERT_TRUE(wggo_->ok()) << "wireguard-go did not create wg0";
    ASSERT_TRUE(wggo_->setPrivateKey(their_.priv.String(), 51820));

    auto t = NewWireGuard(qvtest::netstackConfig(dir_), Logger(logs_));
    ASSERT_TRUE(t) << t.error().text();
    t_ = std::move(*t);
    ourIP_ = t_->LocalIP().String();
    farIP_ = ourIP_ == "10.77.200.2" ? "10.77.200.3" : "10.77.200.2";
    ASSERT_EQ(ns_->run({"ip", "addr", "add", farIP_ + "/16", "dev", "wg0"}), 0);
    ASSERT_EQ(ns_->run({"ip", "link", "set", "wg0", "up"}), 0);

    // From here on this thread, the device's sockets and the server live in the namespace.
    ASSERT_TRUE(ns_->enter());
    // Must come after enter(): a socket belongs to the network namespace its creating thread was
    // in, and wireguard-go is reachable on that namespace's loopback alone.
    ASSERT_TRUE(t_->UpNow());
    server_ = std::make_unique<qvtest::KernelExchangeServer>(farIP_, kServerPort);
    ASSERT_TRUE(server_->ok());
  }

  void TearDown() override {
    // Runs after a skipped or failed SetUp as well, so any pointer may be null here. The transport
    // and the server go first, while the thread is still inside; wireguard-go is stopped before
    // its namespace is deleted.
    t_.reset();
    server_.reset();
    if (ns_) ns_->leave();
    wggo_.reset();
    ns_.reset();
  }

  std::string ourPub() const { return t_->Advert().WGPublicKey; }
  std::string serverAddress() const { return farIP_ + ":" + std::to_string(kServerPort); }

  qvtest::TempDir dir_;
  std::shared_ptr<qvtest::LogCapture> logs_ = std::make_shared<qvtest::LogCapture>();
  FakePeer their_;
  std::unique_ptr<qvtest::NetNs> ns_;
  std::unique_ptr<qvtest::WireguardGo> wggo_;
  std::unique_ptr<WireGuardTransport> t_;
  std::unique_ptr<qvtest::KernelExchangeServer> server_;
  std::string ourIP_, farIP_;
};

TEST_F(WireguardGoInterop, ConcurrentTcpBothWaysWithChecksums) {
  // wireguard-go is given no endpoint for us, so the handshake has to come from our side, and it
  // learns our address from that.
  ASSERT_TRUE(wggo_->wgSet({"peer", ourPub(), "allowed-ips", ourIP_ + "/32"}));
  ASSERT_TRUE(t_->AddPeer("agent", their_.advert(farIP_, "127.0.0.1:51820")));

  auto errors = exchanges(*t_, serverAddress(), 4, 3 * kMiB);
  // The message after << is evaluated only on failure, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(server_->servedOnceEnded(4), 4);

  auto peers = t_->DevicePeers();
  ASSERT_EQ(peers.size(), 1u);
  EXPECT_TRUE(peers[0].handshakeDone);
  // Four exchanges of 3 MiB each way make 12 MiB of payload; headers and handshakes come on top,
  // hence "at least".
  EXPECT_GE(peers[0].txBytes, 12 * kMiB);
  EXPECT_GE(peers[0].rxBytes, 12 * kMiB);
}

TEST_F(WireguardGoInterop, WireguardGoStartsTheHandshakeThenRemovalAndANewKey) {
  // We know no endpoint of theirs: only wireguard-go can start.
  ASSERT_TRUE(t_->AddPeer("agent", their_.advert(farIP_)));
  ASSERT_TRUE(wggo_->wgSet({"peer", ourPub(), "allowed-ips", ourIP_ + "/32", "endpoint",
                            "127.0.0.1:" + std::to_string(t_->BoundPort())}));
  // The ping goes out through the kernel and wg0, which makes wireguard-go open the handshake; the
  // ten seconds leave time for that before the reply.
  ASSERT_TRUE(qvtest::kernelPing(ourIP_, 10000)) << "no echo reply from the userspace stack";
  auto peers = t_->DevicePeers();
  ASSERT_EQ(peers.size(), 1u);
  EXPECT_TRUE(peers[0].handshakeDone);
  EXPECT_EQ(peers[0].endpoint, "127.0.0.1:51820") << "learned from their handshake";
  auto errors = exchanges(*t_, serverAddress(), 1, 256 * 1024);
  EXPECT_TRUE(errors.empty()) << errors.front();

  // Removed: nothing passes either way.
  ASSERT_TRUE(t_->RemovePeer("agent"));
  EXPECT_TRUE(t_->DevicePeers().empty());
  // The wait is short because silence is the expected result, and the call lasts the full 1.5
  // seconds when the test passes.
  EXPECT_FALSE(qvtest::kernelPing(ourIP_, 1500));
  {
    asio::io_context io;
    // The lambda takes its inputs as parameters because those are kept in the coroutine's frame,
    // whereas captures would stay in the temporary lambda object.
    auto dialled = qvtest::runTask(io, [](WireGuardTransport* t, std::string addr) -> Task<Result<Stream>> {
      auto ex = co_await asio::this_coro::executor;
      co_return co_await t->DialContext(Context::withTimeout(Context::background(), 2s, ex), "tcp", addr);
    }(t_.get(), serverAddress()));
    ASSERT_FALSE(dialled);
    // The dial must end by its own 2-second limit; another kind of error would mean it failed for
    // a different reason.
    EXPECT_TRUE(dialled.error().is(ErrKind::Timeout)) << dialled.error().text();
  }

  // wireguard-go gets a new key; the peer is added again with it.
  FakePeer renewed;
  // Only the key changes on their side: our entry as their peer, with its endpoint, is not set
  // again.
  ASSERT_TRUE(wggo_->setPrivateKey(renewed.priv.String(), 51820));
  ASSERT_TRUE(t_->AddPeer("agent", renewed.advert(farIP_, "127.0.0.1:51820")));
  errors = exchanges(*t_, serverAddress(), 2, 1 * kMiB);
  EXPECT_TRUE(errors.empty()) << errors.front();
  peers = t_->DevicePeers();
  ASSERT_EQ(peers.size(), 1u);
  // The single peer left must carry the new key, which shows that the old one did not come back
  // with the name.
  EXPECT_EQ(peers[0].publicKey, renewed.pub.String());
}

TEST_F(WireguardGoInterop, DownThenUpInstallsThePeerAgain) {
  ASSERT_TRUE(wggo_->wgSet({"peer", ourPub(), "allowed-ips", ourIP_ + "/32"}));
  ASSERT_TRUE(t_->AddPeer("agent", their_.advert(farIP_, "127.0.0.1:51820")));
  auto errors = exchanges(*t_, serverAddress(), 1, 64 * 1024);
  ASSERT_TRUE(errors.empty()) << errors.front();
  ASSERT_TRUE(t_->Down());
  ASSERT_TRUE(t_->UpNow());
  errors = exchanges(*t_, serverAddress(), 1, 64 * 1024);
  EXPECT_TRUE(errors.empty()) << errors.front();
  // AddPeer was called once, so the second log line can come only from the transport putting the
  // peer back during UpNow.
  EXPECT_EQ(logs_->matching({"msg=\"wireguard peer installed\"", "peer=agent"}).size(), 2u);
}

// The kernel TUN mode: a kernel-mode transport and a userspace one in one
// namespace, each the other's peer; the kernel's TCP stands behind the TUN.
TEST(KernelTunMode, CarriesTcpToTheKernelAndBack) {
  QV_REQUIRE_NAMESPACES();
  qvtest::NetNs ns("qvtunk" + std::to_string(getpid()));
  ASSERT_TRUE(ns.ok());
  qvtest::TempDir kdir, udir;
  auto klogs = std::make_shared<qvtest::LogCapture>();
  WireGuardConfig kcfg;
  kcfg.PrivateKeyPath = kdir.file("wireguard.key");
  kcfg.InterfaceName = "qvtest0";
  kcfg.MTU = 1400;
  auto k = NewWireGuard(kcfg, Logger(klogs));
  auto u = NewWireGuard(qvtest::netstackConfig(udir));
  ASSERT_TRUE(k && u);
  ASSERT_TRUE(ns.enter());
  // A failed ASSERT returns from the test at once, and this destructor still takes the thread out.
  // Being declared after ns, it runs before the namespace is deleted; objects declared below it
  // are destroyed while the thread is still inside.
  struct Leave {
    qvtest::NetNs& ns;
    ~Leave() { ns.leave(); }
  } leave{ns};

  // The TUN device is created in the namespace the thread is in now, so it does not touch the
  // host's interfaces.
  auto up = (*k)->UpNow();
  ASSERT_TRUE(up) << up.error().text();
  ASSERT_TRUE((*u)->UpNow());
  std::string kIP = (*k)->LocalIP().String(), uIP = (*u)->LocalIP().String();
  ASSERT_NE(kIP, uIP);
  std::string link;
  ASSERT_EQ(qvtest::runProgramOutput({"ip", "-o", "addr", "show", "dev", "qvtest0"}, link), 0);
  EXPECT_NE(link.find("inet " + kIP + "/16"), std::string::npos) << link;
  ASSERT_EQ(qvtest::runProgramOutput({"ip", "-o", "link", "show", "dev", "qvtest0"}, link), 0);
  EXPECT_NE(link.find("mtu 1400"), std::string::npos) << link;
  // The comma matters: it matches the UP flag in the list, but neither LOWER_UP nor "state UP".
  EXPECT_NE(link.find(",UP"), std::string::npos) << link;
  EXPECT_EQ(klogs->matching({"msg=\"wireguard up\"", "interface=qvtest0"}).size(), 1u);

  auto kAdvert = (*k)->Advert(), uAdvert = (*u)->Advert();
  // The ports are known only once both transports are up, so the endpoints are filled in by hand,
  // on the loopback the two share.
  kAdvert.WGEndpoint = "127.0.0.1:" + std::to_string((*k)->BoundPort());
  uAdvert.WGEndpoint = "127.0.0.1:" + std::to_string((*u)->BoundPort());
  ASSERT_TRUE((*k)->AddPeer("u", uAdvert));
  ASSERT_TRUE((*u)->AddPeer("k", kAdvert));

  // Userspace to the kernel's TCP behind the TUN.
  qvtest::KernelExchangeServer server(kIP, kServerPort);
  ASSERT_TRUE(server.ok());
  auto errors = exchanges(**u, kIP + ":" + std::to_string(kServerPort), 2, 2 * kMiB);
  EXPECT_TRUE(errors.empty()) << errors.front();

  // The kernel mode dials with the system's TCP, through the TUN to the userspace listener.
  auto listener = (*u)->Listen(7001);
  ASSERT_TRUE(listener);
  asio::io_context io;
  // The accept and the dial are both queued before io.run(), since they have to make progress
  // together on this one thread.
  auto accepted = asio::co_spawn(io, listener->accept(Context::withTimeout(Context::background(), 30s, io.get_executor())),
                                 asio::use_future);
  auto dialled = asio::co_spawn(
      io, (*k)->DialContext(Context::withTimeout(Context::background(), 30s, io.get_executor()), "tcp", uIP + ":7001"),
      asio::use_future);
  io.run();
  auto a = accepted.get();
  auto d = dialled.get();
  ASSERT_TRUE(a) << a.error().text();
  ASSERT_TRUE(d) << d.error().text();
  // rfind with position 0 tests for a prefix. A local address of kIP shows that the kernel routed
  // the connection through the TUN.
  EXPECT_EQ(d->localAddress().rfind(kIP + ":", 0), 0u) << d->localAddress();

  ASSERT_TRUE((*k)->Down());
  // ip fails for an interface that does not exist, so a non-zero status is the proof wanted here.
  EXPECT_NE(qvtest::runProgram({"ip", "link", "show", "dev", "qvtest0"}), 0) << "the TUN goes with Down";
  EXPECT_EQ(klogs->matching({"msg=\"wireguard down\"", "interface=qvtest0"}).size(), 1u);
  a->close();
  d->close();
}

}  // namespace
}  // namespace qv::tunnel
