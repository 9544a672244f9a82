// Helpers for tests of the WireGuard transport: a private directory for the
// key file, a log sink that keeps the records, and adverts of made-up peers.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "base/log.h"
#include "transport/keys.h"
#include "transport/transport.h"
#include "tunnel/wireguard_transport.h"

namespace qvtest {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

class LogCapture : public qv::LogSink {
 public:
  void writeLine(std::string_view line) override;
  std::vector<std::string> lines() const;
  // Lines that contain every one of the fragments.
  std::vector<std::string> matching(std::initializer_list<std::string_view> fragments) const;

 private:
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
};

// A peer's key pair and an advert for it at ip (optionally with endpoint).
struct FakePeer {
  qv::transport::Key priv = *qv::transport::GeneratePrivateKey();
  qv::transport::Key pub = priv.PublicKey();
  qv::transport::Advert advert(const std::string& ip, const std::string& endpoint = {}) const;
};

// The config of a transport with its key in dir; userspace mode.
qv::tunnel::WireGuardConfig netstackConfig(const TempDir& dir);

}  // namespace qvtest
