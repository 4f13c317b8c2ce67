/*
 * Checks the RC4 functions from outside, through setup followed by crypt on a caller-owned
 * context. Most of the cases rest on two traits of the cipher: it XORs data with a keystream, so
 * zero input exposes that stream, and the context remembers its position, so successive calls
 * continue where the last one stopped. The results are held against published vectors, against
 * differently split calls and against the RC4 method of Encrypt_Impl.
 */
#include "extension/encrypt/arc4.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extension/encrypt/encrypt_impl.h"
#include "support/hex.h"

namespace {

using base::extension::arc4_context;
using base::extension::arc4_crypt;
using base::extension::arc4_setup;
using testing_support::FromHex;

std::vector<unsigned char> Bytes(const std::string& hex) {
  const std::string bytes = FromHex(hex);
  return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// Enciphers zero bytes in place; XOR with zero leaves the bare keystream from its first byte on.
std::vector<unsigned char> Keystream(const std::vector<unsigned char>& key, size_t length) {
  arc4_context context;
  EXPECT_TRUE(arc4_setup(&context, key.data(), static_cast<int>(key.size())));
  std::vector<unsigned char> stream(length, 0);
  arc4_crypt(&context, stream.data(), static_cast<int>(length));
  return stream;
}

TEST(Arc4, Rfc6229Vectors) {
  struct {
    const char* key;
    size_t offset;
    const char* stream;
  } cases[] = {
      {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
      {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
      {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
      {"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
      {"0102030405060708090a0b0c0d0e0f10", 4096, "a36a4c301ae8ac13610ccbc12256cacc"},
  };
  for (const auto& c : cases) {
    // RC4 cannot jump ahead, so the stream is made from the start and only its last 16 bytes are
    // compared: offset 4096 generates 4112 bytes.
    const std::vector<unsigned char> stream = Keystream(Bytes(c.key), c.offset + 16);
    EXPECT_EQ(Bytes(c.stream), std::vector<unsigned char>(stream.begin() + c.offset, stream.end()))
        << c.key << " at " << c.offset;
  }
}

TEST(Arc4, SplitCallsEqualOneCall) {
  const std::vector<unsigned char> key = Bytes("00112233445566778899");
  std::string text = "sixteen bytes!!!";
  std::string whole = text;
  arc4_context one;
  ASSERT_TRUE(arc4_setup(&one, key.data(), static_cast<int>(key.size())));
  arc4_crypt(&one, reinterpret_cast<unsigned char*>(&whole[0]), 16);

  std::string split = text;
  arc4_context two;
  ASSERT_TRUE(arc4_setup(&two, key.data(), static_cast<int>(key.size())));
  arc4_crypt(&two, reinterpret_cast<unsigned char*>(&split[0]), 10);
  // Continues at keystream byte 10 because it reuses the same context; a new setup here would
  // restart at byte 0 and break the match.
  arc4_crypt(&two, reinterpret_cast<unsigned char*>(&split[10]), 6);
  EXPECT_EQ(whole, split);
  EXPECT_NE(text, whole);

  // Deciphering is the same operation with a fresh context.
  arc4_context back;
  ASSERT_TRUE(arc4_setup(&back, key.data(), static_cast<int>(key.size())));
  arc4_crypt(&back, reinterpret_cast<unsigned char*>(&whole[0]), 16);
  EXPECT_EQ(text, whole);
}

TEST(Arc4, EmptyKeyIsRefused) {
  arc4_context context;
  const unsigned char key[1] = {7};
  EXPECT_FALSE(arc4_setup(&context, key, 0));
  EXPECT_FALSE(arc4_setup(&context, key, -1));
  EXPECT_FALSE(arc4_setup(&context, nullptr, 5));
  EXPECT_FALSE(arc4_setup(nullptr, key, 1));
}

// Neither side is set up again inside the loop, so position counts as well as key: the four
// lengths start at keystream bytes 0, 1, 8 and 308.
TEST(Arc4, SameKeystreamAsMethodOne) {
  const std::string key = "0123456789abcdef";  // 16 bytes: used as is by method 1
  nbase::Encrypt_Impl rc4;
  ASSERT_TRUE(rc4.SetMethod(nbase::ENC_RC4));
  ASSERT_TRUE(rc4.SetEncryptKey(key));

  arc4_context context;
  ASSERT_TRUE(arc4_setup(&context, reinterpret_cast<const unsigned char*>(key.data()), 16));
  for (size_t length : {size_t{1}, size_t{7}, size_t{300}, size_t{4096}}) {
    std::string input(length, '\0');
    for (size_t i = 0; i < length; ++i) input[i] = static_cast<char>(i * 31 + length);
    std::string by_method;
    ASSERT_TRUE(rc4.Encrypt(input, by_method));
    std::string by_arc4 = input;
    arc4_crypt(&context, reinterpret_cast<unsigned char*>(&by_arc4[0]), static_cast<int>(length));
    EXPECT_EQ(by_arc4, by_method) << length;
  }
}

}  // namespace
