/*
 * Checks that an error built from others keeps the kinds of its whole cause chain, and that system
 * codes turn into kinds.
 */
#include "base/error.h"

#include <gtest/gtest.h>

namespace qv {

TEST(Error, WrapBuildsContextTextAndKeepsKinds) {
  Error inner = Error::timeout("i/o timeout");
  Error mid = Error::wrap("tls with db1", inner);
  // Timeout sits two causes down, so is() has to search the chain and not just the outermost kind.
  Error outer = Error::withCause("Get \"https://db1/control/v1/api/v1/about\": " + mid.text(), mid, ErrKind::Request);
  EXPECT_EQ(mid.text(), "tls with db1: i/o timeout");
  EXPECT_TRUE(outer.is(ErrKind::Timeout));
  EXPECT_TRUE(outer.is(ErrKind::Request));
  EXPECT_FALSE(outer.is(ErrKind::BadCode));
  EXPECT_EQ(outer.find(ErrKind::Request).cause().text(), "tls with db1: i/o timeout");
  // A default Error means success.
  EXPECT_FALSE(Error());
  EXPECT_EQ(Error().text(), "");
}

TEST(Error, SystemCodesMapToKinds) {
  EXPECT_TRUE(Error::fromErrno(ENOENT).is(ErrKind::NotFound));
  EXPECT_TRUE(Error::fromErrno(ETIMEDOUT, "dial").is(ErrKind::Timeout));
  // rfind from position 0 is a starts-with test.
  EXPECT_EQ(Error::fromErrno(ETIMEDOUT, "dial").text().rfind("dial: ", 0), 0u);
}

}  // namespace qv
