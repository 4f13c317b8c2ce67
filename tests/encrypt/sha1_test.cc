/*
 * Tests SHA-1 through the one-call sha1compute, which writes hex text, and through a context that
 * is reset, fed and then asked for its 20 raw bytes. The context calls report errors by code, and
 * a context that has given its result accepts no more input. sha1final is a second way to finish,
 * with its arguments in the opposite order to sha1result.
 */
#include "extension/encrypt/sha1.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/hex.h"

namespace {

using namespace base::extension;
using testing_support::ToHex;

// The 56-byte message is an edge case: with the 0x80 byte and the 8-byte length it needs 65 bytes,
// so the padding spills into a second block.
TEST(Sha1, ComputeGivesFipsDigests) {
  struct {
    std::string message;
    const char* digest;
  } cases[] = {
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const auto& c : cases) {
    // 40 hex digits and a terminator; the 'x' fill keeps a missing terminator from passing
    // unnoticed.
    unsigned char text[41];
    std::memset(text, 'x', sizeof(text));
    ASSERT_EQ(0, sha1compute(c.message.data(), c.message.size(), &text));
    EXPECT_STREQ(c.digest, reinterpret_cast<const char*>(text)) << c.message.size();
  }
}

TEST(Sha1, OneMillionAInPiecesOfTheReferenceLoop) {
  sha1context_s context;
  ASSERT_EQ(kSha1Success, sha1reset(&context));
  const std::string piece(1000, 'a');
  // 1000 is 15 * 64 + 40, so pieces end inside a block and the remainder must carry over to the
  // next call.
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(kSha1Success, sha1input(&context, reinterpret_cast<const unsigned char*>(piece.data()), 1000));
  }
  unsigned char digest[20];
  ASSERT_EQ(kSha1Success, sha1result(&context, digest));
  EXPECT_EQ("34aa973cd4c4daa4f61eeb2bdbad27316534016f", ToHex(digest, 20));
}

TEST(Sha1, ErrorCodes) {
  unsigned char digest[20];
  const unsigned char abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(kSha1Null, sha1reset(nullptr));
  EXPECT_EQ(kSha1Null, sha1result(nullptr, digest));
  EXPECT_EQ(kSha1Null, sha1input(nullptr, abc, 3));

  sha1context_s context;
  ASSERT_EQ(kSha1Success, sha1reset(&context));
  EXPECT_EQ(kSha1Success, sha1input(&context, nullptr, 0)) << "empty input is no error";
  // A null pointer is an error only with a length above zero. Neither this nor the null digest
  // below may harm the context, as the correct digest of "abc" afterwards shows.
  EXPECT_EQ(kSha1Null, sha1input(&context, nullptr, 3));
  EXPECT_EQ(kSha1Null, sha1result(&context, nullptr));
  ASSERT_EQ(kSha1Success, sha1input(&context, abc, 3));
  ASSERT_EQ(kSha1Success, sha1result(&context, digest));
  EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", ToHex(digest, 20));
  // A second result gives the same digest again.
  ASSERT_EQ(kSha1Success, sha1result(&context, digest));
  EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", ToHex(digest, 20));

  // Input after the result corrupts the context for good.
  EXPECT_EQ(kSha1StateError, sha1input(&context, abc, 3));
  EXPECT_EQ(kSha1StateError, sha1result(&context, digest));
  // The error sticks: once set, later calls return it too.
  EXPECT_EQ(kSha1StateError, sha1input(&context, abc, 3));
}

TEST(Sha1, FinalPadsWithoutChecks) {
  sha1context_s context;
  ASSERT_EQ(kSha1Success, sha1reset(&context));
  ASSERT_EQ(kSha1Success, sha1input(&context, reinterpret_cast<const unsigned char*>("abc"), 3));
  unsigned char digest[20];
  sha1final(digest, &context);
  EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", ToHex(digest, 20));
}

TEST(Sha1, ComputeRefusesNullOutput) {
  EXPECT_EQ(kSha1Null, sha1compute("abc", 3, nullptr));
}

}  // namespace
