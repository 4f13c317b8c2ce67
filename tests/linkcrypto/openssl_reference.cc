/*
 * Produces reference results directly from OpenSSL's EVP interface: one-shot encryption, RSA and
 * SM2 key pairs, and decryption with the private half. A key pair carries its public parts as hex
 * for the encrypting side, and RsaDecryptBlock or Sm2DecryptRaw then opens the ciphertext through
 * the shared Decrypt helper. SM2 input is rewritten as DER on the way. LoadProviders has to run
 * before a cipher that lives in the legacy provider can be fetched.
 */
#include "openssl_reference.h"

#include <openssl/evp.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>

#include <map>
#include <vector>

#include "support/hex.h"

namespace linkcrypto_test {

bool LoadProviders() {
  // Function-local statics load each provider once, and later calls repeat the first answer. The
  // default provider is named explicitly because OpenSSL stops loading it by itself once another
  // provider has been loaded.
  static OSSL_PROVIDER* const default_provider = OSSL_PROVIDER_load(nullptr, "default");
  static OSSL_PROVIDER* const legacy_provider = OSSL_PROVIDER_load(nullptr, "legacy");
  return default_provider && legacy_provider;
}

std::string OneShotEncrypt(const char* cipher_name, const std::string& key,
                           const std::string& plain, bool* ok) {
  *ok = false;
  // Kept for the process, as the library keeps its own: the legacy
  // provider's method cache is otherwise reported as leaked at exit.
  static auto* const fetched = new std::map<std::string, EVP_CIPHER*>();
  // A failed fetch leaves a null entry in the map, so the next call with that name tries again.
  EVP_CIPHER*& cipher = (*fetched)[cipher_name];
  if (!cipher)
    cipher = EVP_CIPHER_fetch(nullptr, cipher_name, nullptr);
  if (!cipher)
    return std::string();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // PKCS#7 adds at most one 16-byte block, so 32 spare bytes are enough, and they keep the buffer
  // non-empty for empty input.
  std::string out(plain.size() + 32, '\0');
  int n1 = 0, n2 = 0;
  auto* dst = reinterpret_cast<unsigned char*>(&out[0]);
  // The cipher reads its own key length from key.data(), 16 bytes for AES-128, so the key must be
  // at least that long.
  if (EVP_EncryptInit_ex2(ctx, cipher, reinterpret_cast<const unsigned char*>(key.data()),
                          nullptr, nullptr) == 1 &&
      EVP_EncryptUpdate(ctx, dst, &n1, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) == 1 &&
      EVP_EncryptFinal_ex(ctx, dst + n1, &n2) == 1) {
    // For 17 bytes under AES, Update writes 16 and Final another 16, giving 32.
    out.resize(n1 + n2);
    *ok = true;
  } else {
    out.clear();
  }
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

TestKeyPair::~TestKeyPair() { EVP_PKEY_free(pkey); }

namespace {

std::string BignumHex(const EVP_PKEY* pkey, const char* name) {
  BIGNUM* number = nullptr;
  // A null number makes OpenSSL allocate the BIGNUM, which is why it is freed below.
  if (EVP_PKEY_get_bn_param(pkey, name, &number) != 1)
    return std::string();
  char* hex = BN_bn2hex(number);
  std::string text(hex);
  OPENSSL_free(hex);
  BN_free(number);
  for (char& c : text)
    c = static_cast<char>(tolower(c));
  return text;
}

// DER of a length.
std::string DerLength(size_t length) {
  if (length < 0x80)
    return std::string(1, static_cast<char>(length));
  std::string bytes;
  for (; length; length >>= 8)
    bytes.insert(bytes.begin(), static_cast<char>(length & 0xff));
  // Long form: 300 is 0x012c, so the bytes are 82 01 2c.
  return std::string(1, static_cast<char>(0x80 | bytes.size())) + bytes;
}

std::string DerItem(char tag, const std::string& content) {
  return std::string(1, tag) + DerLength(content.size()) + content;
}

// A non-negative INTEGER from big-endian bytes.
std::string DerUnsigned(std::string bytes) {
  while (bytes.size() > 1 && bytes[0] == 0)
    bytes.erase(0, 1);
  // A set top bit would read as a negative INTEGER, so 80 becomes 00 80.
  if (static_cast<unsigned char>(bytes[0]) & 0x80)
    bytes.insert(bytes.begin(), '\0');
  return DerItem(0x02, bytes);
}

bool Decrypt(const TestKeyPair& pair, const std::string& in, std::string& plain, bool rsa) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, pair.pkey, nullptr);
  size_t length = 0;
  // The call with a null output yields an upper bound for the size; the second call sets the true
  // length.
  bool ok = ctx && EVP_PKEY_decrypt_init(ctx) == 1 &&
            (!rsa || EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1) &&
            EVP_PKEY_decrypt(ctx, nullptr, &length,
                             reinterpret_cast<const unsigned char*>(in.data()), in.size()) == 1;
  if (ok) {
    plain.assign(length, '\0');
    ok = EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(&plain[0]), &length,
                          reinterpret_cast<const unsigned char*>(in.data()), in.size()) == 1;
    plain.resize(ok ? length : 0);
  }
  EVP_PKEY_CTX_free(ctx);
  return ok;
}

}  // namespace

bool MakeRsaKeyPair(unsigned bits, TestKeyPair& pair) {
  pair.pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits));
  if (!pair.pkey)
    return false;
  pair.public_a = BignumHex(pair.pkey, OSSL_PKEY_PARAM_RSA_N);
  pair.public_b = BignumHex(pair.pkey, OSSL_PKEY_PARAM_RSA_E);
  return !pair.public_a.empty() && !pair.public_b.empty();
}

bool MakeSm2KeyPair(TestKeyPair& pair) {
  pair.pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2");
  unsigned char point[65];
  size_t length = 0;
  if (!pair.pkey || EVP_PKEY_get_octet_string_param(pair.pkey, OSSL_PKEY_PARAM_PUB_KEY, point,
                                                    sizeof(point), &length) != 1 ||
      length != 65)
    return false;
  const std::string hex = testing_support::ToHex(point, length);
  // The point is 04, X, Y, or 130 hex digits: two for the marker, then 64 for each coordinate.
  pair.public_a = hex.substr(2, 64);
  pair.public_b = hex.substr(66, 64);
  return true;
}

bool RsaDecryptBlock(const TestKeyPair& pair, const std::string& block, std::string& plain) {
  return Decrypt(pair, block, plain, true);
}

bool Sm2DecryptRaw(const TestKeyPair& pair, const std::string& raw, std::string& plain) {
  if (raw.size() < 65 + 32 || raw[0] != 4)
    return false;
  // 65 bytes of C1 and 32 of C3 are fixed, so a 97-byte input has an empty C2.
  const size_t c2_size = raw.size() - 65 - 32;
  // The DER sequence holds X, Y, the hash and then the ciphertext, so C3 moves ahead of C2.
  const std::string der =
      DerItem(0x30, DerUnsigned(raw.substr(1, 32)) + DerUnsigned(raw.substr(33, 32)) +
                        DerItem(0x04, raw.substr(65 + c2_size)) +
                        DerItem(0x04, raw.substr(65, c2_size)));
  return Decrypt(pair, der, plain, false);
}

}  // namespace linkcrypto_test
