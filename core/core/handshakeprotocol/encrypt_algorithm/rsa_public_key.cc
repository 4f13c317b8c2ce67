/*
 * Builds an OpenSSL public key from hex text and enciphers data of varying length with it, one
 * padded block per chunk. Init must succeed before Encrypt can; both share the key handle, which
 * this object owns, and the modulus size that sets chunk and block lengths.
 */
#include "core/core/handshakeprotocol/encrypt_algorithm/rsa_public_key.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <algorithm>

namespace base {
namespace core {

namespace {

constexpr size_t kPkcs1Overhead = 11;

// The caller owns the returned number. The character test also keeps out a leading minus sign,
// which BN_hex2bn would accept; the count comparison catches text that was not consumed whole.
BIGNUM* HexToBignum(const std::string& hex) {
  if (hex.empty() || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return nullptr;
  BIGNUM* number = nullptr;
  if (BN_hex2bn(&number, hex.c_str()) != static_cast<int>(hex.size())) {
    BN_free(number);
    return nullptr;
  }
  return number;
}

}  // namespace

RsaPublicKey::~RsaPublicKey() { EVP_PKEY_free(pkey_); }

bool RsaPublicKey::Init(const std::string& module_hex, const std::string& exponent_hex) {
  // The old key is dropped first, so after a failed Init the object holds no key and Encrypt
  // refuses to run.
  EVP_PKEY_free(pkey_);
  pkey_ = nullptr;
  modulus_bytes_ = 0;

  BIGNUM* n = HexToBignum(module_hex);
  BIGNUM* e = HexToBignum(exponent_hex);
  OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
  OSSL_PARAM* params = nullptr;
  EVP_PKEY_CTX* ctx = nullptr;
  EVP_PKEY* pkey = nullptr;
  // The chain stops at the first failure with pkey still null. The builder refers to n and e until
  // the parameters are made, so they are freed only afterwards; the free calls accept null, so one
  // cleanup serves every outcome.
  if (n && e && builder && OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_N, n) == 1 &&
      OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_E, e) == 1 &&
      (params = OSSL_PARAM_BLD_to_param(builder)) != nullptr &&
      (ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr)) != nullptr &&
      EVP_PKEY_fromdata_init(ctx) == 1 &&
      EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_PUBLIC_KEY, params) != 1) {
    pkey = nullptr;
  }
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(builder);
  BN_free(n);
  BN_free(e);
  if (!pkey)
    return false;
  const int bytes = EVP_PKEY_get_size(pkey);
  // Encrypt subtracts 11 from this size and divides by the result, so at least 12 bytes are
  // needed.
  if (bytes <= static_cast<int>(kPkcs1Overhead)) {
    EVP_PKEY_free(pkey);
    return false;
  }
  pkey_ = pkey;
  modulus_bytes_ = static_cast<size_t>(bytes);
  return true;
}

bool RsaPublicKey::Encrypt(const std::string& plain, size_t max_chunk, std::string& cipher) const {
  cipher.clear();
  if (!pkey_ || plain.empty() || max_chunk == 0)
    return false;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, pkey_, nullptr);
  bool ok = ctx && EVP_PKEY_encrypt_init(ctx) == 1 &&
            EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1;
  const size_t chunk = std::min(modulus_bytes_ - kPkcs1Overhead, max_chunk);
  // Rounds up: with a 256-byte modulus and max_chunk 117, 300 bytes make 3 chunks of 117, 117 and
  // 66, and 768 bytes of cipher.
  const size_t chunks = (plain.size() + chunk - 1) / chunk;
  if (ok)
    cipher.resize(chunks * modulus_bytes_);
  size_t written = 0;
  for (size_t i = 0; ok && i < chunks; ++i) {
    const size_t offset = i * chunk;
    // Passes in the room left and comes back as the length of the block written.
    size_t out_len = cipher.size() - written;
    ok = EVP_PKEY_encrypt(ctx, reinterpret_cast<unsigned char*>(&cipher[written]), &out_len,
                          reinterpret_cast<const unsigned char*>(plain.data() + offset),
                          std::min(chunk, plain.size() - offset)) == 1;
    written += out_len;
  }
  EVP_PKEY_CTX_free(ctx);
  if (!ok) {
    cipher.clear();
    return false;
  }
  cipher.resize(written);
  return true;
}

}  // namespace core
}  // namespace base
