/*
 * Checks the MD5 functions against published digests and against each other. md5compute turns
 * bytes into hex text in one call, while the other tests drive a context by hand: md5init, then
 * md5update as often as needed, then md5final, which takes the digest buffer before the context.
 * The context is spent after md5final, since its contents are cleared.
 */
#include "extension/encrypt/md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "support/hex.h"

namespace {

using base::extension::md5compute;
using base::extension::md5context_s;
using base::extension::md5final;
using base::extension::md5init;
using base::extension::md5update;
using testing_support::ToHex;

struct Rfc1321Case {
  const char* message;
  const char* digest;
};

// The test suite of RFC 1321, appendix A.5.
const Rfc1321Case kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, ComputeGivesRfc1321Digests) {
  for (const Rfc1321Case& c : kRfc1321) {
    // Room for 32 hex digits and a terminator. Because of the 'x' fill, a zero at text[32] can
    // only have been written by md5compute.
    char text[33];
    std::memset(text, 'x', sizeof(text));
    ASSERT_EQ(0, md5compute(c.message, std::strlen(c.message), &text)) << c.message;
    EXPECT_EQ('\0', text[32]);
    EXPECT_STREQ(c.digest, text) << c.message;
  }
}

TEST(Md5, ComputeRefusesNullOutput) {
  EXPECT_EQ(-1, md5compute("abc", 3, nullptr));
}

TEST(Md5, ChunkedUpdatesEqualOneCall) {
  std::string message;
  // 7 and 256 share no factor, so the bytes repeat only after 256 steps and neighbouring 64-byte
  // blocks differ.
  for (int i = 0; i < 1000; ++i) message += static_cast<char>(i * 7 + 3);
  md5context_s whole;
  md5init(&whole);
  md5update(&whole, reinterpret_cast<const unsigned char*>(message.data()), message.size());
  unsigned char expected[16];
  md5final(expected, &whole);

  // Sizes around MD5's 64-byte block. With 63, calls stop matching block boundaries and the last
  // step is 1000 - 15 * 63 = 55 bytes.
  for (size_t chunk : {size_t{1}, size_t{63}, size_t{64}, size_t{65}}) {
    md5context_s context;
    md5init(&context);
    for (size_t offset = 0; offset < message.size(); offset += chunk) {
      const size_t step = std::min(chunk, message.size() - offset);
      md5update(&context, reinterpret_cast<const unsigned char*>(message.data()) + offset, step);
    }
    unsigned char digest[16];
    md5final(digest, &context);
    EXPECT_EQ(ToHex(expected, 16), ToHex(digest, 16)) << "chunk " << chunk;
  }
}

TEST(Md5, FinalWipesTheContext) {
  md5context_s context;
  md5init(&context);
  md5update(&context, reinterpret_cast<const unsigned char*>("abc"), 3);
  unsigned char digest[16];
  md5final(digest, &context);
  const md5context_s zero{};
  EXPECT_EQ(0, std::memcmp(&zero, &context, sizeof(context)));
  EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", ToHex(digest, 16));
}

}  // namespace
