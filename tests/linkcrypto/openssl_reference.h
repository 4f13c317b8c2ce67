#ifndef TESTS_LINKCRYPTO_OPENSSL_REFERENCE_H_
#define TESTS_LINKCRYPTO_OPENSSL_REFERENCE_H_

#include <string>

struct evp_pkey_st;

// Independent one-shot OpenSSL computations that the link's code is checked
// against, so a bug shared by both sides cannot hide.
namespace linkcrypto_test {

// Loads the default and legacy providers; false when legacy is missing.
bool LoadProviders();

// One-shot EVP encipherment (ECB ciphers with PKCS#7 padding); empty name
// lookups or failures give an empty optional-like result and ok = false.
std::string OneShotEncrypt(const char* cipher_name, const std::string& key,
                           const std::string& plain, bool* ok);

// A key pair made at test time, with its public parts as lower-case hex:
// modulus and exponent for RSA, the point's X and Y for SM2.
struct TestKeyPair {
  TestKeyPair() = default;
  TestKeyPair(const TestKeyPair&) = delete;
  TestKeyPair& operator=(const TestKeyPair&) = delete;
  ~TestKeyPair();

  evp_pkey_st* pkey = nullptr;
  std::string public_a;
  std::string public_b;
};

bool MakeRsaKeyPair(unsigned bits, TestKeyPair& pair);
bool MakeSm2KeyPair(TestKeyPair& pair);

// PKCS #1 v1.5 decryption of one block.
bool RsaDecryptBlock(const TestKeyPair& pair, const std::string& block, std::string& plain);
// Decrypts the raw C1||C2||C3 form by converting it to the DER form that
// OpenSSL's own SM2 decryption reads.
bool Sm2DecryptRaw(const TestKeyPair& pair, const std::string& raw, std::string& plain);

}  // namespace linkcrypto_test

#endif  // TESTS_LINKCRYPTO_OPENSSL_REFERENCE_H_
