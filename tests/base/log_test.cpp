/*
 * Checks log output through a sink held in memory: which values get quoted, and the layout of a
 * whole record from time and level to the message, the logger's own fields and those of the call.
 */
#include "base/log.h"

#include <gtest/gtest.h>

#include <regex>

namespace qv {

namespace {
// Copies each line, as a view may not outlive the call that passes it.
struct Capture : LogSink {
  std::vector<std::string> lines;
  void writeLine(std::string_view l) override { lines.emplace_back(l); }
};
}  // namespace

TEST(Log, QuotesOnlyWhatNeedsIt) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"a=b", "\"a=b\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"line\nbreak", "\"line\\nbreak\""},
      {"tab\there", "\"tab\\there\""},
      {"http://localhost:8480", "http://localhost:8480"},
  };
  for (const auto& c : cases) EXPECT_EQ(Logger::quote(c.in), c.out) << c.in;
}

TEST(Log, RecordLayoutAndLevels) {
  auto cap = std::make_shared<Capture>();
  Logger l = Logger(cap).with("component", "console");
  l.debug("dropped");
  l.info("console ready", {{"url", "http://localhost:8480"}, {"servers", 2}});
  l.warn("restore server failed", {{"server", "db1"}, {"err", Error::make("bad key")}});
  // The debug record is below the logger's level, so two lines arrive, not three.
  ASSERT_EQ(cap->lines.size(), 2u);
  // The time is matched by shape only; UTC has to appear as +00:00, since a Z would not match.
  std::regex rx(
      R"(^time=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d level=INFO msg="console ready" component=console url=http://localhost:8480 servers=2$)");
  EXPECT_TRUE(std::regex_match(cap->lines[0], rx)) << cap->lines[0];
  EXPECT_NE(cap->lines[1].find(" level=WARN msg=\"restore server failed\" component=console server=db1 err=\"bad key\""),
            std::string::npos)
      << cap->lines[1];
}

}  // namespace qv
