/*
 * Gives transport tests throwaway key directories, inspectable log records and ready-made adverts,
 * so that each test can build a transport without touching the system's own files.
 */
#include "transport_fixture.h"

#include <cstdlib>

namespace qvtest {

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the X's, so it needs a writable string.
  std::string tmpl = (std::filesystem::temp_directory_path() / "qv-tunnel-XXXXXX").string();
  path_ = ::mkdtemp(tmpl.data());
}

TempDir::~TempDir() {
  // With an error code remove_all reports failures there instead of throwing from the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void LogCapture::writeLine(std::string_view line) {
  std::lock_guard lk(mu_);
  lines_.emplace_back(line);
}

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lk(mu_);
  return lines_;
}

std::vector<std::string> LogCapture::matching(std::initializer_list<std::string_view> fragments) const {
  std::vector<std::string> out;
  // lines() returns a copy taken under the lock, so the search runs unlocked while logging goes
  // on. An empty fragment list matches every line.
  for (const auto& l : lines()) {
    bool all = true;
    for (auto f : fragments) all = all && l.find(f) != std::string::npos;
    if (all) out.push_back(l);
  }
  return out;
}

qv::transport::Advert FakePeer::advert(const std::string& ip, const std::string& endpoint) const {
  qv::transport::Advert a;
  a.Mode = "wireguard";
  a.TunnelIP = ip;
  a.WGPublicKey = pub.String();
  a.WGEndpoint = endpoint;
  return a;
}

qv::tunnel::WireGuardConfig netstackConfig(const TempDir& dir) {
  qv::tunnel::WireGuardConfig c;
  c.PrivateKeyPath = dir.file("wireguard.key");
  c.Netstack = true;
  return c;
}

}  // namespace qvtest
