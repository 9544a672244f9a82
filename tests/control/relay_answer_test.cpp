// The relay request's bytes and the reading of the relay's answer, without a network.
#include <gtest/gtest.h>

#include "control/relay_answer.h"
#include "control/relay_request.h"

namespace qv::control {
namespace {

// Letters, digits and '-', '_', '.', '~' stay as they are, a space becomes '+', and the rest is
// written byte by byte as '%' and two upper-case hex digits, so a two-byte UTF-8 letter gives
// "%C3%BC". The case with a NUL states its length, or the string would end before it.
TEST(RelayRequest, QueryEscaping) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"db1", "db1"},
      {"db 2", "db+2"},
      {"a/b", "a%2Fb"},
      {"192.0.2.7:9443", "192.0.2.7%3A9443"},
      {"[fd00::5]:9443", "%5Bfd00%3A%3A5%5D%3A9443"},
      {"A-z_0.9~", "A-z_0.9~"},
      {"a+b&c=d%", "a%2Bb%26c%3Dd%25"},
      {"\xc3\xbc", "%C3%BC"},
      {std::string("\0\n", 2), "%00%0A"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(queryEscape(c.in), c.out) << c.in;
}

TEST(RelayRequest, ExactBytes) {
  EXPECT_EQ(relayRequest("db 2"),
            "GET /control/v1/connect?target=db+2 HTTP/1.1\r\n"
            "Host: quorvantis\r\n"
            "Connection: Upgrade\r\n"
            "Upgrade: quorvantis-relay\r\n"
            "\r\n");
}

// Feeds the answer in pieces of the given size and returns the status, the
// bytes after a 101 head or the refusal body, or the head error.
struct Outcome {
  // Empty when the head was read; otherwise status stays 0 and rest stays empty.
  std::string err;
  int status = 0;
  std::string rest;  // read-ahead after a 101, or the refusal body
};

Outcome feed(const std::string& in, std::size_t piece, bool eofAtEnd = true) {
  RelayAnswer a;
  Outcome o;
  std::string buf;
  std::size_t pos = 0, head = 0;
  // parseHead gets all bytes so far, not just the new piece: 0 asks for more, another value is the
  // length of the complete head.
  while (head == 0) {
    if (pos >= in.size()) {
      o.err = "need more";
      return o;
    }
    buf += in.substr(pos, piece);
    pos += piece;
    auto h = a.parseHead(buf);
    if (!h) {
      o.err = h.error().text();
      return o;
    }
    head = *h;
  }
  o.status = a.status();
  // Bytes behind the head may already be in buf, with others still in the input. With pieces of 7,
  // the 36-byte head before "first" is complete after the sixth piece, when buf holds all 41 bytes
  // and pos is 42; the check against in.size() then keeps substr from throwing.
  std::string rest = buf.substr(head) + (pos < in.size() ? in.substr(pos) : "");
  if (o.status == 101) {
    o.rest = rest;
    return o;
  }
  for (std::size_t i = 0; i < rest.size(); i += piece) a.feedBody(std::string_view(rest).substr(i, piece));
  // A refusal with neither length nor chunks ends where the stream ends, so the parser has to be
  // told.
  if (eofAtEnd) a.endOfInput();
  o.rest = a.body();
  return o;
}

TEST(RelayAnswer, HeadsAndBodies) {
  std::string big(3000, 'x');
  // A body stops at its Content-Length, so "nopeEXTRA" with length 5 gives "nopeE", and a long one
  // is cut at 2048 bytes. A length far above what arrives is accepted.
  struct Case {
    const char* name;
    std::string in;
    int status;
    std::string rest;
    std::string err;
  } cases[] = {
      {"101 with bytes behind", "HTTP/1.1 101 Switching Protocols\r\n\r\nfirst", 101, "first", ""},
      {"101 with headers", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: quorvantis-relay\r\nConnection: Upgrade\r\n\r\n", 101, "", ""},
      {"101 without reason", "HTTP/1.1 101 \r\n\r\nx", 101, "x", ""},
      {"length-framed refusal", "HTTP/1.1 403 Forbidden\r\nContent-Length: 5\r\n\r\nnopeEXTRA", 403, "nopeE", ""},
      {"chunked refusal", "HTTP/1.1 502 Bad Gateway\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", 502, "abcde", ""},
      {"refusal to the end of the stream", "HTTP/1.1 403 Forbidden\r\n\r\nplain words", 403, "plain words", ""},
      {"empty refusal", "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", 403, "", ""},
      {"long refusal is cut", "HTTP/1.1 403 Forbidden\r\nContent-Length: 3000\r\n\r\n" + big, 403, big.substr(0, 2048), ""},
      {"long unframed refusal is cut", "HTTP/1.1 403 Forbidden\r\n\r\n" + big, 403, big.substr(0, 2048), ""},
      {"huge length does not matter", "HTTP/1.1 403 Forbidden\r\nContent-Length: 99999999999\r\n\r\nab", 403, "ab", ""},
      {"garbage", "garbage\r\n\r\n", 0, "", "malformed HTTP response"},
      {"bad status", "HTTP/1.1 1x1 Nope\r\n\r\n", 0, "", "malformed HTTP response"},
      {"head too long", "HTTP/1.1 101 OK\r\nX: " + std::string(5000, 'a') + "\r\n\r\n", 0, "", "response head too long"},
  };
  for (const auto& c : cases) {
    // One byte at a time puts a break at each place in head, chunk sizes and body; 4096 delivers
    // the short answers whole. The result must not depend on the split.
    for (std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(4096)}) {
      auto o = feed(c.in, piece);
      if (!c.err.empty()) {
        EXPECT_NE(o.err.find(c.err), std::string::npos) << c.name << " piece " << piece << ": " << o.err;
        continue;
      }
      EXPECT_EQ(o.err, "") << c.name << " piece " << piece;
      EXPECT_EQ(o.status, c.status) << c.name << " piece " << piece;
      EXPECT_EQ(o.rest, c.rest) << c.name << " piece " << piece;
    }
  }
}

TEST(RelayAnswer, ErrMessage) {
  // Cut at 2048 bytes, this JSON has lost its closing quote and brace, so it no longer parses and
  // comes back as plain text.
  std::string longJson = "{\"error\":\"" + std::string(3000, 'e') + "\"}";
  struct Case {
    std::string body, msg;
  } cases[] = {
      {R"({"error":"no route to db2"})", "no route to db2"},
      {R"({"error":""})", R"({"error":""})"},
      {R"({"error":5})", R"({"error":5})"},
      {R"({"message":"x"})", R"({"message":"x"})"},
      {R"(["error"])", R"(["error"])"},
      {"forbidden\n", "forbidden\n"},
      {"", ""},
      {longJson.substr(0, 2048), longJson.substr(0, 2048)},
  };
  for (const auto& c : cases) EXPECT_EQ(errMessage(c.body), c.msg) << c.body;
}

}  // namespace
}  // namespace qv::control
