/*
 * Checks the text form of a configuration: parseSetConfig takes name=value lines and yields either
 * device settings with a list of peers, or an error whose text names the offending line. Device
 * settings come first; a public_key line opens a peer section, and the lines after it belong to
 * that peer until the next public_key. One test reads a full text field by field, and two run
 * tables of small texts, one for accepted values and one for exact error messages.
 */
#include <gtest/gtest.h>

#include "test_support.h"
#include "wireguard/config.h"

namespace qv::wg {
namespace {

// Each pair of digits makes one byte, so this key is 32 bytes of 0xAA. The second key mixes upper
// and lower case, both of which must parse; it prints back in lower case.
const std::string kKey1(64, 'a');
const std::string kKey2 = "0123456789abcdefABCDEF0123456789abcdef0123456789abcdef0123456789";

TEST(ParseSetConfig, FullText) {
  // The second public_key ends the first section, so remove=true must land on peers[1] and leave
  // peers[0].remove false. The empty line at the end must be accepted.
  auto cfg = parseSetConfig("private_key=" + kKey1 + "\nlisten_port=51820\npublic_key=" + kKey2 +
                            "\nreplace_allowed_ips=true\nallowed_ip=10.77.1.2/32\nallowed_ip=fd00::/64\n"
                            "endpoint=[2001:db8::1]:51820\npersistent_keepalive_interval=25\n"
                            "public_key=" + kKey1 + "\nremove=true\n\n");
  ASSERT_TRUE(cfg.has_value()) << cfg.error().text();
  ASSERT_TRUE(cfg->privateKey.has_value());
  EXPECT_EQ(cfg->privateKey->b[0], 0xAA);
  EXPECT_EQ(cfg->listenPort, 51820);
  ASSERT_EQ(cfg->peers.size(), 2u);
  const auto& p = cfg->peers[0];
  EXPECT_EQ(test::hex(p.publicKey), "0123456789abcdefabcdef0123456789abcdef0123456789abcdef0123456789");
  EXPECT_TRUE(p.replaceAllowedIps);
  EXPECT_FALSE(p.remove);
  ASSERT_EQ(p.allowedIps.size(), 2u);
  EXPECT_EQ(p.allowedIps[0].str(), "10.77.1.2/32");
  EXPECT_EQ(p.allowedIps[1].str(), "fd00::/64");
  EXPECT_EQ(p.endpoint->str(), "[2001:db8::1]:51820");
  EXPECT_EQ(p.persistentKeepalive, 25);
  EXPECT_TRUE(cfg->peers[1].remove);
}

TEST(ParseSetConfig, ValidLines) {
  struct Case {
    std::string text;
    std::string check;  // what the parsed value shows
  };
  const std::string peer = "public_key=" + kKey1 + "\n";
  // Mostly the edges of the accepted ranges: ports 0 and 65535, prefix length 0 in both address
  // families, and a keepalive of 0, which must come through as a set value and not as an absent
  // one.
  const Case cases[] = {
      {"", "peers=0"},
      {"listen_port=0\n", "port=0"},
      {"listen_port=65535", "port=65535"},  // last line without a line break
      {peer + "allowed_ip=10.1.2.3/8\n", "allowed=10.0.0.0/8"},  // host bits cleared
      {peer + "allowed_ip=0.0.0.0/0\n", "allowed=0.0.0.0/0"},
      {peer + "allowed_ip=::/0\n", "allowed=::/0"},
      {peer + "endpoint=127.0.0.1:1\n", "endpoint=127.0.0.1:1"},
      {peer + "persistent_keepalive_interval=0\n", "keepalive=0"},
      {peer + "preshared_key=" + kKey2 + "\n", "psk"},
  };
  for (const auto& c : cases) {
    auto cfg = parseSetConfig(c.text);
    // The streamed text is evaluated only when the assertion fails, so error() is not called on a
    // good result.
    ASSERT_TRUE(cfg.has_value()) << c.text << ": " << cfg.error().text();
    std::string got;
    // The part of check before "=" picks the field to print, and the whole string is then
    // compared. A new case with a prefix not handled here leaves got empty and fails. For a
    // preshared key only its presence is checked.
    if (c.check.starts_with("peers=")) got = "peers=" + std::to_string(cfg->peers.size());
    else if (c.check.starts_with("port=")) got = "port=" + std::to_string(*cfg->listenPort);
    else if (c.check.starts_with("allowed=")) got = "allowed=" + cfg->peers.at(0).allowedIps.at(0).str();
    else if (c.check.starts_with("endpoint=")) got = "endpoint=" + cfg->peers.at(0).endpoint->str();
    else if (c.check.starts_with("keepalive=")) got = "keepalive=" + std::to_string(*cfg->peers.at(0).persistentKeepalive);
    else if (c.check == "psk") got = cfg->peers.at(0).presharedKey ? "psk" : "none";
    EXPECT_EQ(got, c.check) << c.text;
  }
}

TEST(ParseSetConfig, InvalidLines) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::string peer = "public_key=" + kKey1 + "\n";
  // Numbers are strict: no sign, space or empty value, and 65536 is the first one too large. Flags
  // accept only "true", and names are case-sensitive. Endpoints need a literal address, so a host
  // name is refused; IPv6 needs brackets, since "::1:80" could itself be an address, and IPv4 must
  // not have them. A carriage return stays in the value and is shown as \x0d, which makes a text
  // with Windows line ends fail visibly.
  const Case cases[] = {
      {"fwmark=1\n", "line 1: unknown name \"fwmark\""},
      {"private_key\n", "line 1: expected name=value, got \"private_key\""},
      {"private_key=abc\n", "line 1: private_key must be 64 hexadecimal digits"},
      {"private_key=" + std::string(63, 'a') + "g\n", "line 1: private_key must be 64 hexadecimal digits"},
      {"listen_port=65536\n", "line 1: invalid listen_port \"65536\""},
      {"listen_port=-1\n", "line 1: invalid listen_port \"-1\""},
      {"listen_port= 1\n", "line 1: invalid listen_port \" 1\""},
      {"listen_port=\n", "line 1: invalid listen_port \"\""},
      {"public_key=zz\n", "line 1: public_key must be 64 hexadecimal digits"},
      {"allowed_ip=10.0.0.1/32\n", "line 1: allowed_ip outside a peer section"},
      {peer + "listen_port=1\n", "line 2: listen_port after a peer section"},
      {peer + "private_key=" + kKey1 + "\n", "line 2: private_key after a peer section"},
      {peer + "remove=false\n", "line 2: remove must be true, got \"false\""},
      {peer + "replace_allowed_ips=1\n", "line 2: replace_allowed_ips must be true, got \"1\""},
      {peer + "allowed_ip=10.0.0.1\n", "line 2: invalid allowed_ip \"10.0.0.1\""},
      {peer + "allowed_ip=10.0.0.1/33\n", "line 2: invalid allowed_ip \"10.0.0.1/33\""},
      {peer + "allowed_ip=fd00::/129\n", "line 2: invalid allowed_ip \"fd00::/129\""},
      {peer + "allowed_ip=10.0.0.1/\n", "line 2: invalid allowed_ip \"10.0.0.1/\""},
      {peer + "endpoint=example.com:51820\n",
       "line 2: invalid endpoint \"example.com:51820\" (want ip:port or [ipv6]:port)"},
      {peer + "endpoint=10.0.0.1\n", "line 2: invalid endpoint \"10.0.0.1\" (want ip:port or [ipv6]:port)"},
      {peer + "endpoint=10.0.0.1:70000\n", "line 2: invalid endpoint \"10.0.0.1:70000\" (want ip:port or [ipv6]:port)"},
      {peer + "endpoint=::1:80\n", "line 2: invalid endpoint \"::1:80\" (want ip:port or [ipv6]:port)"},
      {peer + "endpoint=[10.0.0.1]:80\n", "line 2: invalid endpoint \"[10.0.0.1]:80\" (want ip:port or [ipv6]:port)"},
      {peer + "persistent_keepalive_interval=x\n", "line 2: invalid persistent_keepalive_interval \"x\""},
      {peer + "persistent_keepalive_interval=65536\n", "line 2: invalid persistent_keepalive_interval \"65536\""},
      {peer + "Allowed_ip=10.0.0.1/32\n", "line 2: unknown name \"Allowed_ip\""},
      {peer + "allowed_ip=10.0.0.1/32\r\n", "line 2: invalid allowed_ip \"10.0.0.1/32\\x0d\""},
  };
  for (const auto& c : cases) {
    auto cfg = parseSetConfig(c.text);
    // Must stop the test here, because the next line reads an error that a successful parse would
    // not have.
    ASSERT_FALSE(cfg.has_value()) << c.text;
    EXPECT_EQ(cfg.error().text(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace qv::wg
