#include <gtest/gtest.h>

#include "transport/keys.h"
#include "transport/transport.h"

namespace qv::transport {
namespace {

std::string validKey() {
  Key k;
  k.bytes.fill(0x45);
  return k.String();
}

Advert wireguardAdvert() {
  Advert a;
  a.Mode = "wireguard";
  a.TunnelIP = "10.77.134.183";
  a.WGPublicKey = validKey();
  return a;
}

TEST(ParseMode, KnowsThreeNamesExactly) {
  struct Case {
    const char* text;
    const char* mode;  // nullptr: refused
  } cases[] = {
      {"", "wireguard"},
      {"wireguard", "wireguard"},
      {"tailscale", "tailscale"},
      {"direct", "direct"},
      {"WireGuard", nullptr},
      {" wireguard", nullptr},
      {"wg", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto m = ParseMode(c.text);
    if (c.mode) {
      ASSERT_TRUE(m);
      EXPECT_EQ(*m, c.mode);
    } else {
      ASSERT_FALSE(m);
      EXPECT_EQ(m.error().text(),
                "unknown transport mode \"" + std::string(c.text) + "\" (want wireguard, tailscale or direct)");
    }
  }
  EXPECT_EQ(ParseMode("a\"b\n").error().text(),
            "unknown transport mode \"a\\\"b\\n\" (want wireguard, tailscale or direct)");
}

TEST(AdvertValidate, ChecksInOrderAndReportsTheFirstFailure) {
  struct Case {
    const char* name;
    Advert advert;
    const char* error;  // nullptr: valid
  };
  auto with = [](auto change) {
    Advert a = wireguardAdvert();
    change(a);
    return a;
  };
  const Case cases[] = {
      {"console's own form", wireguardAdvert(), nullptr},
      {"agent with everything", with([](Advert& a) {
         a.WGEndpoint = "203.0.113.7:51820";
         a.WGPort = 51820;
         a.ControlPort = 8443;
       }),
       nullptr},
      {"ipv6 endpoint", with([](Advert& a) { a.WGEndpoint = "[2001:db8::1]:51820"; }), nullptr},
      {"host name endpoint", with([](Advert& a) { a.WGEndpoint = "db1.example.net:51820"; }), nullptr},
      {"tailscale needs only an address", Advert{"tailscale", "100.64.0.1", "", "junk", 0, 0}, nullptr},
      {"direct needs only an address", Advert{"direct", "10.0.0.1", "", "", 0, 0}, nullptr},
      {"empty mode", with([](Advert& a) { a.Mode = ""; }), "advert: invalid mode \"\""},
      {"unknown mode", with([](Advert& a) { a.Mode = "ipsec"; }), "advert: invalid mode \"ipsec\""},
      {"mode checked before address", Advert{"x", "bad", "", "", 0, 0}, "advert: invalid mode \"x\""},
      {"empty address", with([](Advert& a) { a.TunnelIP = ""; }), "advert: invalid tunnel ip \"\""},
      {"ipv6 address", with([](Advert& a) { a.TunnelIP = "fd00::1"; }), "advert: invalid tunnel ip \"fd00::1\""},
      {"mapped address", with([](Advert& a) { a.TunnelIP = "::ffff:10.77.0.1"; }),
       "advert: invalid tunnel ip \"::ffff:10.77.0.1\""},
      {"address out of range", with([](Advert& a) { a.TunnelIP = "10.77.0.300"; }),
       "advert: invalid tunnel ip \"10.77.0.300\""},
      {"tailscale still needs an address", Advert{"tailscale", "host", "", "", 0, 0},
       "advert: invalid tunnel ip \"host\""},
      {"missing key", with([](Advert& a) { a.WGPublicKey = ""; }),
       "advert: invalid wireguard public key: key must be 32 bytes, got 0"},
      {"short key", with([](Advert& a) { a.WGPublicKey = "AAAA"; }),
       "advert: invalid wireguard public key: key must be 32 bytes, got 3"},
      {"garbled key", with([](Advert& a) { a.WGPublicKey = "%%%%"; }),
       "advert: invalid wireguard public key: decode key: illegal base64 data at input byte 0"},
      {"host without port", with([](Advert& a) { a.WGEndpoint = "db1.example.net"; }),
       "advert: invalid wireguard endpoint \"db1.example.net\""},
      {"port without host", with([](Advert& a) { a.WGEndpoint = ":51820"; }),
       "advert: invalid wireguard endpoint \":51820\""},
      {"host with empty port", with([](Advert& a) { a.WGEndpoint = "db1:"; }),
       "advert: invalid wireguard endpoint \"db1:\""},
      {"bare ipv6", with([](Advert& a) { a.WGEndpoint = "2001:db8::1"; }),
       "advert: invalid wireguard endpoint \"2001:db8::1\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = c.advert.Validate();
    if (!c.error) {
      EXPECT_TRUE(r) << r.error().text();
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text(), c.error);
    }
  }
}

// Only what CheckCompatible reads.
class FakeTransport : public Transport {
 public:
  FakeTransport(std::string mode, std::string ip) : mode_(std::move(mode)), ip_(*IPAddr::Parse(ip)) {}
  Result<void> AddPeer(const std::string&, const transport::Advert&) override { return {}; }
  transport::Advert Advert() const override { return {}; }
  Result<void> Down() override { return {}; }
  IPAddr LocalIP() const override { return ip_; }
  transport::Mode Mode() const override { return mode_; }
  std::optional<IPAddr> PeerIP(const std::string&) const override { return std::nullopt; }
  Result<void> RemovePeer(const std::string&) override { return {}; }

 private:
  std::string mode_;
  IPAddr ip_;
};

TEST(CheckCompatible, RefusesOtherModesAndTheOwnAddress) {
  FakeTransport own("wireguard", "10.77.134.183");
  Advert peer = wireguardAdvert();
  peer.TunnelIP = "10.77.5.9";
  EXPECT_TRUE(CheckCompatible(own, peer));

  Advert other = peer;
  other.Mode = "tailscale";
  EXPECT_EQ(CheckCompatible(own, other).error().text(),
            "transport mismatch: this agent uses \"wireguard\", peer uses \"tailscale\"; both agents must use "
            "the same transport.mode");

  Advert same = peer;
  same.TunnelIP = "10.77.134.183";
  EXPECT_EQ(CheckCompatible(own, same).error().text(),
            "tunnel address collision: both agents have 10.77.134.183 (regenerate the WireGuard key on one of "
            "them)");

  Advert both = same;
  both.Mode = "direct";  // the mode is checked first
  EXPECT_TRUE(CheckCompatible(own, both).error().text().starts_with("transport mismatch"));
}

}  // namespace
}  // namespace qv::transport
