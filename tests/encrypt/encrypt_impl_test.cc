/*
 * Tests the Encrypt_Impl facade, where a caller selects a method by number, sets key, IV and
 * padding, and then enciphers or deciphers. Expected values come from published answers or from
 * OneShot, which runs OpenSSL directly on a fresh context. The cases also pin down state: block
 * methods start afresh on each call, the RC4 method carries its keystream on, and every method
 * object keeps its own settings while the facade switches between them. Algorithms that the loaded
 * providers may lack are probed with Available in several tests, and their rows are then skipped.
 */
#include "extension/encrypt/encrypt_impl.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <functional>
#include <list>
#include <memory>
#include <string>

#include "extension/encrypt/encrypt_methods.h"
#include "extension/encrypt/openssl_providers.h"
#include "support/hex.h"

namespace {

using testing_support::FromHex;
using testing_support::ToHex;
using nbase::EncryptMethod;
using nbase::Encrypt_Impl;

// The reference: OpenSSL's own one-shot path with a fresh context.
std::string OneShot(const char* name, const std::string& key, const std::string& iv, bool padding,
                    const std::string& data, bool encrypt = true) {
  // A fetch finds only algorithms offered by loaded providers, so the loading has to come first.
  nbase::LoadOpenSslProviders();
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
  if (cipher == nullptr) return "<no cipher>";
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  // The 32 spare bytes leave room for a padding block: 32 bytes of input under a 16-byte block
  // cipher grow to 48, and the buffer holds 64.
  std::string out(data.size() + 32, '\0');
  int first = 0;
  int second = 0;
  // The chain stops at the first failing step. Padding is set after the init, as OpenSSL asks, and
  // the final call writes behind the bytes that the update reported in first.
  const bool ok =
      EVP_CipherInit_ex2(context, cipher, reinterpret_cast<const unsigned char*>(key.data()),
                         iv.empty() ? nullptr : reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0,
                         nullptr) == 1 &&
      EVP_CIPHER_CTX_set_padding(context, padding ? 1 : 0) == 1 &&
      EVP_CipherUpdate(context, reinterpret_cast<unsigned char*>(&out[0]), &first,
                       reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())) == 1 &&
      EVP_CipherFinal_ex(context, reinterpret_cast<unsigned char*>(&out[first]), &second) == 1;
  // Both objects are released before the result is looked at, so the failure return leaks neither.
  EVP_CIPHER_CTX_free(context);
  EVP_CIPHER_free(cipher);
  if (!ok) return "<failed>";
  out.resize(static_cast<size_t>(first + second));
  return out;
}

// Tries the name as a cipher and, only if that finds nothing, as a digest, so one probe serves
// both tables. The free functions accept null, which at least one of the two pointers always is.
bool Available(const char* name) {
  nbase::LoadOpenSslProviders();
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
  EVP_MD* digest = cipher ? nullptr : EVP_MD_fetch(nullptr, name, nullptr);
  const bool found = cipher != nullptr || digest != nullptr;
  EVP_CIPHER_free(cipher);
  EVP_MD_free(digest);
  return found;
}

// Runs one encryption on a facade of its own, so no key, IV or keystream position carries over
// between calls. The method must be set first, since a facade without one refuses the setters. A
// refusal at any step gives the text "<failed>", which callers can compare against.
std::string Encrypted(EncryptMethod method, const std::string& key, const std::string& data,
                      const std::string& iv = std::string(), bool padding = true) {
  Encrypt_Impl facade;
  std::string out;
  if (!facade.SetMethod(method) || !facade.SetEncryptIvParameterSpec(iv) || !facade.SetEncryptKey(key) ||
      !facade.EnableEncryptPadding(true, padding ? 1 : 0) || !facade.Encrypt(data, out)) {
    return "<failed>";
  }
  return out;
}

// One known answer per method number: published vectors where the key is
// used as given (16 bytes and up, or exactly the key length), else OpenSSL's
// one-shot result. Padding is off so the ciphertext is the bare blocks.
struct KnownAnswer {
  // A row needs an algorithm name, a recorded output, or both: with both null, the one-shot
  // reference would be asked for a cipher without a name.
  EncryptMethod method;
  const char* algorithm;  // what must be available; null for none
  const char* key_hex;
  const char* iv_hex;
  const char* input_hex;
  const char* output_hex;  // null: compare with the one-shot reference
};

