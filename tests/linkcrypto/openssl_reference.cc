#include "openssl_reference.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <map>

namespace linkcrypto_test {

bool LoadProviders() {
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
  EVP_CIPHER*& cipher = (*fetched)[cipher_name];
  if (!cipher)
    cipher = EVP_CIPHER_fetch(nullptr, cipher_name, nullptr);
  if (!cipher)
    return std::string();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  std::string out(plain.size() + 32, '\0');
  int n1 = 0, n2 = 0;
  auto* dst = reinterpret_cast<unsigned char*>(&out[0]);
  if (EVP_EncryptInit_ex2(ctx, cipher, reinterpret_cast<const unsigned char*>(key.data()),
                          nullptr, nullptr) == 1 &&
      EVP_EncryptUpdate(ctx, dst, &n1, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) == 1 &&
      EVP_EncryptFinal_ex(ctx, dst + n1, &n2) == 1) {
    out.resize(n1 + n2);
    *ok = true;
  } else {
    out.clear();
  }
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string ToHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

}  // namespace linkcrypto_test
