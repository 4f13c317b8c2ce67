#include "extension/encrypt/encrypt_methods.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <climits>
#include <cstring>
#include <mutex>

#include "extension/encrypt/arc4.h"
#include "extension/encrypt/md5.h"
#include "extension/encrypt/openssl_providers.h"
#include "extension/encrypt/random_bytes.h"
#include "extension/strings/hex.h"

namespace nbase {

namespace {

// RC4's key length, used when the built-in routine stands in for OpenSSL.
constexpr unsigned int kRc4KeyLength = 16;
// Update calls take an int length; big inputs go through in slices of this.
constexpr size_t kSlice = size_t{1} << 30;

struct Algorithm {
  EncryptMethod method;
  const char* name;
  bool digest;
};

const Algorithm kAlgorithms[] = {
    {ENC_RC4, "RC4", false},           {ENC_RC2_ECB, "RC2-ECB", false},
    {ENC_CAST5_ECB, "CAST5-ECB", false}, {ENC_AES128_ECB, "AES-128-ECB", false},
    {ENC_AES192_ECB, "AES-192-ECB", false}, {ENC_AES256_ECB, "AES-256-ECB", false},
    {ENC_DES_ECB, "DES-ECB", false},   {ENC_AES128_CBC, "AES-128-CBC", false},
    {ENC_AES256_CBC, "AES-256-CBC", false}, {ENC_SM4_ECB, "SM4-ECB", false},
    {ENC_MD4, "MD4", true},            {ENC_MD5, "MD5", true},
    {ENC_SHA1, "SHA1", true},
};
constexpr size_t kAlgorithmCount = sizeof(kAlgorithms) / sizeof(kAlgorithms[0]);

// Algorithms are fetched once per process and kept: fetching by name takes
// the provider store's locks, which per call would cost more than the cipher
// itself on short link frames.
const void* FetchAlgorithm(EncryptMethod method) {
  static std::once_flag once[kAlgorithmCount];
  static const void* fetched[kAlgorithmCount] = {};
  for (size_t i = 0; i < kAlgorithmCount; ++i) {
    if (kAlgorithms[i].method != method) continue;
    std::call_once(once[i], [i] {
      LoadOpenSslProviders();
      if (kAlgorithms[i].digest) {
        fetched[i] = EVP_MD_fetch(nullptr, kAlgorithms[i].name, nullptr);
      } else {
        fetched[i] = EVP_CIPHER_fetch(nullptr, kAlgorithms[i].name, nullptr);
      }
      // A cipher that no loaded provider offers is reported by a false
      // result of its method, not by a stale error on this thread.
      ERR_clear_error();
    });
    return fetched[i];
  }
  return nullptr;
}

const EVP_CIPHER* FetchCipher(EncryptMethod method) {
  return static_cast<const EVP_CIPHER*>(FetchAlgorithm(method));
}

const EVP_MD* FetchDigest(EncryptMethod method) {
  return static_cast<const EVP_MD*>(FetchAlgorithm(method));
}

bool CreateRandomKey(std::string& key, std::string& key_copy) {
  unsigned char random[32];
  if (!RandomBytes(random, sizeof(random))) return false;
  char text[33];
  if (base::extension::md5compute(reinterpret_cast<const char*>(random), sizeof(random), &text) != 0) {
    return false;
  }
  key.assign(text, 32);
  key_copy = key;
  return true;
}

}  // namespace

void ExpandKey(unsigned int length, std::string& key) {
  if (key.size() < 16) {
    char text[33];
    if (base::extension::md5compute(key.data(), key.size(), &text) == 0) key.assign(text, 32);
  }
  if (length > 16) {
    while (key.size() < length) key = BinaryToHexString(key);
  }
  if (key.size() > length) key.resize(length);
}

namespace internal {

// ---- PointerFormMethod ----

bool PointerFormMethod::Encrypt(std::string& data) {
  const std::string in(data);
  return Encrypt(in.data(), in.size(), data);
}

bool PointerFormMethod::Decrypt(std::string& data) {
  const std::string in(data);
  return Decrypt(in.data(), in.size(), data);
}

bool PointerFormMethod::Encrypt(const std::string& in, std::string& out) {
  if (&in == &out) return Encrypt(out);
  return Encrypt(in.data(), in.size(), out);
}

bool PointerFormMethod::Decrypt(const std::string& in, std::string& out) {
  if (&in == &out) return Decrypt(out);
  return Decrypt(in.data(), in.size(), out);
}

bool PointerFormMethod::SetPaddingMode(int) { return false; }

// ---- CipherMethod ----

CipherMethod::CipherMethod(EncryptMethod method) : cipher_(FetchCipher(method)) {}

bool CipherMethod::SetEncryptIvParameterSpec(const std::string& iv) {
  iv_ = iv;
  return true;
}

bool CipherMethod::SetDecryptIvParameterSpec(const std::string& iv) {
  return SetEncryptIvParameterSpec(iv);
}

bool CipherMethod::EnableEncryptPadding(bool override, int padding) {
  padding_override_ = override;
  padding_ = padding != 0 ? 1 : 0;
  return true;
}

bool CipherMethod::EnableDecryptPadding(bool override, int padding) {
  return EnableEncryptPadding(override, padding);
}

bool CipherMethod::CreateKey(std::string& key, std::string& key_copy) {
  return CreateRandomKey(key, key_copy);
}

// ---- SymmetryKeyMethod ----

SymmetryKeyMethod::SymmetryKeyMethod(EncryptMethod method) : CipherMethod(method) {}

SymmetryKeyMethod::~SymmetryKeyMethod() {
  EVP_CIPHER_CTX_free(contexts_[0]);
  EVP_CIPHER_CTX_free(contexts_[1]);
}

bool SymmetryKeyMethod::SetEncryptKey(const std::string& key) {
  key_ = key;
  keyed_[0] = keyed_[1] = false;
  if (cipher_ != nullptr) ExpandKey(static_cast<unsigned int>(EVP_CIPHER_get_key_length(cipher_)), key_);
  return true;
}

bool SymmetryKeyMethod::SetDecryptKey(const std::string& key) { return SetEncryptKey(key); }

bool SymmetryKeyMethod::Encrypt(const void* data, size_t size, std::string& out) {
  return Run(true, data, size, out);
}

bool SymmetryKeyMethod::Decrypt(const void* data, size_t size, std::string& out) {
  return Run(false, data, size, out);
}

bool SymmetryKeyMethod::Run(bool encrypt, const void* data, size_t size, std::string& out) {
  if (cipher_ == nullptr) return false;
  out.clear();

  // No key was ever set: the cipher sees the fitted empty key, as a setter
  // call with an empty key would give it.
  if (key_.empty()) (void)SetEncryptKey(std::string());
  const size_t key_length = static_cast<size_t>(EVP_CIPHER_get_key_length(cipher_));
  if (key_.size() != key_length) return false;

  // ECB ignores any IV; CBC runs with a zero IV when none is set. An IV
  // shorter than the cipher's is refused rather than read past.
  // The reused context would otherwise chain on from its last block, so
  // the zero IV is passed explicitly.
  static const unsigned char kZeroIv[EVP_MAX_IV_LENGTH] = {};
  const size_t iv_length = static_cast<size_t>(EVP_CIPHER_get_iv_length(cipher_));
  const unsigned char* iv = nullptr;
  if (iv_length > 0) {
    if (!iv_.empty() && iv_.size() < iv_length) return false;
    iv = iv_.empty() ? kZeroIv : reinterpret_cast<const unsigned char*>(iv_.data());
  }

  EVP_CIPHER_CTX*& context = contexts_[encrypt ? 0 : 1];
  bool& keyed = keyed_[encrypt ? 0 : 1];
  const EVP_CIPHER* init_cipher = nullptr;
  if (context == nullptr) {
    context = EVP_CIPHER_CTX_new();
    if (context == nullptr) return false;
    init_cipher = cipher_;
    keyed = false;
  }
  // A context already keyed with this key keeps its key schedule: without
  // a key the init only restarts it from the IV. On short link frames the
  // schedule would otherwise be a good part of every call.
  const auto* key = keyed ? nullptr : reinterpret_cast<const unsigned char*>(key_.data());
  if (EVP_CipherInit_ex2(context, init_cipher, key, iv, encrypt ? 1 : 0, nullptr) != 1) {
    // Start over with a fresh context next time.
    EVP_CIPHER_CTX_free(context);
    context = nullptr;
    keyed = false;
    return false;
  }
  keyed = true;
  // The reused context keeps its last padding flag, so it is always set.
  EVP_CIPHER_CTX_set_padding(context, padding_override_ ? padding_ : 1);

  const size_t block = static_cast<size_t>(EVP_CIPHER_get_block_size(cipher_));
  out.resize(size + block);
  auto* output = reinterpret_cast<unsigned char*>(&out[0]);
  const auto* input = static_cast<const unsigned char*>(data);
  size_t written = 0;
  for (size_t offset = 0; offset < size;) {
    const size_t step = size - offset < kSlice ? size - offset : kSlice;
    int produced = 0;
    if (EVP_CipherUpdate(context, output + written, &produced, input + offset, static_cast<int>(step)) != 1) {
      out.resize(written);
      return false;
    }
    written += static_cast<size_t>(produced);
    offset += step;
  }
  int produced = 0;
  const bool finished = EVP_CipherFinal_ex(context, output + written, &produced) == 1;
  if (finished) written += static_cast<size_t>(produced);
  out.resize(written);
  if (!finished) ERR_clear_error();
  return finished;
}

// ---- StreamMethod ----

struct StreamMethod::Direction {
  ~Direction() { EVP_CIPHER_CTX_free(context); }
  EVP_CIPHER_CTX* context = nullptr;
  base::extension::arc4_context arc4;
  bool keyed = false;
};

StreamMethod::StreamMethod(EncryptMethod method)
    : CipherMethod(method),
      encrypt_(std::make_unique<Direction>()),
      decrypt_(std::make_unique<Direction>()) {}

StreamMethod::~StreamMethod() = default;

bool StreamMethod::SetEncryptKey(const std::string& key) { return Key(*encrypt_, true, key); }

bool StreamMethod::SetDecryptKey(const std::string& key) { return Key(*decrypt_, false, key); }

bool StreamMethod::Key(Direction& direction, bool encrypt, const std::string& key) {
  key_ = key;
  const unsigned int key_length =
      cipher_ != nullptr ? static_cast<unsigned int>(EVP_CIPHER_get_key_length(cipher_)) : kRc4KeyLength;
  ExpandKey(key_length, key_);
  direction.keyed = false;
  const auto* key_bytes = reinterpret_cast<const unsigned char*>(key_.data());
  if (cipher_ == nullptr) {
    direction.keyed = base::extension::arc4_setup(&direction.arc4, key_bytes, static_cast<int>(key_.size()));
    return direction.keyed;
  }
  if (direction.context == nullptr) {
    direction.context = EVP_CIPHER_CTX_new();
    if (direction.context == nullptr) return false;
  } else {
    EVP_CIPHER_CTX_reset(direction.context);
  }
  // RC4 takes no IV; one is passed only to a cipher that has a use for it.
  const size_t iv_length = static_cast<size_t>(EVP_CIPHER_get_iv_length(cipher_));
  const unsigned char* iv = nullptr;
  if (iv_length > 0 && iv_.size() >= iv_length) iv = reinterpret_cast<const unsigned char*>(iv_.data());
  if (EVP_CipherInit_ex2(direction.context, cipher_, key_bytes, iv, encrypt ? 1 : 0, nullptr) != 1) {
    ERR_clear_error();
    return false;
  }
  direction.keyed = true;
  return true;
}

bool StreamMethod::Encrypt(const void* data, size_t size, std::string& out) {
  return Run(*encrypt_, data, size, out);
}

bool StreamMethod::Decrypt(const void* data, size_t size, std::string& out) {
  return Run(*decrypt_, data, size, out);
}

bool StreamMethod::Run(Direction& direction, const void* data, size_t size, std::string& out) {
  if (!direction.keyed) return false;
  // The input may be `out`'s own bytes (the in-place form): growing `out`
  // then cannot move them, since it is already `size` long.
  if (out.size() < size) out.resize(size);
  auto* output = reinterpret_cast<unsigned char*>(&out[0]);
  const auto* input = static_cast<const unsigned char*>(data);
  for (size_t offset = 0; offset < size;) {
    const size_t step = size - offset < kSlice ? size - offset : kSlice;
    if (direction.context == nullptr) {
      if (output + offset != input + offset) std::memmove(output + offset, input + offset, step);
      base::extension::arc4_crypt(&direction.arc4, output + offset, static_cast<int>(step));
    } else {
      int produced = 0;
      if (EVP_CipherUpdate(direction.context, output + offset, &produced, input + offset,
                           static_cast<int>(step)) != 1) {
        ERR_clear_error();
        out.resize(offset);
        return false;
      }
    }
    offset += step;
  }
  out.resize(size);
  return true;
}

// ---- HashMethod ----

HashMethod::HashMethod(EncryptMethod method) : digest_(FetchDigest(method)) {}

bool HashMethod::SetEncryptKey(const std::string&) { return true; }
bool HashMethod::SetDecryptKey(const std::string&) { return true; }
bool HashMethod::SetEncryptIvParameterSpec(const std::string&) { return true; }
bool HashMethod::SetDecryptIvParameterSpec(const std::string&) { return true; }
bool HashMethod::EnableEncryptPadding(bool, int) { return true; }
bool HashMethod::EnableDecryptPadding(bool, int) { return true; }

bool HashMethod::Encrypt(const void* data, size_t size, std::string& out) {
  if (digest_ == nullptr) return false;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data, size, digest, &length, digest_, nullptr) != 1) {
    ERR_clear_error();
    out.clear();
    return false;
  }
  out.assign(reinterpret_cast<const char*>(digest), length);
  return true;
}

