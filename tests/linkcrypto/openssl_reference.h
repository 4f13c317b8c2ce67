#ifndef TESTS_LINKCRYPTO_OPENSSL_REFERENCE_H_
#define TESTS_LINKCRYPTO_OPENSSL_REFERENCE_H_

#include <string>

// Independent one-shot OpenSSL computations that the link's code is checked
// against, so a bug shared by both sides cannot hide.
namespace linkcrypto_test {

// Loads the default and legacy providers; false when legacy is missing.
bool LoadProviders();

// One-shot EVP encipherment (ECB ciphers with PKCS#7 padding); empty name
// lookups or failures give an empty optional-like result and ok = false.
std::string OneShotEncrypt(const char* cipher_name, const std::string& key,
                           const std::string& plain, bool* ok);

std::string FromHex(const std::string& hex);
std::string ToHex(const std::string& bytes);

}  // namespace linkcrypto_test

#endif  // TESTS_LINKCRYPTO_OPENSSL_REFERENCE_H_
