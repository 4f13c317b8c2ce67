#include "core/core/handshakeprotocol/encrypt_algorithm/symmetric_encrypt_algorithm.h"

#include <openssl/evp.h>

#include <climits>
#include <cstring>

#include "extension/encrypt/arc4.h"
#include "extension/encrypt/openssl_providers.h"
#include "extension/encrypt/random_bytes.h"

namespace base {
namespace core {

namespace {

constexpr size_t kBlockSize = 16;
// OpenSSL takes int lengths; keep room for one block of padding.
constexpr size_t kMaxCipherInput = INT_MAX - 2 * kBlockSize;

// Fetched once per process: an implicit fetch at every keying costs more than
// enciphering a frame.
const EVP_CIPHER* FetchCipher(const char* name) {
  nbase::LoadOpenSslProviders();
  return EVP_CIPHER_fetch(nullptr, name, nullptr);
}

const EVP_CIPHER* Aes128Ecb() {
  static const EVP_CIPHER* cipher = FetchCipher("AES-128-ECB");
  return cipher;
}

const EVP_CIPHER* Sm4Ecb() {
  static const EVP_CIPHER* cipher = FetchCipher("SM4-ECB");
  return cipher;
}

// Null when the legacy provider is not there; the link then runs the same
// keystream through its own routine.
const EVP_CIPHER* Rc4() {
  static const EVP_CIPHER* cipher = FetchCipher("RC4");
  return cipher;
}

EVP_CIPHER_CTX* NewKeyedContext(const EVP_CIPHER* cipher, const std::string& key, int enc,
                                bool padding) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx)
    return nullptr;
  if (EVP_CipherInit_ex2(ctx, cipher, nullptr, nullptr, enc, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_key_length(ctx, static_cast<int>(key.size())) != 1 ||
      EVP_CipherInit_ex2(ctx, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                         nullptr, enc, nullptr) != 1 ||
      (!padding && EVP_CIPHER_CTX_set_padding(ctx, 0) != 1)) {
    EVP_CIPHER_CTX_free(ctx);
    return nullptr;
  }
  return ctx;
}

bool Update(EVP_CIPHER_CTX* ctx, const unsigned char* in, size_t size, unsigned char* out) {
  if (size == 0)
    return true;
  int written = 0;
  return EVP_CipherUpdate(ctx, out, &written, in, static_cast<int>(size)) == 1 &&
         static_cast<size_t>(written) == size;
}

}  // namespace

struct SymmetricEncryptAlgorithmBase::CipherState {
  // Block ciphers run ECB with OpenSSL's padding off: ECB carries no state
  // between blocks, so one keyed context per direction serves every frame and
  // the padding is added and checked here.
  EVP_CIPHER_CTX* encrypt_ctx = nullptr;
  EVP_CIPHER_CTX* decrypt_ctx = nullptr;
  // RC4 without the legacy provider: the same keystream.
  std::unique_ptr<base::extension::arc4_context> encrypt_rc4;
  std::unique_ptr<base::extension::arc4_context> decrypt_rc4;

