/*
 * Checks the small HTTP response parser used for probing, which is given the bytes received so far
 * and whether the connection has ended. Its result has three outcomes: an error for a response
 * that can never become valid, success holding nothing when more bytes are needed, and success
 * holding a status and body. The tests take these in turn and finish with the size limits.
 */
#include "desktop/probe_http.h"

#include <gtest/gtest.h>

namespace qv::desktop {
namespace {

TEST(ParseProbeResponse, CompleteResponses) {
  struct Case {
    const char* name;
    std::string data;
    bool eof;
    int status;
    std::string body;
  } cases[] = {
      {"content length", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", false, 200, "{}"},
      {"extra bytes after the body are ignored", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}junk", false, 200, "{}"},
      {"header names in any case", "HTTP/1.1 500 Oops\r\ncontent-length:  3 \r\n\r\nabc", false, 500, "abc"},
      {"bare line feeds", "HTTP/1.1 200 OK\nContent-Length: 1\n\nx", false, 200, "x"},
      {"status without reason", "HTTP/1.1 204\r\n\r\n", false, 204, ""},
      {"chunked with extension and trailer",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n0\r\nT: v\r\n\r\n", false, 200, "abc"},
      {"to end of connection", "HTTP/1.0 200 OK\r\n\r\nall of it", true, 200, "all of it"},
      {"interim status has no body", "HTTP/1.1 100 Continue\r\n\r\n", false, 100, ""},
  };
  // The body ends where its framing says: "{}junk" with length 2 gives "{}". In the chunked case
  // "3;x=y" means three bytes, the extension is ignored, and the trailer "T: v" does not reach the
  // body.
  for (const auto& c : cases) {
    auto r = parseProbeResponse(c.data, c.eof);
    ASSERT_TRUE(r) << c.name << ": " << r.error().text();
    // The outer check rules out an error, this one rules out "need more"; only then may the
    // response be read.
    ASSERT_TRUE(*r) << c.name;
    EXPECT_EQ((*r)->status, c.status) << c.name;
    EXPECT_EQ((*r)->body, c.body) << c.name;
  }
}

TEST(ParseProbeResponse, PartialResponsesNeedMoreUntilEof) {
  for (std::string data : {"", "HTTP/1.1 2", "HTTP/1.1 200 OK\r\nContent-Le", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nab",
                           "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab",
                           "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n",
                           "HTTP/1.1 200 OK\r\n\r\nbody without length"}) {
    auto more = parseProbeResponse(data, false);
    ASSERT_TRUE(more) << data;
    EXPECT_FALSE(*more) << data;
    // With neither a length nor chunks, the end of the connection is what ends the body.
    if (data.ends_with("body without length")) continue;  // complete at EOF
    // For the others the end of the connection came too early, which turns "need more" into an
    // error.
    EXPECT_FALSE(parseProbeResponse(data, true)) << data;
  }
}

TEST(ParseProbeResponse, MalformedResponses) {
  for (std::string data : {
           "SSH-2.0-OpenSSH\r\n",
           "HTTP/2 200 OK\r\n\r\n",
           "HTTP/1.1 2000 OK\r\n\r\n",
           "HTTP/1.1 abc OK\r\n\r\n",
           "HTTP/1.1 099 Low\r\n\r\n",
           "HTTP/1.1 200 OK\r\nno colon here\r\n\r\n",
           "HTTP/1.1 200 OK\r\n: empty name\r\n\r\n",
           "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n",
           "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab",
           "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n",
           "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n",
           "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
           "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabXY0\r\n\r\n",
       }) {
    // With eof false, these must be refused at once instead of asking for more. In the last one
    // the chunk of 2 holds "ab", and "XY" stands where its line end belongs.
    EXPECT_FALSE(parseProbeResponse(data, false)) << data;
  }
}

TEST(ParseProbeResponse, SizeLimits) {
  // No blank line ever ends this head, so only the limit can stop the parser from waiting for
  // more.
  std::string hugeHead = "HTTP/1.1 200 OK\r\nX: " + std::string(kProbeMaxHead, 'a');
  EXPECT_FALSE(parseProbeResponse(hugeHead, false));
  std::string longBody = "HTTP/1.1 200 OK\r\n\r\n" + std::string(kProbeMaxBody + 1, 'b');
  EXPECT_FALSE(parseProbeResponse(longBody, true));
  // Chunk sizes are hexadecimal: 200000 means 2,097,152 bytes, refused from the size line before
  // any of its data arrives.
  std::string bigChunk = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string("200000\r\n");
  EXPECT_FALSE(parseProbeResponse(bigChunk, false));
}

}  // namespace
}  // namespace qv::desktop
