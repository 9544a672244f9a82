// Longest-prefix-match table from IP prefixes to peers. A prefix belongs to at
// most one peer: inserting it for another peer moves it.
#pragma once

#include <cstring>
#include <unordered_map>
#include <vector>

#include "wireguard/ip.h"

namespace qv::wg {

template <class PeerRef>
class AllowedIps {
 public:
  void insert(const IpPrefix& p, PeerRef peer) {
    auto& byLen = table(p.addr.family)[p.bits];
    byLen[p.addr] = peer;
  }

  // The peer of the longest prefix containing the address, or nullptr.
  PeerRef lookup(const IpAddr& a) const {
    if (a.family != 4 && a.family != 6) return PeerRef{};
    const auto& t = table(a.family);
    for (int bits = static_cast<int>(a.size() * 8); bits >= 0; --bits) {
      const auto& byLen = t[bits];
      if (byLen.empty()) continue;
      auto it = byLen.find(maskAddr(a, static_cast<unsigned>(bits)));
      if (it != byLen.end()) return it->second;
    }
    return PeerRef{};
  }

  void removePeer(PeerRef peer) {
    for (auto* t : {&v4_, &v6_})
      for (auto& byLen : *t) std::erase_if(byLen, [&](const auto& kv) { return kv.second == peer; });
  }

  std::vector<IpPrefix> prefixesOf(PeerRef peer) const {
    std::vector<IpPrefix> out;
    for (const auto* t : {&v4_, &v6_})
      for (size_t bits = 0; bits < t->size(); ++bits)
        for (const auto& [addr, p] : (*t)[bits])
          if (p == peer) out.push_back(IpPrefix{addr, static_cast<uint8_t>(bits)});
    return out;
  }

  void clear() {
    for (auto& m : v4_) m.clear();
    for (auto& m : v6_) m.clear();
  }

 private:
  struct AddrHash {
    size_t operator()(const IpAddr& a) const {
      uint64_t x, y;
      std::memcpy(&x, a.b.data(), 8);
      std::memcpy(&y, a.b.data() + 8, 8);
      return std::hash<uint64_t>{}(x * 0x9E3779B97F4A7C15ULL ^ y);
    }
  };
  using ByLen = std::unordered_map<IpAddr, PeerRef, AddrHash>;
  // Index = prefix length. Lookups walk from the longest; empty levels are cheap.
  std::vector<ByLen> v4_ = std::vector<ByLen>(33);
  std::vector<ByLen> v6_ = std::vector<ByLen>(129);

  std::vector<ByLen>& table(uint8_t family) { return family == 4 ? v4_ : v6_; }
  const std::vector<ByLen>& table(uint8_t family) const { return family == 4 ? v4_ : v6_; }
};

}  // namespace qv::wg
