/*
 * Starts a second copy of the running program and talks to it in text lines over two pipes. The
 * child brings up its own transport, announces its key, tunnel address and UDP port in one line,
 * then answers each command line with exactly one line. The parent reads that announcement while
 * constructing, so ok_ is settled before addPeer is called. Answers carry no identifier, so a
 * command must have its answer read before the next one is sent.
 */
#include "tunnel_peer.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <thread>

#include "bulk_stream.h"
#include "transport_fixture.h"
#include "tunnel/wireguard_transport.h"

namespace qvbench {

namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace {

// Each accepted stream gets its own coroutine, so a long transfer does not hold up the next
// accept. The first accept error ends the loop for good.
qv::Task<void> acceptLoop(qv::TcpListener* listener) {
  auto ex = co_await asio::this_coro::executor;
  for (;;) {
    auto s = co_await listener->accept(qv::Context::background());
    if (!s) co_return;
    asio::co_spawn(ex, serveBulk(std::move(*s)), asio::detached);
  }
}

}  // namespace

int runPeerMode() {
  qvtest::TempDir dir;
  auto t = qv::tunnel::NewWireGuard(qvtest::netstackConfig(dir), qv::Logger(std::make_shared<qvtest::LogCapture>()));
  if (!t) return std::printf("error %s\n", t.error().text().c_str()), 1;
  if (auto up = (*t)->UpNow(); !up) return std::printf("error %s\n", up.error().text().c_str()), 1;
  auto listener = (*t)->Listen(kPeerBulkPort);
  if (!listener) return std::printf("error %s\n", listener.error().text().c_str()), 1;
  asio::io_context io;
  // Keeps io.run() from returning if the accept loop ends while nothing else is pending.
  auto work = asio::make_work_guard(io);
  asio::co_spawn(io, acceptLoop(&*listener), asio::detached);
  std::thread ioThread([&io] { io.run(); });
  // Printed only once the listener exists, so a parent that has read this line can dial the bulk
  // port.
  std::printf("advert %s %s %u\n", (*t)->Advert().WGPublicKey.c_str(), (*t)->LocalIP().String().c_str(),
              static_cast<unsigned>((*t)->BoundPort()));
  // Stdout is a pipe here and therefore fully buffered; without the flush the parent would wait
  // for a line still held in this process.
  std::fflush(stdout);

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string cmd;
    qv::transport::Advert a;
    a.Mode = "wireguard";
    in >> cmd >> a.WGPublicKey >> a.TunnelIP >> a.WGEndpoint;
    if (cmd != "peer") {
      std::printf("error unknown command\n");
    } else if (auto r = (*t)->AddPeer("console", a); !r) {
      std::printf("error %s\n", r.error().text().c_str());
    } else {
      std::printf("ok\n");
    }
    std::fflush(stdout);
  }
  // The parent is done with us: leave without tearing down connections that
  // may still be open (the kernel closes the socket).
  std::fflush(stdout);
  // Skips destructors too: destroying ioThread while it is still joinable would call
  // std::terminate.
  _exit(0);
}

PeerProcess::PeerProcess() {
  char exe[PATH_MAX] = {};
  if (readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) return;
  int in[2], out[2];
  // Close-on-exec keeps the original descriptors out of the new program; the dup2 copies lose the
  // flag and survive. Otherwise the child would hold the write end of its own stdin and never see
  // end of file.
  if (pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  char peerFlag[] = "--peer";
  char* argv[] = {exe, peerFlag, nullptr};
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    execv(exe, argv);
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  toChild_ = in[1];
  fromChild_ = out[0];
  if (pid_ < 0) return;
  std::istringstream advert(readLine());
  std::string word;
  unsigned port = 0;
  advert >> word >> publicKey_ >> tunnelIP_ >> port;
  udpPort_ = static_cast<std::uint16_t>(port);
  ok_ = word == "advert" && port != 0;
  if (!ok_) std::fprintf(stderr, "peer process: %s\n", advert.str().c_str());
}

PeerProcess::~PeerProcess() {
  if (toChild_ >= 0) close(toChild_);
  if (fromChild_ >= 0) close(fromChild_);
  if (pid_ <= 0) return;
  // Closing toChild_ ended the child's input loop, so it normally exits by itself. It gets 100
  // waits of 20 ms, about 2 s, before SIGKILL; waitpid also reaps it.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(20ms);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

std::string PeerProcess::addPeer(const std::string& publicKey, const std::string& tunnelIP,
                                 const std::string& endpoint) {
  std::string line = "peer " + publicKey + " " + tunnelIP + " " + endpoint + "\n";
  if (write(toChild_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "peer process gone";
  std::string answer = readLine();
  return answer == "ok" ? std::string() : answer.empty() ? "no answer" : answer;
}

// One line from the child, waiting at most 30 s; empty when none came.
std::string PeerProcess::readLine() {
  // One deadline covers the whole line, however many reads it takes. Bytes after the newline stay
  // in pending_ for the next call.
  auto until = std::chrono::steady_clock::now() + 30s;
  for (;;) {
    auto nl = pending_.find('\n');
    if (nl != std::string::npos) {
      std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd p{fromChild_, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
    char buf[512];
    ssize_t n = read(fromChild_, buf, sizeof buf);
    if (n <= 0) return {};
    pending_.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace qvbench
