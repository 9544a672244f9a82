// Alert settings: what is accepted, what is refused with which sentence, and
// that a refused change leaves everything as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "alerts/event.h"
#include "alerts/settings.h"
#include "base/files.h"

namespace qv::alerts {
namespace {

TEST(Settings, DefaultsAndChanges) {
  Settings s;
  EXPECT_EQ(s.intervalS, 30);
  EXPECT_TRUE(s.enabled(kServerDown));
  auto v = jsonParse(R"({"interval_s":10,"kinds":{"server_up":false},"command":"/bin/true",
                        "webhook":"https://user:pw@hooks.example.com/T0/B0/secret?token=x"})");
  auto got = applySettings(s, *v);
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(got->intervalS, 10);
  EXPECT_FALSE(got->enabled(kServerUp));
  EXPECT_TRUE(got->enabled(kServerDown));
  EXPECT_EQ(got->command, "/bin/true");
  // Clearing is allowed.
  got = applySettings(*got, *jsonParse(R"({"command":"","webhook":""})"));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->command, "");
  EXPECT_EQ(got->webhook, "");
}

TEST(Settings, BadValuesAreRefusedWhole) {
  const std::pair<const char*, const char*> cases[] = {
      {"[]", "The settings must be a JSON object."},
      {R"({"interval_s":9})", "The interval must be a whole number of seconds from 10 to 600."},
      {R"({"interval_s":601})", "The interval must be a whole number of seconds from 10 to 600."},
      {R"({"interval_s":"30"})", "The interval must be a whole number of seconds from 10 to 600."},
      {R"({"interval_s":30.5})", "The interval must be a whole number of seconds from 10 to 600."},
      {R"({"kinds":{"server_down":1}})", "The kind server_down must be true or false."},
      {R"({"kinds":{"reboot":true}})", "Unknown kind of event: reboot."},
      {R"({"kinds":[]})", "kinds must be an object of event kinds, each true or false."},
      {R"({"command":"true"})", "The command must be the full path of a program, starting with /."},
      {R"({"command":"/bin/sh -c 'x'"})", "The command /bin/sh -c 'x' is not a program this console can run."},
      {R"({"command":"/etc/passwd"})", "The command /etc/passwd is not a program this console can run."},
      {R"({"command":"/bin/true\nrm"})", "The command must be one line."},
      {R"({"command":5})", "The command must be text."},
      {R"({"webhook":"http://hooks.example.com/x"})",
       "The webhook must be an https address; plain http is allowed only to this computer."},
      {R"({"webhook":"ftp://127.0.0.1/x"})", "The webhook must be an https address."},
      {R"({"webhook":"not a url"})", "The webhook is not a web address."},
      {R"({"webhook":"https:///x"})", "The webhook address has no host."},
      {R"({"interval_s":60,"color":"red"})", "Unknown setting: color."},
      // One bad member spoils the good ones before it.
      {R"({"interval_s":60,"webhook":"http://10.0.0.1/"})",
       "The webhook must be an https address; plain http is allowed only to this computer."},
  };
  Settings base;
  for (auto [body, want] : cases) {
    auto v = jsonParse(body);
    ASSERT_TRUE(v) << body;
    auto got = applySettings(base, *v);
    ASSERT_FALSE(got) << body;
    EXPECT_EQ(got.error().text(), want) << body;
  }
}

TEST(Settings, WebhookAddresses) {
  const std::pair<const char*, bool> cases[] = {
      {"https://hooks.example.com/x", true}, {"http://127.0.0.1:9000/hook", true}, {"http://localhost/h", true},
      {"http://[::1]:8080/h", true},         {"http://127.1.2.3/", true},           {"http://128.0.0.1/", false},
      {"http://localhost.evil.com/", false}, {"http://127.0.0.1.evil.com/", false},
  };
  for (auto [url, ok] : cases) EXPECT_EQ(!checkWebhook(url), ok) << url << " " << checkWebhook(url).text();
}

TEST(Settings, RedactedAddressKeepsNoSecrets) {
  EXPECT_EQ(redactUrl("https://user:pw@hooks.example.com:8443/T0/B0/secret?token=x#f"),
            "https://hooks.example.com:8443");
  EXPECT_EQ(redactUrl("http://127.0.0.1/a?b"), "http://127.0.0.1");
}

TEST(Settings, StoredAndLoaded) {
  char tpl[] = "/tmp/qv-alerts-XXXXXX";
  std::string dir = ::mkdtemp(tpl);
  std::string path = joinPath(dir, "alerts.json");
  auto missing = loadSettings(path);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->intervalS, 30);
  Settings s;
  s.intervalS = 45;
  s.kinds[kFlapping] = false;
  s.webhook = "https://example.com/h";
  ASSERT_FALSE(saveSettings(path, s));
  auto back = loadSettings(path);
  ASSERT_TRUE(back);
  EXPECT_EQ(settingsToJson(*back), settingsToJson(s));
  ASSERT_FALSE(writeFileAtomic(path, R"({"interval_s":5})"));
  EXPECT_FALSE(loadSettings(path));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qv::alerts
