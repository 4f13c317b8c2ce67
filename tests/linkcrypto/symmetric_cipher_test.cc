/*
 * Checks the RC4, AES-128 and SM4 ciphers against published answers, against one-shot OpenSSL
 * results and against their own decryption. MakeKeyed sets a chosen key so that two objects can be
 * compared, while Init draws a new one. RC4 keeps a running keystream for each direction, so the
 * number and order of earlier calls decide its output. The block ciphers treat each call as a
 * complete padded message that depends on the key and the input alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/core/handshakeprotocol/encrypt_algorithm/symmetric_encrypt_algorithm.h"
#include "openssl_reference.h"
#include "support/hex.h"

namespace base {
namespace core {
namespace {

using testing_support::FromHex;
using linkcrypto_test::OneShotEncrypt;
using testing_support::ToHex;

// InitWithKey is reached through SymmetricEncryptAlgorithmBase, hence the downcast. The cast keeps
// a null pointer null, so an unknown index shows up as a failed expectation. Keys are raw bytes,
// 16 of them in the calls below.
std::shared_ptr<SymmetricEncryptAlgorithmBase> MakeKeyed(SymmetricEncryptAlgorithmIndex index,
                                                         const std::string& key) {
  auto algorithm = std::static_pointer_cast<SymmetricEncryptAlgorithmBase>(
      ISymmetricEncryptAlgorithm::MakeSharedAlgorithm(index));
  EXPECT_TRUE(algorithm && algorithm->InitWithKey(key));
  return algorithm;
}

// The values run 7, 38, 69 and so on modulo 256. As 31 is odd, all 256 values appear before the
// sequence repeats, so neighbouring cipher blocks get different input.
std::string Pattern(size_t size) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i)
    text[i] = static_cast<char>(i * 31 + 7);
  return text;
}

TEST(SymmetricCipher, FactoryNamesOnlyThreeCiphers) {
  // Indexes 1, 2 and 4 exist, while 3 is a gap and 0 and 5 lie just outside. The type of a missing
  // row is a filler that the loop skips before comparing.
  struct Row {
    int index;
    bool exists;
    ISocketDataWarpper::SocketDataWarpperType type;
  } rows[] = {
      {1, true, ISocketDataWarpper::kSocketDataWarpperStream},
      {2, true, ISocketDataWarpper::kSocketDataWarpperBlock},
      {4, true, ISocketDataWarpper::kSocketDataWarpperBlock},
      {0, false, {}},
      {3, false, {}},
      {5, false, {}},
  };
  for (const Row& row : rows) {
    auto algorithm = ISymmetricEncryptAlgorithm::MakeSharedAlgorithm(
        static_cast<SymmetricEncryptAlgorithmIndex>(row.index));
    ASSERT_EQ(row.exists, algorithm != nullptr) << row.index;
    if (!algorithm)
      continue;
    EXPECT_EQ(row.index, algorithm->GetIndex());
    EXPECT_EQ(kEncryptAlgorithmSymmetric, algorithm->GetKind());
    EXPECT_EQ(row.type, algorithm->GetSocketDataWarpperType());
    EXPECT_TRUE(algorithm->Check());
    EXPECT_TRUE(algorithm->Save());
  }
}

TEST(SymmetricCipher, KeyIsSixteenFreshDigits) {
  for (int index : {1, 2, 4}) {
    auto algorithm = ISymmetricEncryptAlgorithm::MakeSharedAlgorithm(
        static_cast<SymmetricEncryptAlgorithmIndex>(index));
    EXPECT_EQ("", algorithm->GetKey());
    ASSERT_TRUE(algorithm->Init());
    const std::string first = algorithm->GetKey();
    ASSERT_EQ(16u, first.size());
    // The key's 16 bytes are the digit characters themselves, not packed numbers.
    EXPECT_EQ(std::string::npos, first.find_first_not_of("0123456789")) << first;
    // A second Init must replace the key, not keep the one already set.
    ASSERT_TRUE(algorithm->Init());
    EXPECT_NE(first, algorithm->GetKey());
  }
}

TEST(SymmetricCipher, UnkeyedCipherRefusesWork) {
  auto algorithm = ISymmetricEncryptAlgorithm::MakeSharedAlgorithm(kSymmetricAES128);
  std::string out = "stale";
  EXPECT_FALSE(algorithm->Encrypt("abc", 3, out));
  EXPECT_EQ("", out);
  auto base = std::static_pointer_cast<SymmetricEncryptAlgorithmBase>(algorithm);
  // A refused key leaves the object unkeyed, so the Encrypt after it has to fail too.
  EXPECT_FALSE(base->InitWithKey("short"));
  EXPECT_FALSE(base->Encrypt("abc", 3, out));
}

TEST(SymmetricCipher, Rc4KeystreamRunsOnAcrossFrames) {
  const std::string key = "1234567890123456";
  auto split = MakeKeyed(kSymmetricRC4, key);
  auto whole = MakeKeyed(kSymmetricRC4, key);
  // Both patterns start with the same 37 bytes. A keystream that restarted for the second frame
  // would therefore make cb begin with ca, which the EXPECT_NE below rules out.
  const std::string a = Pattern(37), b = Pattern(90);
  std::string ca, cb, cab;
  ASSERT_TRUE(split->Encrypt(a.data(), a.size(), ca));
  ASSERT_TRUE(split->Encrypt(b.data(), b.size(), cb));
  const std::string ab = a + b;
  ASSERT_TRUE(whole->Encrypt(ab.data(), ab.size(), cab));
  EXPECT_EQ(cab, ca + cb);
  EXPECT_NE(ca, cb.substr(0, ca.size()));

  // The receiving direction has its own keystream: it deciphers the peer's
  // frames from the start, whatever this side has sent.
  std::string pa, pb;
  // By now this object has enciphered 127 bytes, yet its first Decrypt has to start at keystream
  // byte 0.
  ASSERT_TRUE(whole->Decrypt(ca.data(), ca.size(), pa));
  ASSERT_TRUE(whole->Decrypt(cb.data(), cb.size(), pb));
  EXPECT_EQ(a, pa);
  EXPECT_EQ(b, pb);
}

TEST(SymmetricCipher, Rc4KnownAnswer) {
  // RFC 6229, 128-bit key: keystream bytes 0-15 and 16-31, taken in two frames.
  auto rc4 = MakeKeyed(kSymmetricRC4, FromHex("0102030405060708090a0b0c0d0e0f10"));
  // Enciphering zeros gives the keystream itself, because RC4 combines the two by XOR.
  const std::string zeros(16, '\0');
  std::string first, second;
  ASSERT_TRUE(rc4->Encrypt(zeros.data(), zeros.size(), first));
  ASSERT_TRUE(rc4->Encrypt(zeros.data(), zeros.size(), second));
  EXPECT_EQ("9ac7cc9a609d1ef7b2932899cde41b97", ToHex(first));
  EXPECT_EQ("5248c4959014126a6e8a84f11d1a9e1c", ToHex(second));
}

TEST(SymmetricCipher, BlockKnownAnswers) {
  struct Row {
    SymmetricEncryptAlgorithmIndex index;
    const char* key;
    const char* plain;
    const char* first_block;
  } rows[] = {
      // FIPS-197 appendix C.1.
      {kSymmetricAES128, "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a"},
      // GB/T 32907 example 1.
      {kSymmetricSM4, "0123456789abcdeffedcba9876543210", "0123456789abcdeffedcba9876543210",
       "681edf34d206965e86b3e94f536e4246"},
  };
  for (const Row& row : rows) {
    auto algorithm = MakeKeyed(row.index, FromHex(row.key));
    const std::string plain = FromHex(row.plain);
    std::string cipher, back;
    ASSERT_TRUE(algorithm->Encrypt(plain.data(), plain.size(), cipher));
    ASSERT_EQ(32u, cipher.size()) << "a whole block gains a block of padding";
    // The published answer covers one block. The second block is enciphered padding, sixteen bytes
    // of 0x10, and is checked through the round trip below.
    EXPECT_EQ(row.first_block, ToHex(cipher.substr(0, 16)));
    ASSERT_TRUE(algorithm->Decrypt(cipher.data(), cipher.size(), back));
    EXPECT_EQ(plain, back);
  }
}

TEST(SymmetricCipher, MatchesOneShotOpenSsl) {
  // Has to come before the first OneShotEncrypt, which fetches its cipher by name. A false answer
  // drops the RC4 row and leaves the other two running.
  const bool legacy = linkcrypto_test::LoadProviders();
  const std::string key = "6385019274650183";
  struct Row {
    SymmetricEncryptAlgorithmIndex index;
    const char* name;
  } rows[] = {{kSymmetricAES128, "AES-128-ECB"}, {kSymmetricSM4, "SM4-ECB"}, {kSymmetricRC4, "RC4"}};
  for (const Row& row : rows) {
    if (row.index == kSymmetricRC4 && !legacy)
      continue;  // no independent RC4 here; Arc4Stream is checked below when there is
    // The sizes sit on both sides of a block edge: for AES and SM4, 0 and 15 bytes give 16, while
    // 16 and 17 give 32. RC4 output keeps the input length.
    for (size_t size : {0u, 1u, 15u, 16u, 17u, 300u, 1024u}) {
      // A new object for each size, because the reference starts RC4 at keystream byte 0 each time
      // and a reused object would carry on from the previous size.
      auto algorithm = MakeKeyed(row.index, key);
      const std::string plain = Pattern(size);
      bool ok = false;
      const std::string expected = OneShotEncrypt(row.name, key, plain, &ok);
      ASSERT_TRUE(ok) << row.name;
      std::string cipher, back;
      ASSERT_TRUE(algorithm->Encrypt(plain.data(), plain.size(), cipher));
      EXPECT_EQ(ToHex(expected), ToHex(cipher)) << row.name << " " << size;
      ASSERT_TRUE(algorithm->Decrypt(cipher.data(), cipher.size(), back));
      EXPECT_EQ(plain, back) << row.name << " " << size;
    }
  }
}

TEST(SymmetricCipher, DamagedBlockUnitGivesNoPlaintext) {
  const std::string key = "5555555555555555";
  for (auto index : {kSymmetricAES128, kSymmetricSM4}) {
    auto sender = MakeKeyed(index, key);
    // Keys and plaintext are fixed and the mode takes no random input, so whether the wrong key
    // happens to leave valid padding cannot change from run to run.
    auto other_key = MakeKeyed(index, "6666666666666666");
    // 40 bytes pad to 48, so cutting one byte off leaves 47, which is no multiple of 16.
    const std::string plain = Pattern(40);
    std::string cipher, out = "stale";
    ASSERT_TRUE(sender->Encrypt(plain.data(), plain.size(), cipher));
    // Wrong key: the padding does not check out.
    EXPECT_FALSE(other_key->Decrypt(cipher.data(), cipher.size(), out));
    EXPECT_EQ("", out);
    // Truncated to a non-block length, and empty.
    EXPECT_FALSE(sender->Decrypt(cipher.data(), cipher.size() - 1, out));
    EXPECT_EQ("", out);
    EXPECT_FALSE(sender->Decrypt(cipher.data(), 0, out));
    // The same key still deciphers: a failed unit leaves no state behind.
    ASSERT_TRUE(sender->Decrypt(cipher.data(), cipher.size(), out));
    EXPECT_EQ(plain, out);
  }
}

TEST(SymmetricCipher, ReinitStartsFreshKeystream) {
  auto algorithm = ISymmetricEncryptAlgorithm::MakeSharedAlgorithm(kSymmetricRC4);
  ASSERT_TRUE(algorithm->Init());
  const std::string plain = Pattern(64);
  std::string before;
  // This output is not compared: the call moves the keystream on by 64 bytes, so that a position
  // surviving the second Init would show in the comparison below.
  ASSERT_TRUE(algorithm->Encrypt(plain.data(), plain.size(), before));
  ASSERT_TRUE(algorithm->Init());
  // Built from the new key, this object gives the bytes that a start from position 0 must produce.
  auto fresh = MakeKeyed(kSymmetricRC4, algorithm->GetKey());
  std::string a, b;
  ASSERT_TRUE(algorithm->Encrypt(plain.data(), plain.size(), a));
  ASSERT_TRUE(fresh->Encrypt(plain.data(), plain.size(), b));
  EXPECT_EQ(b, a);
}

}  // namespace
}  // namespace core
}  // namespace base