bool HashMethod::Decrypt(const void*, size_t, std::string&) { return false; }

bool HashMethod::CreateKey(std::string&, std::string&) { return false; }

}  // namespace internal

// ---- Dummy_Encrypt ----

bool Dummy_Encrypt::SetEncryptKey(const std::string&) { return true; }
bool Dummy_Encrypt::SetDecryptKey(const std::string&) { return true; }
bool Dummy_Encrypt::SetEncryptIvParameterSpec(const std::string&) { return true; }
bool Dummy_Encrypt::SetDecryptIvParameterSpec(const std::string&) { return true; }
bool Dummy_Encrypt::EnableEncryptPadding(bool, int) { return true; }
bool Dummy_Encrypt::EnableDecryptPadding(bool, int) { return true; }

bool Dummy_Encrypt::Encrypt(const void* data, size_t size, std::string& out) {
  if (size == 0) {
    out.clear();
  } else {
    out.assign(static_cast<const char*>(data), size);
  }
  return true;
}

bool Dummy_Encrypt::Decrypt(const void* data, size_t size, std::string& out) {
  return Encrypt(data, size, out);
}

bool Dummy_Encrypt::CreateKey(std::string& key, std::string& key_copy) {
  return CreateRandomKey(key, key_copy);
}

}  // namespace nbase
