/*
 * Encrypts a message under an SM2 public key and writes the three parts of the result to separate
 * caller buffers. The call first allocates its OpenSSL objects and decodes the public point, then
 * draws a random k until the derived key stream is usable. The coordinates of the shared point
 * feed both X963Derive, whose output masks the message, and the closing SM3 digest. The output
 * buffers are untouched until that loop ends. A failure after it can leave c1 and c2 filled, so
 * only the return code tells whether they hold a result.
 */
#include "core/core/handshakeprotocol/encrypt_algorithm/yub_sm2.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/obj_mac.h>
#include <openssl/params.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr size_t kCoordinateBytes = 32;
// Form byte, X and Y: 1 + 2 * 32 = 65 bytes.
constexpr size_t kPointBytes = 1 + 2 * kCoordinateBytes;
constexpr size_t kDigestBytes = 32;

// Numbers and points go through the clearing frees because k, x2, y2 and the shared point would
// each reveal the key stream.
struct Deleter {
  void operator()(BN_CTX* p) const { BN_CTX_free(p); }
  void operator()(BIGNUM* p) const { BN_clear_free(p); }
  void operator()(EC_GROUP* p) const { EC_GROUP_free(p); }
  void operator()(EC_POINT* p) const { EC_POINT_clear_free(p); }
  void operator()(EVP_KDF_CTX* p) const { EVP_KDF_CTX_free(p); }
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Deleter>;

// Fetched once per process; both are stateless descriptions.
EVP_KDF* X963Kdf() {
  // A failed fetch stays null for the life of the process, so users test the pointer on each call.
  static EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "X963KDF", nullptr);
  return kdf;
}

const EVP_MD* Sm3() {
  static EVP_MD* md = EVP_MD_fetch(nullptr, "SM3", nullptr);
  return md;
}

// The curve never changes; a copy per call keeps callers on different threads
// apart without a lock.
Owned<EC_GROUP> NewSm2Group() { return Owned<EC_GROUP>(EC_GROUP_new_by_curve_name(NID_sm2)); }

// Fills out with out_len bytes derived from secret alone; no shared info is passed, and the peer
// must derive the same way.
bool X963Derive(const unsigned char* secret, size_t secret_len, unsigned char* out,
                size_t out_len) {
  if (!X963Kdf() || !Sm3())
    return false;
  Owned<EVP_KDF_CTX> ctx(EVP_KDF_CTX_new(X963Kdf()));
  if (!ctx)
    return false;
  // A writable array because the parameter takes a char*; the size 0 below makes OpenSSL measure
  // the string itself.
  char digest[] = "SM3";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<unsigned char*>(secret),
                                        secret_len),
      OSSL_PARAM_construct_end(),
  };
  return EVP_KDF_derive(ctx.get(), out, out_len, params) == 1;
}

}  // namespace

