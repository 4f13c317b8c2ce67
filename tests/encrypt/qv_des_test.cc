/*
 * Tests DES encryption of single blocks and of longer texts, in ECB and CBC mode and with both
 * padding settings. An object is built for a given data length, gets a key in slot 0, and then
 * works on data whose results are read back through getters. The static Encrypt and Decrypt take
 * text, key, mode and padding in one call, and most of the padding tests go through them.
 */
#include "extension/encrypt/qv_des.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/hex.h"

namespace {

using testing_support::FromHex;
using testing_support::ToHex;
using nbase::qvDES;

// Mode values as SetModeAndPKCS, Encrypt and Decrypt take them. The pkcs argument beside them
// selects PKCS padding with 1 and zero padding with 0.
constexpr int kEcb = 0;
constexpr int kCbc = 1;

// Gives the raw 8-byte ciphertext of one block, as a reference with no padding or chaining. The
// block is copied because EncryptData takes a writable pointer, and the result is built with an
// explicit length because ciphertext may contain zero bytes.
std::string EncipherBlock(const std::string& key, const std::string& plain) {
  qvDES des(8);
  des.InitializeKey(key.data(), 0);
  std::string block = plain;
  des.EncryptData(&block[0], 0);
  return std::string(des.GetCiphertextInBytes(), 8);
}

TEST(QvDes, FipsSingleBlockVectors) {
  struct {
    const char* key;
    const char* plain;
    const char* cipher;
  } rows[] = {
      {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
      {"0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},  // "Now is t"
      {"0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
      {"0101010101010101", "4000000000000000", "dd7f121ca5015619"},
      {"8001010101010101", "0000000000000000", "95a8d72813daa94d"},
  };
  for (const auto& row : rows) {
    const std::string key = FromHex(row.key);
    const std::string cipher = EncipherBlock(key, FromHex(row.plain));
    EXPECT_EQ(row.cipher, ToHex(cipher)) << row.key;

    // A fresh object decrypts, so nothing left over from the encryption can make the plaintext
    // come out right.
    qvDES des(8);
    des.InitializeKey(key.data(), 0);
    std::string block = cipher;
    des.DecryptData(&block[0], 0);
    EXPECT_EQ(row.plain, ToHex(des.GetPlaintext(), 8));
  }
}

TEST(QvDes, BlockViewsDescribeTheLastBlock) {
  qvDES des(8);
  des.InitializeKey(FromHex("133457799bbcdff1").data(), 0);
  std::string block = FromHex("0123456789abcdef");
  des.EncryptData(&block[0], 0);
  // The class writes upper-case hex, unlike ToHex, which gives lower case.
  EXPECT_STREQ("85E813540F0AB405", des.GetCiphertextInHex());
  const std::string bits = des.GetCiphertextInBinary();
  ASSERT_EQ(64u, bits.size());
  EXPECT_EQ("10000101", bits.substr(0, 8));  // 0x85
  EXPECT_EQ(std::string::npos, bits.find_first_not_of("01"));
}

TEST(QvDes, FipsCbcVector) {
  // FIPS 81 CBC example.
  qvDES des(24);
  des.SetModeAndPKCS(kCbc, 0);
  // The FromHex temporaries die at the end of their statements, so SetIV and InitializeKey must be
  // done with the bytes when they return.
  des.SetIV(FromHex("1234567890abcdef").data());
  des.InitializeKey(FromHex("0123456789abcdef").data(), 0);
  const std::string text = "Now is the time for all ";
  ASSERT_TRUE(des.EncryptAnyLength(text.data(), 24, 0));
  ASSERT_EQ(32, des.GetCiphertextLength()) << "a multiple of 8 gains a zero block";
  // Only the first 24 bytes belong to the vector. In CBC a block depends on itself and earlier
  // ones, so the added zero block cannot change them.
  EXPECT_EQ("e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6",
            ToHex(des.GetCiphertextAnyLength(), 24));
}

TEST(QvDes, LengthTable) {
  const char* key = "8bytekey";
  struct {
    size_t input;
    int pkcs;
    size_t output;
  } rows[] = {
      {0, 1, 8}, {0, 0, 8}, {8, 1, 16}, {8, 0, 8}, {16, 1, 24}, {16, 0, 24}, {13, 1, 16}, {13, 0, 16},
  };
  // PKCS always adds 1 to 8 bytes, so 8 becomes 16 and 13 becomes 16. Zero padding is not plain
  // rounding up: 8 bytes stay at 8, but 16 grow to 24. Callers that size buffers depend on these
  // numbers, which are the same in both modes.
  for (const auto& row : rows) {
    for (int mode : {kEcb, kCbc}) {
      const std::string text(row.input, 'q');
      EXPECT_EQ(row.output, qvDES::Encrypt(text, key, mode, row.pkcs).size())
          << row.input << " pkcs " << row.pkcs << " mode " << mode;
    }
  }
  // The empty text under PKCS is one block of eight 0x08 bytes.
  EXPECT_EQ(EncipherBlock(key, std::string(8, '\x08')), qvDES::Encrypt("", key, kEcb, 1));
  EXPECT_EQ(EncipherBlock(key, std::string(8, '\0')), qvDES::Encrypt("", key, kEcb, 0));
}

TEST(QvDes, RoundTrips) {
  const char* key = "k3y-8byt";
  // No text ends in a zero byte, which zero padding could not give back. The lengths 5, 8, 37 and
  // 16 cover partial and full blocks.
  for (const std::string& text : {std::string("hello"), std::string("exactly8"), std::string(37, 'z'),
                                  std::string("sixteen bytes!!!")}) {
    for (int mode : {kEcb, kCbc}) {
      for (int pkcs : {0, 1}) {
        EXPECT_EQ(text, qvDES::Decrypt(qvDES::Encrypt(text, key, mode, pkcs), key, mode, pkcs))
            << text << " mode " << mode << " pkcs " << pkcs;
      }
    }
  }
}

TEST(QvDes, BinaryPlaintextSurvivesPkcsPadding) {
  const char* key = "binary!!";
  std::string binary;
  for (int i = 0; i < 40; ++i) binary += static_cast<char>(i % 10);  // bytes 0 to 9, padding-like values
  // The 40 bytes gain a full block of eight 0x08 bytes. Removing it must stop there, although the
  // data before it ends in 8, 9.
  for (int mode : {kEcb, kCbc}) {
    EXPECT_EQ(ToHex(binary), ToHex(qvDES::Decrypt(qvDES::Encrypt(binary, key, mode, 1), key, mode, 1)));
  }
  // Zero padding keeps inner zero bytes; only trailing ones are lost.
  const std::string inner("a\0b\x03", 4);
  EXPECT_EQ(ToHex(inner), ToHex(qvDES::Decrypt(qvDES::Encrypt(inner, key, kEcb, 0), key, kEcb, 0)));
}

TEST(QvDes, BadPaddingOrLengthGivesNothing) {
  const std::string cipher = qvDES::Encrypt("a secret of some length", "rightkey", kEcb, 1);
  // A wrong key shows up only as a malformed pad after decryption. Some other key could produce a
  // valid pad by chance, so take care when changing these strings.
  EXPECT_EQ("", qvDES::Decrypt(cipher, "wrongkey", kEcb, 1));
  EXPECT_EQ("", qvDES::Decrypt(cipher.substr(0, 15), "rightkey", kEcb, 1)) << "not a multiple of 8";
  EXPECT_EQ("", qvDES::Decrypt(cipher, nullptr, kEcb, 1));
}

TEST(QvDes, CbcFirstBlockEqualsEcb) {
  const char* key = "chainkey";
  const std::string two_blocks = "SameBlocSameBloc";
  const std::string ecb = qvDES::Encrypt(two_blocks, key, kEcb, 1);
  const std::string cbc = qvDES::Encrypt(two_blocks, key, kCbc, 1);
  // CBC XORs the first plaintext block with the IV, so this equality holds only while Encrypt uses
  // an all-zero IV.
  EXPECT_EQ(ecb.substr(0, 8), cbc.substr(0, 8));
  EXPECT_EQ(ecb.substr(0, 8), ecb.substr(8, 8)) << "ECB repeats equal blocks";
  EXPECT_NE(cbc.substr(0, 8), cbc.substr(8, 8)) << "CBC does not";
}

TEST(QvDes, HexConversionRoundTrip) {
  qvDES des(13);
  des.InitializeKey("hexkey!!", 0);
  const std::string text = "thirteen byte";
  ASSERT_TRUE(des.EncryptAnyLength(text.data(), 13, 0));
  ASSERT_EQ(16, des.GetCiphertextLength());
  const std::string cipher(des.GetCiphertextAnyLength(), 16);
  char target = 0;
  // The digits are read through GetHexCipherAnyLengthData below, not from target.
  des.ConvertCiphertext2Hex(&target);
  const std::string hex = des.GetHexCipherAnyLengthData();
  ASSERT_EQ(32u, hex.size());
  EXPECT_EQ(std::string::npos, hex.find_first_not_of("0123456789ABCDEF"));

  std::string lower = hex;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const std::string& digits : {hex, lower}) {
    // Returns the number of bytes decoded, 32 digits giving 16. The bytes land behind
    // GetCiphertextData, which then feeds the decryption.
    ASSERT_EQ(16, des.ConvertHex2Ciphertext(digits.c_str()));
    EXPECT_EQ(cipher, std::string(des.GetCiphertextData(), 16));
  }
  ASSERT_TRUE(des.DecryptAnyLength(des.GetCiphertextData(), 16, 0));
  EXPECT_EQ(text, std::string(des.GetPlaintextAnyLength(), des.GetPlaintextLength()));
  // Comparing as a C string also checks that a terminator follows the 13 bytes, with the padding
  // gone.
  EXPECT_STREQ(text.c_str(), des.GetPlaintextAnyLength());
}

TEST(QvDes, OversizedInputIsRefused) {
  qvDES des(8);
  des.InitializeKey("limitkey", 0);
  const std::string big(64, 'x');
  EXPECT_FALSE(des.EncryptAnyLength(big.data(), 17, 0));
  EXPECT_FALSE(des.DecryptAnyLength(big.data(), 32, 0));
  EXPECT_TRUE(des.DecryptAnyLength(big.data(), 24, 0)) << "the ciphertext of 8 bytes and more fits";
  EXPECT_FALSE(des.DecryptAnyLength(big.data(), 7, 0)) << "not a multiple of 8";
  EXPECT_FALSE(des.EncryptAnyLength(big.data(), 8, 2)) << "no such key slot";
  // The hex buffer takes at most 2n+16 bytes: 32 bytes here, so 64 digits.
  EXPECT_EQ(0, des.ConvertHex2Ciphertext(std::string(65, 'A').c_str()));
  EXPECT_EQ(32, des.ConvertHex2Ciphertext(std::string(64, 'A').c_str()));
  // The refusals above must leave the object usable, key included.
  EXPECT_TRUE(des.EncryptAnyLength(big.data(), 8, 0));
}

}  // namespace