  ~CipherState() {
    EVP_CIPHER_CTX_free(encrypt_ctx);
    EVP_CIPHER_CTX_free(decrypt_ctx);
  }
};

std::shared_ptr<ISymmetricEncryptAlgorithm> ISymmetricEncryptAlgorithm::MakeSharedAlgorithm(
    SymmetricEncryptAlgorithmIndex index) {
  switch (index) {
    case kSymmetricRC4:
      return std::make_shared<SymmetricEncryptAlgorithm_RC4>();
    case kSymmetricAES128:
      return std::make_shared<SymmetricEncryptAlgorithm_AES128>();
    case kSymmetricSM4:
      return std::make_shared<SymmetricEncryptAlgorithm_SM4>();
  }
  return nullptr;
}

SymmetricEncryptAlgorithmBase::SymmetricEncryptAlgorithmBase(
    SymmetricEncryptAlgorithmIndex index, ISocketDataWarpper::SocketDataWarpperType warpper_type,
    Cipher cipher, size_t key_length)
    : ISymmetricEncryptAlgorithm(index),
      warpper_type_(warpper_type),
      cipher_(cipher),
      key_length_(key_length) {}

SymmetricEncryptAlgorithmBase::~SymmetricEncryptAlgorithmBase() = default;

std::string SymmetricEncryptAlgorithmBase::CreateKey(size_t length) {
  std::string key;
  key.reserve(length);
  unsigned char pool[32];
  while (key.size() < length) {
    if (!nbase::RandomBytes(pool, sizeof(pool)))
      return std::string();
    for (unsigned char byte : pool) {
      // 250 is the largest multiple of 10 below 256: every digit equally likely.
      if (byte < 250 && key.size() < length)
        key.push_back(static_cast<char>('0' + byte % 10));
    }
  }
  return key;
}

bool SymmetricEncryptAlgorithmBase::Init() {
  return InitWithKey(CreateKey(key_length_));
}

bool SymmetricEncryptAlgorithmBase::InitWithKey(const std::string& key) {
  state_.reset();
  key_.clear();
  padding_ = false;
  if (key.size() != key_length_)
    return false;
  OnInit();

  auto state = std::make_unique<CipherState>();
  const EVP_CIPHER* cipher = nullptr;
  switch (cipher_) {
    case Cipher::kRC4:
      cipher = Rc4();
      break;
    case Cipher::kAES128ECB:
      cipher = Aes128Ecb();
      break;
    case Cipher::kSM4ECB:
      cipher = Sm4Ecb();
      break;
  }
  if (cipher) {
    state->encrypt_ctx = NewKeyedContext(cipher, key, 1, false);
    state->decrypt_ctx = NewKeyedContext(cipher, key, 0, false);
    if (!state->encrypt_ctx || !state->decrypt_ctx)
      return false;
  } else if (cipher_ == Cipher::kRC4) {
    state->encrypt_rc4 = std::make_unique<base::extension::arc4_context>();
    state->decrypt_rc4 = std::make_unique<base::extension::arc4_context>();
    const auto* raw = reinterpret_cast<const unsigned char*>(key.data());
    const int size = static_cast<int>(key.size());
    if (!base::extension::arc4_setup(state->encrypt_rc4.get(), raw, size) ||
        !base::extension::arc4_setup(state->decrypt_rc4.get(), raw, size))
      return false;
  } else {
    return false;
  }
  key_ = key;
  state_ = std::move(state);
  return true;
}

bool SymmetricEncryptAlgorithmBase::Encrypt(const void* data, size_t size, std::string& out) {
  out.clear();
  if (!state_ || size > kMaxCipherInput || (size && !data))
    return false;
  const auto* in = static_cast<const unsigned char*>(data);

  if (cipher_ == Cipher::kRC4) {
    out.resize(size);
    auto* dst = reinterpret_cast<unsigned char*>(&out[0]);
    if (state_->encrypt_rc4) {
      if (size)
        std::memcpy(dst, in, size);
      base::extension::arc4_crypt(state_->encrypt_rc4.get(), dst, static_cast<int>(size));
      return true;
    }
    if (!Update(state_->encrypt_ctx, in, size, dst)) {
      out.clear();
      return false;
    }
    return true;
  }

  if (!padding_ && size % kBlockSize != 0)
    return false;
  const size_t whole = size / kBlockSize * kBlockSize;
  out.resize(padding_ ? whole + kBlockSize : whole);
  auto* dst = reinterpret_cast<unsigned char*>(&out[0]);
  bool ok = Update(state_->encrypt_ctx, in, whole, dst);
  if (ok && padding_) {
    const size_t rest = size - whole;
    unsigned char last[kBlockSize];
    if (rest)
      std::memcpy(last, in + whole, rest);
    std::memset(last + rest, static_cast<int>(kBlockSize - rest), kBlockSize - rest);
    ok = Update(state_->encrypt_ctx, last, kBlockSize, dst + whole);
  }
  if (!ok)
    out.clear();
  return ok;
}

bool SymmetricEncryptAlgorithmBase::Decrypt(const void* data, size_t size, std::string& out) {
  out.clear();
  if (!state_ || size > kMaxCipherInput || (size && !data))
    return false;
  const auto* in = static_cast<const unsigned char*>(data);

  if (cipher_ == Cipher::kRC4) {
    out.resize(size);
    auto* dst = reinterpret_cast<unsigned char*>(&out[0]);
    if (state_->decrypt_rc4) {
      if (size)
        std::memcpy(dst, in, size);
      base::extension::arc4_crypt(state_->decrypt_rc4.get(), dst, static_cast<int>(size));
      return true;
    }
    if (!Update(state_->decrypt_ctx, in, size, dst)) {
      out.clear();
      return false;
    }
    return true;
  }

  if (size % kBlockSize != 0 || (padding_ && size == 0))
    return false;
  out.resize(size);
  auto* dst = reinterpret_cast<unsigned char*>(&out[0]);
  if (!Update(state_->decrypt_ctx, in, size, dst)) {
    out.clear();
    return false;
  }
  if (padding_) {
    const unsigned char pad = static_cast<unsigned char>(out.back());
    bool valid = pad >= 1 && pad <= kBlockSize;
    for (size_t i = 0; valid && i < pad; ++i)
      valid = static_cast<unsigned char>(out[size - 1 - i]) == pad;
    if (!valid) {
      out.clear();
      return false;
    }
    out.resize(size - pad);
  }
  return true;
}

}  // namespace core
}  // namespace base
