/*
 * Keeps the CA certificates that decide which peers a TLS connection accepts, on disk and in a
 * table in memory. NewTrustStore makes the directory and fills the table from it; afterwards
 * AddPeerCA writes the file first and then the table, so that the next load finds the same peer.
 * The two context builders read a key pair from disk, take a snapshot of the roots under a shared
 * lock and pass both on. mu_ guards just the table: file and OpenSSL work runs outside it.
 */
#include "tlsutil/trust.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "base/files.h"
#include "tlsutil/files.h"
#include "tlsutil/pem.h"
#include "base/quote.h"

namespace qv::tlsutil {

namespace {

constexpr std::string_view kPeerSuffix = ".ca.crt";

// The extension: the text from the last "." of the name, or "".
std::string_view extension(std::string_view name) {
  auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
}

std::string peerNameOf(std::string_view fileName) {
  // "a.ca.crt" gives "a", while a plain "b.crt" keeps its full name as the peer name. The size
  // test is strict, so a file called just ".ca.crt" keeps its name too and no peer gets the empty
  // name, which ClientTLSConfig takes to mean every root.
  if (fileName.size() > kPeerSuffix.size() && fileName.ends_with(kPeerSuffix))
    fileName.remove_suffix(kPeerSuffix.size());
  return std::string(fileName);
}

bool validPeerName(std::string_view name) {
  // The explicit length 3 keeps the NUL in the set; without it the view would end before that
  // character.
  return !name.empty() && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// The names in a directory, sorted bytewise.
Result<std::vector<std::string>> listDir(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return fail(pathError("open", dir, errno));
  std::vector<std::string> names;
  // readdir returns null both at the end and on failure, and only errno tells them apart, so it is
  // cleared first.
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    std::string_view n(e->d_name);
    if (n != "." && n != "..") names.emplace_back(n);
  }
  // Saved before closedir, which may overwrite errno.
  int err = errno;
  ::closedir(d);
  if (err) return fail(pathError("readdirent", dir, err));
  std::sort(names.begin(), names.end());
  return names;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  // A failed stat counts as "not a directory", so loadPeers hands such an entry to readCertPEM
  // instead of skipping it.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

Result<std::shared_ptr<TrustStore>> NewTrustStore(const CA& ca, const std::string& peersDir) {
  if (auto r = mkdirAll(peersDir, 0755); !r) return fail(Error::wrap("mkdir peers dir", r.error()));
  // The constructor is private and open only to this friend, so std::make_shared could not call
  // it.
  std::shared_ptr<TrustStore> store(new TrustStore(peersDir, ca.cert()));
  if (auto r = store->loadPeers(); !r) return fail(Error::wrap("load peers", r.error()));
  return store;
}

TrustStore::TrustStore(std::string dir, std::shared_ptr<X509> ownCA) : dir_(std::move(dir)), ownCA_(std::move(ownCA)) {}

Result<void> TrustStore::loadPeers() {
  auto names = listDir(dir_);
  if (!names) return fail(names.error());
  // Filled without the lock and moved in at the end: a failure halfway leaves peers_ as it was,
  // and readers wait only for the move.
  std::map<std::string, std::shared_ptr<X509>> loaded;
  for (const auto& file : *names) {
    const std::string path = dir_ + "/" + file;
    if (extension(file) != ".crt" || isDirectory(path)) continue;
    auto cert = readCertPEM(path);
    if (!cert) return fail(Error::wrap("read peer cert " + quote(file), cert.error()));
    loaded[peerNameOf(file)] = std::move(*cert);
  }
  std::unique_lock lock(mu_);
  peers_ = std::move(loaded);
  return {};
}

Result<void> TrustStore::AddPeerCA(const std::string& name, std::string_view pem) {
  if (!validPeerName(name)) return fail("invalid peer name " + quote(name));
  // Checked before anything is written, so that a broken CA never lands in
  // the peers directory, where it would stop the next start.
  if (auto parsed = parseCertBytes(pem); !parsed) return fail(Error::wrap("parse peer CA", parsed.error()));
  const std::string path = dir_ + "/" + name + std::string(kPeerSuffix);
  if (auto r = atomicWrite(path, pem, 0644); !r) return fail(Error::wrap("persist peer CA", r.error()));
  // Read back from the file, so the table holds what the next loadPeers will find there.
  auto cert = readCertPEM(path);
  if (!cert) return fail(Error::wrap("parse peer CA", cert.error()));
  std::unique_lock lock(mu_);
  peers_[name] = std::move(*cert);
  return {};
}

std::vector<std::shared_ptr<X509>> TrustStore::pool() const {
  std::shared_lock lock(mu_);
  // The own CA comes first and needs no peer, so the list has an entry even when the table is
  // empty.
  std::vector<std::shared_ptr<X509>> roots{ownCA_};
  for (const auto& [_, cert] : peers_) roots.push_back(cert);
  return roots;
}

Result<std::vector<std::shared_ptr<X509>>> TrustStore::poolForPeer(const std::string& name) const {
  std::shared_lock lock(mu_);
  auto it = peers_.find(name);
  if (it == peers_.end()) return fail("unknown peer " + quote(name));
  // A single root: a certificate issued by another peer's CA, or by the own one, does not pass for
  // this peer.
  return std::vector<std::shared_ptr<X509>>{it->second};
}

Result<ClientTLS> TrustStore::ClientTLSConfig(const std::string& certPath, const std::string& keyPath,
                                              const std::string& peerName) const {
  auto pair = loadKeyPair(certPath, keyPath);
  if (!pair) return fail(Error::wrap("load control keypair", pair.error()));
  // Both branches must have one type, hence the explicit Result around pool(). Each helper takes
  // the lock itself, so it must not be held here.
  auto roots = peerName.empty() ? Result<std::vector<std::shared_ptr<X509>>>(pool()) : poolForPeer(peerName);
  if (!roots) return fail(roots.error());
  auto ctx = newClientContext(*pair, *roots, kControlServerName);
  if (!ctx) return fail(ctx.error());
  return ClientTLS{std::move(*ctx), kControlServerName};
}

Result<std::shared_ptr<SSL_CTX>> TrustStore::ControlServerTLS(const std::string& certPath,
                                                              const std::string& keyPath) const {
  auto pair = loadKeyPair(certPath, keyPath);
  if (!pair) return fail(Error::wrap("load control keypair", pair.error()));
  // A snapshot: a peer added later is accepted only by a context built after that.
  auto roots = pool();
  return newServerContext(*pair, TLS1_3_VERSION, &roots);
}

std::vector<std::string> TrustStore::PeerNames() const {
  std::shared_lock lock(mu_);
  std::vector<std::string> names;
  for (const auto& [name, _] : peers_) names.push_back(name);
  return names;
}

std::shared_ptr<X509> TrustStore::PeerCA(const std::string& name) const {
  std::shared_lock lock(mu_);
  auto it = peers_.find(name);
  // The caller shares ownership, so the certificate stays valid even if AddPeerCA replaces the
  // entry.
  return it == peers_.end() ? nullptr : it->second;
}

}  // namespace qv::tlsutil