const KnownAnswer kKnownAnswers[] = {
    // RC4 of zero bytes is its keystream (RFC 6229, 128-bit key).
    {nbase::ENC_RC4, nullptr, "0102030405060708090a0b0c0d0e0f10", "", "00000000000000000000000000000000",
     "9ac7cc9a609d1ef7b2932899cde41b97"},
    {nbase::ENC_RC2_ECB, "RC2-ECB", "88bca90e90875a7f0f79c384627bafb2", "", "0000000000000000", nullptr},
    // RFC 2144, 128-bit key.
    {nbase::ENC_CAST5_ECB, "CAST5-ECB", "0123456712345678234567893456789a", "", "0123456789abcdef",
     "238b4fe5847e44b2"},
    // FIPS 197 appendix C.
    {nbase::ENC_AES128_ECB, "AES-128-ECB", "000102030405060708090a0b0c0d0e0f", "",
     "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {nbase::ENC_AES192_ECB, "AES-192-ECB", "000102030405060708090a0b0c0d0e0f1011121314151617", "",
     "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {nbase::ENC_AES256_ECB, "AES-256-ECB", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    // A key of 16 bytes or more is cut to DES's 8: the classic worked example.
    {nbase::ENC_DES_ECB, "DES-ECB", "133457799bbcdff10011223344556677", "", "0123456789abcdef", "85e813540f0ab405"},
    // SP 800-38A F.2.1 and F.2.5, first block.
    {nbase::ENC_AES128_CBC, "AES-128-CBC", "2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f",
     "6bc1bee22e409f96e93d7e117393172a", "7649abac8119b246cee98e9b12e9197d"},
    {nbase::ENC_AES256_CBC, "AES-256-CBC", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "000102030405060708090a0b0c0d0e0f", "6bc1bee22e409f96e93d7e117393172a", "f58c4c04d6e5f1ba779eabfb5f7bfbd6"},
    // GB/T 32907 example 1.
    {nbase::ENC_SM4_ECB, "SM4-ECB", "0123456789abcdeffedcba9876543210", "", "0123456789abcdeffedcba9876543210",
     "681edf34d206965e86b3e94f536e4246"},
};

// Enciphers each row through a new facade and compares it with the expected block, then deciphers
// the result through a second facade that is given only the decipher settings. That way each
// direction has to work from its own setters.
TEST(EncryptImpl, KnownAnswerPerCipherMethod) {
  for (const KnownAnswer& row : kKnownAnswers) {
    SCOPED_TRACE(row.method);
    // A row without an algorithm name is never skipped; the RC4 row runs whatever the providers
    // offer.
    if (row.algorithm != nullptr && !Available(row.algorithm)) {
      std::printf("%s not offered by any loaded provider; row skipped\n", row.algorithm);
      continue;
    }
    const std::string key = FromHex(row.key_hex);
    const std::string iv = FromHex(row.iv_hex);
    const std::string input = FromHex(row.input_hex);
    // The one-shot reference takes the key bytes as they stand, without the facade's key fitting.
    // A row that relies on it therefore needs a key the facade would leave unchanged, such as the
    // 16 bytes of the RC2 row.
    const std::string expected =
        row.output_hex ? FromHex(row.output_hex) : OneShot(row.algorithm, key, iv, false, input);
    const std::string out = Encrypted(row.method, key, input, iv, false);
    EXPECT_EQ(ToHex(expected), ToHex(out));

    if (row.method == nbase::ENC_RC4) continue;  // the stream has its own round-trip test
    Encrypt_Impl facade;
    ASSERT_TRUE(facade.SetMethod(row.method));
    ASSERT_TRUE(facade.SetDecryptKey(key));
    ASSERT_TRUE(facade.SetDecryptIvParameterSpec(iv));
    // The ciphertext is a bare block without padding, so deciphering with the padding check on
    // would reject it.
    ASSERT_TRUE(facade.EnableDecryptPadding(true, 0));
    std::string back;
    ASSERT_TRUE(facade.Decrypt(out, back));
    EXPECT_EQ(ToHex(input), ToHex(back));
  }
}

// Digests run through the same Encrypt call as ciphers but need no key. The numbers without an
// algorithm can still be selected and are reported by Type; they fail only when Encrypt is called,
// and then leave the output alone.
TEST(EncryptImpl, DigestMethods) {
  struct {
    EncryptMethod method;
    const char* algorithm;
    const char* digest;  // of "abc"; null: the number has no algorithm
  } rows[] = {
      {nbase::ENC_MD4, "MD4", "a448017aaf21d8525fc10ae87aa6729d"},
      {nbase::ENC_MD5, "MD5", "900150983cd24fb0d6963f7d28e17f72"},
      {nbase::ENC_SHA1, "SHA1", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {nbase::ENC_HASH_103, nullptr, nullptr},
      {nbase::ENC_HASH_105, nullptr, nullptr},
      {nbase::ENC_HASH_106, nullptr, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.method);
    if (row.algorithm != nullptr && !Available(row.algorithm)) continue;
    Encrypt_Impl facade;
    ASSERT_TRUE(facade.SetMethod(row.method));
    EXPECT_EQ(row.method, facade.Type());
    std::string out = "untouched";
    if (row.digest == nullptr) {
      EXPECT_FALSE(facade.Encrypt(std::string("abc"), out));
      EXPECT_EQ("untouched", out);
    } else {
      ASSERT_TRUE(facade.Encrypt(std::string("abc"), out));
      EXPECT_EQ(row.digest, ToHex(out));
    }
    // Digests cannot decipher or make keys.
    std::string key = "k", copy = "c";
    EXPECT_FALSE(facade.Decrypt(std::string("abc"), out));
    EXPECT_FALSE(facade.CreateKey(key, copy));
    // A refused CreateKey must not have overwritten the caller's key.
    EXPECT_EQ("k", key);
  }
}

TEST(EncryptImpl, HexDigests) {
  EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", base::extension::GetMD5("abc"));
  EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", base::extension::GetMD5(""));
  // The same text as the facade's digest, for bytes of every value and
  // lengths around the 64-byte block.
  for (const size_t length : {1u, 55u, 56u, 63u, 64u, 65u, 1000u}) {
    std::string data(length, '\0');
    // 37 is odd, so i * 37 % 256 passes through all 256 values before it repeats; only the
    // 1000-byte input is long enough to hold them all. Lengths 55 and 56 straddle MD5's own
    // padding: 55 + 1 + 8 bytes just fill a 64-byte block, while 56 spill into a second.
    for (size_t i = 0; i < length; ++i) data[i] = static_cast<char>(i * 37 % 256);
    Encrypt_Impl facade;
    std::string digest;
    ASSERT_TRUE(facade.SetMethod(nbase::ENC_MD5));
    ASSERT_TRUE(facade.Encrypt(data, digest));
    EXPECT_EQ(ToHex(digest), base::extension::GetMD5(data)) << length;
  }
  EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", base::extension::GetSHA1("abc"));
  EXPECT_EQ("da39a3ee5e6b4b0d3255bfef95601890afd80709", base::extension::GetSHA1(""));
}

TEST(EncryptImpl, DummyPassesDataUnchanged) {
  Encrypt_Impl facade;
  ASSERT_TRUE(facade.SetMethod(nbase::ENC_NONE));
  ASSERT_TRUE(facade.SetEncryptKey("anything"));
  // The explicit length 3 keeps the zero byte and the "b" behind it; from the literal alone the
  // string would end after "a".
  std::string data("a\0b", 3), out;
  ASSERT_TRUE(facade.Encrypt(data, out));
  EXPECT_EQ(data, out);
  // Writes back into data, so the check that follows compares with a new literal and not with the
  // variable.
  ASSERT_TRUE(facade.Decrypt(out, data));
  EXPECT_EQ(std::string("a\0b", 3), data);
}

// The rows follow one rule. A key under 16 bytes is replaced by its MD5 hex text; one of 16 or
// more that is still shorter than wanted becomes its own hex text; the result is then cut to
// length. Both texts have at least 32 characters, enough for the longest length here. For 24
// wanted and 20 given, the 40 hex digits are cut to 24, which cover the first 12 key bytes.
TEST(EncryptImpl, ExpandKeyTable) {
  const std::string twenty = "01234567890123456789";
  struct {
    unsigned int length;
    std::string key;
    std::string fitted;
  } rows[] = {
      {16, "", "d41d8cd98f00b204"},                         // MD5 text of the empty key
      {16, "abc", "900150983cd24fb0"},                      // MD5 text of a short key
      {16, "0123456789abcdef", "0123456789abcdef"},         // 16 bytes used as is
      {16, twenty, "0123456789012345"},                     // cut
      {24, twenty, "303132333435363738393031"},             // start of its hex text
      {24, "0123456789", "781e5e245d69b566979b86e2"},       // start of its MD5 text
      {32, "abc", "900150983cd24fb0d6963f7d28e17f72"},      // exactly its MD5 text
      {32, "0123456789abcdef", "30313233343536373839616263646566"},  // its hex text
      {32, std::string(40, 'k'), std::string(32, 'k')},      // cut
      {8, twenty, "01234567"},                              // DES: cut
      {8, "abc", "90015098"},                               // DES: MD5 text, cut
  };
  for (const auto& row : rows) {
    // ExpandKey changes its argument in place, so it works on a copy and the row keeps the
    // original for the failure message.
    std::string key = row.key;
    nbase::ExpandKey(row.length, key);
    EXPECT_EQ(row.fitted, key) << row.length << " " << row.key;
  }
}

TEST(EncryptImpl, BlockPaddingCases) {
  const std::string key = "0123456789abcdef";
  // Empty input: one block of padding, or nothing with padding off.
  EXPECT_EQ(16u, Encrypted(nbase::ENC_AES128_ECB, key, "").size());
  EXPECT_EQ(16u, Encrypted(nbase::ENC_SM4_ECB, key, "").size());
  EXPECT_EQ("", Encrypted(nbase::ENC_AES128_ECB, key, "", "", false));
  // DES depends on the loaded providers, whereas the AES and SM4 lines here are required to work
  // unconditionally.
  if (Available("DES-ECB")) {
    EXPECT_EQ(8u, Encrypted(nbase::ENC_DES_ECB, key, "").size());
  }
  // Padding off refuses a partial block.
  EXPECT_EQ("<failed>", Encrypted(nbase::ENC_AES128_ECB, key, "short", "", false));

  // 300 bytes go through in slices and equal the one-shot result.
  std::string input(300, '\0');
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>(i);
  Encrypt_Impl facade;
  ASSERT_TRUE(facade.SetMethod(nbase::ENC_AES128_ECB));
  ASSERT_TRUE(facade.SetEncryptKey(key));
  std::string cipher;
  ASSERT_TRUE(facade.Encrypt(input, cipher));
  // 300 bytes are 18 blocks of 16 and 12 bytes over, so the padding adds 4 to reach 304.
  EXPECT_EQ(304u, cipher.size());
  EXPECT_EQ(ToHex(OneShot("AES-128-ECB", key, "", true, input)), ToHex(cipher));
  std::string again;
  ASSERT_TRUE(facade.Encrypt(input, again));
  EXPECT_EQ(cipher, again) << "each call starts afresh";
  std::string plain;
  // Only the encipher key was set; a block method uses it for deciphering too.
  ASSERT_TRUE(facade.Decrypt(cipher, plain));
  EXPECT_EQ(input, plain);

  // In-place forms.
  std::string in_place = input;
  ASSERT_TRUE(facade.Encrypt(in_place));
  EXPECT_EQ(cipher, in_place);
  ASSERT_TRUE(facade.Decrypt(in_place));
  EXPECT_EQ(input, in_place);

  // Truncated ciphertext fails the padding check.
  std::string truncated = cipher.substr(0, 296);
  EXPECT_FALSE(facade.Decrypt(truncated, plain));
}

TEST(EncryptImpl, WrongKeyFailsThePaddingCheck) {
  Encrypt_Impl right;
  ASSERT_TRUE(right.SetMethod(nbase::ENC_AES128_ECB));
  // Keys over 16 bytes are cut to 16 for AES-128, so the two keys have to differ before that
  // point, as "right" and "wrong" do.
  ASSERT_TRUE(right.SetEncryptKey("the right key, 16+"));
  std::string cipher;
  ASSERT_TRUE(right.Encrypt(std::string("a secret message of a few blocks"), cipher));

  Encrypt_Impl wrong;
  ASSERT_TRUE(wrong.SetMethod(nbase::ENC_AES128_ECB));
  ASSERT_TRUE(wrong.SetDecryptKey("the wrong key, 16+"));
  std::string plain;
  // A wrong key can yield valid-looking padding by chance, roughly once in 256 tries. These fixed
  // strings give a steady result, but changing a key or the message may turn the failure into a
  // success with garbage output.
  EXPECT_FALSE(wrong.Decrypt(cipher, plain));
  // The 32-byte message gets a full block of padding, making 48 bytes of ciphertext. The last 16
  // are held back for the padding check, so a failed Decrypt still leaves the first 32 deciphered
  // bytes in the output.
  EXPECT_EQ(32u, plain.size()) << "everything but the last block";
}

TEST(EncryptImpl, CbcIvHandling) {
  const std::string key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
  const std::string input(32, 'x');
  // No IV: an all-zero IV, and no chaining from one call to the next.
  const std::string zero_iv(16, '\0');
  Encrypt_Impl facade;
  ASSERT_TRUE(facade.SetMethod(nbase::ENC_AES128_CBC));
  ASSERT_TRUE(facade.SetEncryptKey(key));
  std::string first, second;
  ASSERT_TRUE(facade.Encrypt(input, first));
  ASSERT_TRUE(facade.Encrypt(input, second));
  // Chaining would start the second call from the last cipher block of the first and give a
  // different text for the same input.
  EXPECT_EQ(first, second);
  EXPECT_EQ(ToHex(OneShot("AES-128-CBC", key, zero_iv, true, input)), ToHex(first));
  // An IV shorter than the cipher's is refused, not read past.
  ASSERT_TRUE(facade.SetEncryptIvParameterSpec("short"));
  // The setter accepts the 5-byte IV; the refusal comes only with the Encrypt call that would use
  // it.
  EXPECT_FALSE(facade.Encrypt(input, first));
}

TEST(EncryptImpl, BlockSettingsChangedAfterUseTakeEffect) {
  // A block method keeps its contexts between calls; a new key, IV or
  // padding setting must still reach the very next call in each direction.
  const std::string first_key = "first key, used once";
  const std::string second_key = "second key, used after";
  const std::string iv(16, '\x5a');
  // Two whole blocks, so that the steps with padding off can encipher it as well.
  const std::string input(32, 'p');
  Encrypt_Impl facade;
  ASSERT_TRUE(facade.SetMethod(nbase::ENC_AES128_CBC));
  // Each step changes a single setting, while key, iv and padding give the complete state expected
  // after it. The steps build on one another: "padding off" still expects the second key and the
  // IV set before it, so reordering them means rewriting these fields.
  struct Step {
    const char* what;
    std::function<bool()> change;
    std::string key, iv;
    bool padding;
  } steps[] = {
      {"first key", [&] { return facade.SetEncryptKey(first_key); }, first_key, "", true},
      {"second key", [&] { return facade.SetEncryptKey(second_key); }, second_key, "", true},
      {"an IV", [&] { return facade.SetEncryptIvParameterSpec(iv); }, second_key, iv, true},
      {"padding off", [&] { return facade.EnableEncryptPadding(true, 0); }, second_key, iv, false},
      // The setters share one key: a decipher key reaches both directions.
      {"first key again", [&] { return facade.SetDecryptKey(first_key); }, first_key, iv, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_TRUE(step.change());
    std::string cipher, plain;
    ASSERT_TRUE(facade.Encrypt(input, cipher));
    // Both keys are longer than 16 bytes and the facade cuts them, so the reference gets the same
    // cut: "first key, used once" becomes "first key, used ".
    EXPECT_EQ(ToHex(OneShot("AES-128-CBC", step.key.substr(0, 16), step.iv, step.padding, input)), ToHex(cipher));
    // Deciphering after every step shows that the encipher setters reach this direction too. With
    // padding off the ciphertext is 32 bytes instead of 48, and a decipher context still expecting
    // padding would not return the input.
    ASSERT_TRUE(facade.Decrypt(cipher, plain));
    EXPECT_EQ(input, plain);
  }
}

TEST(EncryptImpl, StreamKeystreamContinuesAndRestarts) {
  const std::string key = "a stream key";
  Encrypt_Impl facade;
  ASSERT_TRUE(facade.SetMethod(nbase::ENC_RC4));
  ASSERT_TRUE(facade.SetEncryptKey(key));
  // Unlike a block method, the stream method needs a key for each direction, and each direction
  // then advances through its keystream separately.
  ASSERT_TRUE(facade.SetDecryptKey(key));
  const std::string input = "the same frame twice";
  std::string first, second;
  ASSERT_TRUE(facade.Encrypt(input, first));
  ASSERT_TRUE(facade.Encrypt(input, second));
  // The input has 20 bytes, so the first call uses keystream bytes 0 to 19 and the second 20 to
  // 39.
  EXPECT_NE(first, second) << "the keystream continues";
  EXPECT_EQ(input.size(), first.size());

  // The other direction deciphers call for call.
  std::string back;
  // Order matters: the decipher side must take the messages in the order they were enciphered, or
  // its position no longer matches theirs.
  ASSERT_TRUE(facade.Decrypt(first, back));
  EXPECT_EQ(input, back);
  ASSERT_TRUE(facade.Decrypt(second, back));
  EXPECT_EQ(input, back);

  // A new key restarts the keystream.
  ASSERT_TRUE(facade.SetEncryptKey(key));
  std::string restarted = input;
  ASSERT_TRUE(facade.Encrypt(restarted));
  // Setting even the same key again goes back to keystream byte 0, so the very first ciphertext
  // returns.
  EXPECT_EQ(first, restarted);

  std::string empty;
  ASSERT_TRUE(facade.Encrypt(std::string(), empty));
  EXPECT_TRUE(empty.empty());
}

// The encipher key does not serve the other direction here, and Decrypt has to report that instead
// of running without a keystream.
TEST(EncryptImpl, StreamDirectionWithoutKeyFails) {
  Encrypt_Impl facade;
  ASSERT_TRUE(facade.SetMethod(nbase::ENC_RC4));
  ASSERT_TRUE(facade.SetEncryptKey("only one direction"));
  std::string out;
  EXPECT_FALSE(facade.Decrypt(std::string("data"), out));
}

// CreateKey needs a selected method but no key set beforehand. Whatever the method, pass-through
// included, it gives 32 lowercase hex characters and the same text in both arguments.
TEST(EncryptImpl, CreateKeyGivesFreshRandomKeys) {
  for (EncryptMethod method : {nbase::ENC_NONE, nbase::ENC_RC4, nbase::ENC_AES128_ECB, nbase::ENC_SM4_ECB}) {
    SCOPED_TRACE(method);
    Encrypt_Impl facade;
    ASSERT_TRUE(facade.SetMethod(method));
    std::string key, copy, other, other_copy;
    ASSERT_TRUE(facade.CreateKey(key, copy));
    ASSERT_TRUE(facade.CreateKey(other, other_copy));
    EXPECT_EQ(key, copy);
    EXPECT_EQ(other, other_copy);
    EXPECT_NE(key, other);
    ASSERT_EQ(32u, key.size());
    EXPECT_EQ(std::string::npos, key.find_first_not_of("0123456789abcdef")) << key;
  }
}

TEST(EncryptImpl, SetMethodRefusals) {
  Encrypt_Impl facade;
  for (int number : {11, 12, 18, 100, 300, -1, 107, 999}) {
    EXPECT_FALSE(facade.SetMethod(static_cast<EncryptMethod>(number))) << number;
  }
  // ENC_NONE is also what Type returns while nothing is selected, so this alone does not prove
  // that a method is in place.
  EXPECT_EQ(nbase::ENC_NONE, facade.Type());

  ASSERT_TRUE(facade.SetMethod(nbase::ENC_AES128_ECB));
  EXPECT_FALSE(facade.SetMethod(static_cast<EncryptMethod>(300)));
  EXPECT_EQ(nbase::ENC_AES128_ECB, facade.Type()) << "a refusal keeps the current method";
}

// Without a selected method every setter and operation returns false, and the caller's strings
// stay as they were, the in-place form's data included.
TEST(EncryptImpl, FacadeWithoutMethodRefusesEverything) {
  Encrypt_Impl facade;
  std::string data = "data", out = "untouched", key, copy;
  EXPECT_FALSE(facade.SetEncryptKey("k"));
  EXPECT_FALSE(facade.SetDecryptKey("k"));
  EXPECT_FALSE(facade.SetEncryptIvParameterSpec("iv"));
  EXPECT_FALSE(facade.EnableEncryptPadding(true, 1));
  EXPECT_FALSE(facade.Encrypt(data));
  EXPECT_FALSE(facade.Encrypt(data, out));
  EXPECT_FALSE(facade.Decrypt(data.data(), data.size(), out));
  EXPECT_FALSE(facade.CreateKey(key, copy));
  EXPECT_FALSE(facade.SetPaddingMode(1));
  EXPECT_EQ("untouched", out);
  EXPECT_EQ("data", data);
  EXPECT_EQ(nbase::ENC_NONE, facade.Type());
}

// The list holds the methods this facade has taken up so far, not everything it could create: a
// new facade adds nothing. Both methods remain listed after the switch from one to the other, and
// the result is not in the order of selection.
TEST(EncryptImpl, ListSupportMethods) {
  Encrypt_Impl facade;
  std::list<EncryptMethod> methods = {nbase::ENC_MD5};
  facade.ListSupportMethods(methods);
  EXPECT_EQ((std::list<EncryptMethod>{nbase::ENC_MD5}), methods) << "appends, never clears";

  ASSERT_TRUE(facade.SetMethod(nbase::ENC_AES128_ECB));
  ASSERT_TRUE(facade.SetMethod(nbase::ENC_RC4));
  methods.clear();
  facade.ListSupportMethods(methods);
  EXPECT_EQ((std::list<EncryptMethod>{nbase::ENC_RC4, nbase::ENC_AES128_ECB}), methods);
}

// Key settings belong to the method object, not to the facade. Selecting AES-128 a second time
// finds the object made earlier with its key, and the key set for AES-192 in between does not
// touch it.
TEST(EncryptImpl, MethodsKeepTheirSettingsAcrossSwitches) {
  const std::string input = "switching keeps keys";
  const std::string expected = Encrypted(nbase::ENC_AES128_ECB, "the key of method fourteen", input);
  Encrypt_Impl facade;
  ASSERT_TRUE(facade.SetMethod(nbase::ENC_AES128_ECB));
  ASSERT_TRUE(facade.SetEncryptKey("the key of method fourteen"));
  ASSERT_TRUE(facade.SetMethod(nbase::ENC_AES192_ECB));
  ASSERT_TRUE(facade.SetEncryptKey("another key for fifteen"));
  ASSERT_TRUE(facade.SetMethod(nbase::ENC_AES128_ECB));
  std::string out;
  ASSERT_TRUE(facade.Encrypt(input, out));
  EXPECT_EQ(expected, out);

  // Removing the current method keeps it usable; selecting it again creates
  // a fresh object without the key.
  ASSERT_TRUE(facade.RemoveMethod(nbase::ENC_AES128_ECB));
  ASSERT_TRUE(facade.Encrypt(input, out));
  EXPECT_EQ(expected, out);
  ASSERT_TRUE(facade.SetMethod(nbase::ENC_AES128_ECB));
  ASSERT_TRUE(facade.Encrypt(input, out));
  // A block method without a key still enciphers, so the loss of the key shows in a different
  // result and not in a failed call.
  EXPECT_NE(expected, out);
}

// A minimal method of a caller's own: it takes everything from the pass-through class except its
// number and one form of Encrypt. Overriding that form would hide the base's other Encrypt
// overloads, which is why the using declaration brings them back.
class ReversingMethod : public nbase::Dummy_Encrypt {
 public:
  using Dummy_Encrypt::Encrypt;
  // The facade files an added method under this number, so SetMethod must be given the same 500.
  EncryptMethod Type() const override { return static_cast<EncryptMethod>(500); }
  bool Encrypt(const void* data, size_t size, std::string& out) override {
    const char* bytes = static_cast<const char*>(data);
    out.assign(bytes, size);
    // The iterator form of assign builds its new content before replacing the old, so a string can
    // be reversed from its own range.
    out.assign(out.rbegin(), out.rend());
    return true;
  }
};

// An added method is reached through the same selection and the same Encrypt call as the supplied
// ones; the string form ends in the overridden pointer-and-size form, turning "abc" into "cba".
TEST(EncryptImpl, AddMethodPlugsInAnyNumber) {
  Encrypt_Impl facade;
  EXPECT_FALSE(facade.AddMethod(nullptr));
  ASSERT_TRUE(facade.AddMethod(std::make_shared<ReversingMethod>()));
  EXPECT_EQ(nbase::ENC_NONE, facade.Type()) << "adding does not select";
  ASSERT_TRUE(facade.SetMethod(static_cast<EncryptMethod>(500)));
  std::string out;
  ASSERT_TRUE(facade.Encrypt(std::string("abc"), out));
  EXPECT_EQ("cba", out);
  // CreateMethod does not look at added objects: 500 is selected in this very facade and still
  // yields null.
  EXPECT_EQ(nullptr, facade.CreateMethod(static_cast<EncryptMethod>(500)));
  EXPECT_EQ(nullptr, facade.CreateMethod(nbase::ENC_RESERVED_100));
}

}  // namespace
