// A peer's tunnel advertisement: its text fields come from the pairing
// exchange. The input holds mode, tunnel address, public key and endpoint
// separated by NUL bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "transport/ip.h"
#include "transport/keys.h"
#include "transport/transport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string fields[4];
  for (auto& f : fields) {
    auto nul = in.find('\0');
    f = std::string(in.substr(0, nul));
    in = nul == std::string_view::npos ? std::string_view{} : in.substr(nul + 1);
  }
  qv::transport::Advert advert{fields[0], fields[1], fields[2], fields[3], 51820, 8443};
  auto r = advert.Validate();
  if (!r) {
    if (!r.error().text().starts_with("advert: ")) __builtin_trap();
    return 0;
  }
  // What Validate accepts, the users of an advert can rely on.
  if (advert.Mode.empty() || !qv::transport::ParseMode(advert.Mode)) __builtin_trap();
  auto ip = qv::transport::IPAddr::Parse(advert.TunnelIP);
  if (!ip || !ip->Is4() || ip->String() != advert.TunnelIP) __builtin_trap();
  if (advert.Mode == qv::transport::kModeWireGuard) {
    if (!qv::transport::ParseKey(advert.WGPublicKey)) __builtin_trap();
    if (!advert.WGEndpoint.empty() && !qv::transport::SplitHostPort(advert.WGEndpoint)) __builtin_trap();
  }
  return 0;
}