int yub_sm2_encrypt(const char* msg, int msg_len, const char* pub_key, char* c1, char* c3,
                    char* c2) {
  if (!msg || msg_len <= 0 || !pub_key || !c1 || !c2 || !c3)
    return kYubSm2BadInput;
  const size_t length = static_cast<size_t>(msg_len);
  const auto* message = reinterpret_cast<const unsigned char*>(msg);

  Owned<BN_CTX> bn_ctx(BN_CTX_new());
  Owned<EC_GROUP> group = NewSm2Group();
  if (!bn_ctx || !group)
    return kYubSm2NoResource;
  Owned<EC_POINT> public_point(EC_POINT_new(group.get()));
  Owned<EC_POINT> c1_point(EC_POINT_new(group.get()));
  Owned<EC_POINT> shared_point(EC_POINT_new(group.get()));
  Owned<BIGNUM> k(BN_new());
  Owned<BIGNUM> x2(BN_new());
  Owned<BIGNUM> y2(BN_new());
  Owned<EVP_MD_CTX> md_ctx(EVP_MD_CTX_new());
  if (!public_point || !c1_point || !shared_point || !k || !x2 || !y2 || !md_ctx || !Sm3())
    return kYubSm2NoResource;

  // Reads exactly 65 bytes whatever pub_key holds, so the caller must supply that many. Decoding
  // also refuses coordinates that do not satisfy the curve equation.
  if (EC_POINT_oct2point(group.get(), public_point.get(),
                         reinterpret_cast<const unsigned char*>(pub_key), kPointBytes,
                         bn_ctx.get()) != 1)
    return kYubSm2BadInput;
  {
    // [h]P must not be the point at infinity.
    Owned<EC_POINT> check(EC_POINT_new(group.get()));
    if (!check)
      return kYubSm2NoResource;
    if (EC_POINT_mul(group.get(), check.get(), nullptr, public_point.get(),
                     EC_GROUP_get0_cofactor(group.get()), bn_ctx.get()) != 1)
      return kYubSm2ComputeFailed;
    if (EC_POINT_is_at_infinity(group.get(), check.get()))
      return kYubSm2InfinitePoint;
  }

  const BIGNUM* order = EC_GROUP_get0_order(group.get());
  unsigned char shared[2 * kCoordinateBytes];
  std::vector<unsigned char> key_stream(length);
  // An all-zero key stream would leave C2 equal to the message, so a new k is drawn. This matters
  // for short input: a one-byte message meets a zero stream about once in 256 draws.
  for (;;) {
    // The range call yields 0 to order - 1; refusing 0 leaves 1 to order - 1.
    do {
      if (BN_priv_rand_range_ex(k.get(), order, 0, bn_ctx.get()) != 1)
        return kYubSm2ComputeFailed;
    } while (BN_is_zero(k.get()));

    // C1 is k times the generator, the shared point k times the public key. Both coordinates are
    // padded to 32 bytes: a value that fits in 31 gets a leading zero, without which y2 would
    // shift and the peer would derive another stream.
    if (EC_POINT_mul(group.get(), c1_point.get(), k.get(), nullptr, nullptr, bn_ctx.get()) != 1 ||
        EC_POINT_mul(group.get(), shared_point.get(), nullptr, public_point.get(), k.get(),
                     bn_ctx.get()) != 1 ||
        EC_POINT_get_affine_coordinates(group.get(), shared_point.get(), x2.get(), y2.get(),
                                        bn_ctx.get()) != 1 ||
        BN_bn2binpad(x2.get(), shared, kCoordinateBytes) != static_cast<int>(kCoordinateBytes) ||
        BN_bn2binpad(y2.get(), shared + kCoordinateBytes, kCoordinateBytes) !=
            static_cast<int>(kCoordinateBytes))
      return kYubSm2ComputeFailed;

    if (!X963Derive(shared, sizeof(shared), key_stream.data(), length)) {
      OPENSSL_cleanse(shared, sizeof(shared));
      return kYubSm2KdfFailed;
    }
    bool all_zero = true;
    for (unsigned char byte : key_stream)
      all_zero = all_zero && byte == 0;
    if (!all_zero)
      break;
  }

  if (EC_POINT_point2oct(group.get(), c1_point.get(), POINT_CONVERSION_UNCOMPRESSED,
                         reinterpret_cast<unsigned char*>(c1), kPointBytes,
                         bn_ctx.get()) != kPointBytes) {
    OPENSSL_cleanse(shared, sizeof(shared));
    return kYubSm2ComputeFailed;
  }
  // c2 must not overlap msg, because the digest below reads the message again.
  for (size_t i = 0; i < length; ++i)
    c2[i] = static_cast<char>(message[i] ^ key_stream[i]);
  OPENSSL_cleanse(key_stream.data(), key_stream.size());

  unsigned int digest_len = 0;
  // C3 is SM3 over x2, the plain message, then y2. The order is part of the scheme; the receiver
  // recomputes it to check the decrypted text.
  const bool digested =
      EVP_DigestInit_ex2(md_ctx.get(), Sm3(), nullptr) == 1 &&
      EVP_DigestUpdate(md_ctx.get(), shared, kCoordinateBytes) == 1 &&
      EVP_DigestUpdate(md_ctx.get(), message, length) == 1 &&
      EVP_DigestUpdate(md_ctx.get(), shared + kCoordinateBytes, kCoordinateBytes) == 1 &&
      EVP_DigestFinal_ex(md_ctx.get(), reinterpret_cast<unsigned char*>(c3), &digest_len) == 1 &&
      digest_len == kDigestBytes;
  // Wiped only now because the digest needed both coordinates.
  OPENSSL_cleanse(shared, sizeof(shared));
  return digested ? kYubSm2Ok : kYubSm2NoResource;
}
