/*
 * Routes cipher and digest calls to one selected method object, and builds the hex digest helpers.
 * SetMethod takes an object from the cache or has CreateMethod build one, then shares it between
 * the cache and the current pointer; the forwarding calls use only that pointer. Keys, IVs and
 * padding therefore live in the method objects, not here, and must be set after the selection. The
 * SHA-1 helper goes through a temporary facade, while the MD5 helper bypasses it.
 */
#include "extension/encrypt/encrypt_impl.h"

#include "extension/encrypt/encrypt_methods.h"
#include "extension/encrypt/md5.h"
#include "extension/strings/hex.h"

namespace nbase {

Encrypt_Impl::Encrypt_Impl() {
  for (EncryptMethod method :
       {ENC_NONE, ENC_RESERVED_300, ENC_RC4, ENC_SM4_ECB, ENC_RC2_ECB, ENC_CAST5_ECB, ENC_AES128_ECB,
        ENC_AES128_CBC, ENC_AES192_ECB, ENC_AES256_ECB, ENC_AES256_CBC, ENC_DES_ECB, ENC_RESERVED_100,
        ENC_MD4, ENC_MD5, ENC_HASH_103, ENC_SHA1, ENC_HASH_105, ENC_HASH_106}) {
    // Only the presence of the number counts; CreateMethod never reads the 1. A number plugged in
    // through AddMethod needs no entry, because SetMethod searches the cache first.
    accepted_[method] = 1;
  }
}

Encrypt_Impl::~Encrypt_Impl() = default;

// The key reaches the current method alone. After a switch to another method, that one still has
// whatever key it had before.
bool Encrypt_Impl::SetEncryptKey(const std::string& key) {
  return current_ && current_->SetEncryptKey(key);
}

bool Encrypt_Impl::SetDecryptKey(const std::string& key) {
  return current_ && current_->SetDecryptKey(key);
}

bool Encrypt_Impl::SetEncryptIvParameterSpec(const std::string& iv) {
  return current_ && current_->SetEncryptIvParameterSpec(iv);
}

bool Encrypt_Impl::SetDecryptIvParameterSpec(const std::string& iv) {
  return current_ && current_->SetDecryptIvParameterSpec(iv);
}

bool Encrypt_Impl::EnableEncryptPadding(bool override, int padding) {
  return current_ && current_->EnableEncryptPadding(override, padding);
}

bool Encrypt_Impl::EnableDecryptPadding(bool override, int padding) {
  return current_ && current_->EnableDecryptPadding(override, padding);
}

EncryptMethod Encrypt_Impl::Type() const { return current_ ? current_->Type() : ENC_NONE; }

bool Encrypt_Impl::Encrypt(std::string& data) { return current_ && current_->Encrypt(data); }

bool Encrypt_Impl::Decrypt(std::string& data) { return current_ && current_->Decrypt(data); }

// With no method selected the call stops at the null check and `out` keeps its old content, so
// only the result tells failure from success.
bool Encrypt_Impl::Encrypt(const std::string& in, std::string& out) {
  return current_ && current_->Encrypt(in, out);
}

bool Encrypt_Impl::Decrypt(const std::string& in, std::string& out) {
  return current_ && current_->Decrypt(in, out);
}

bool Encrypt_Impl::Encrypt(const void* data, size_t size, std::string& out) {
  return current_ && current_->Encrypt(data, size, out);
}

bool Encrypt_Impl::Decrypt(const void* data, size_t size, std::string& out) {
  return current_ && current_->Decrypt(data, size, out);
}

bool Encrypt_Impl::CreateKey(std::string& key, std::string& key_copy) {
  return current_ && current_->CreateKey(key, key_copy);
}

bool Encrypt_Impl::SetPaddingMode(int mode) { return current_ && current_->SetPaddingMode(mode); }

bool Encrypt_Impl::SetMethod(EncryptMethod method) {
  auto cached = methods_.find(method);
  if (cached != methods_.end()) {
    current_ = cached->second;
    return true;
  }
  std::shared_ptr<EncryptMethodInterface> created = CreateMethod(method);
  if (!created) return false;
  // Copy the pointer before the move below empties `created`; the cache and current_ then share
  // one object.
  current_ = created;
  return AddMethod(std::move(created));
}

void Encrypt_Impl::ListSupportMethods(std::list<EncryptMethod>& methods) {
  // Accepted numbers that were never selected or added do not appear, so a new facade lists
  // nothing.
  for (const auto& entry : methods_) methods.push_back(entry.first);
}

bool Encrypt_Impl::AddMethod(std::shared_ptr<EncryptMethodInterface> method) {
  if (!method) return false;
  const EncryptMethod type = method->Type();
  // Replacing the entry of the selected method leaves current_ on the old object until SetMethod
  // is called again.
  methods_[type] = std::move(method);
  return true;
}

bool Encrypt_Impl::RemoveMethod(EncryptMethod method) {
  // Selecting a removed built-in number later creates a new object without the earlier key; a
  // removed plugged-in number outside the accepted set makes SetMethod fail.
  methods_.erase(method);
  return true;
}

std::unique_ptr<EncryptMethodInterface> Encrypt_Impl::CreateMethod(EncryptMethod method) {
  if (accepted_.find(method) == accepted_.end()) return nullptr;
  switch (method) {
    case ENC_NONE: return std::make_unique<Dummy_Encrypt>();
    case ENC_RC4: return std::make_unique<Openssl_Encrypt_Stream<ENC_RC4>>();
    case ENC_RC2_ECB: return std::make_unique<Openssl_Encrypt_Symmetry_Key<ENC_RC2_ECB>>();
    case ENC_CAST5_ECB: return std::make_unique<Openssl_Encrypt_Symmetry_Key<ENC_CAST5_ECB>>();
    case ENC_AES128_ECB: return std::make_unique<Openssl_Encrypt_Symmetry_Key<ENC_AES128_ECB>>();
    case ENC_AES192_ECB: return std::make_unique<Openssl_Encrypt_Symmetry_Key<ENC_AES192_ECB>>();
    case ENC_AES256_ECB: return std::make_unique<Openssl_Encrypt_Symmetry_Key<ENC_AES256_ECB>>();
    case ENC_DES_ECB: return std::make_unique<Openssl_Encrypt_Symmetry_Key<ENC_DES_ECB>>();
    case ENC_AES128_CBC: return std::make_unique<Openssl_Encrypt_Symmetry_Key<ENC_AES128_CBC>>();
    case ENC_AES256_CBC: return std::make_unique<Openssl_Encrypt_Symmetry_Key<ENC_AES256_CBC>>();
    case ENC_SM4_ECB: return std::make_unique<Openssl_Encrypt_Symmetry_Key<ENC_SM4_ECB>>();
    case ENC_MD4: return std::make_unique<Openssl_Encrypt_Hash<ENC_MD4>>();
    case ENC_MD5: return std::make_unique<Openssl_Encrypt_Hash<ENC_MD5>>();
    // 103, 105 and 106 get an object although no algorithm is listed for them, so a successful
    // SetMethod does not promise a working digest.
    case ENC_HASH_103: return std::make_unique<Openssl_Encrypt_Hash<ENC_HASH_103>>();
    case ENC_SHA1: return std::make_unique<Openssl_Encrypt_Hash<ENC_SHA1>>();
    case ENC_HASH_105: return std::make_unique<Openssl_Encrypt_Hash<ENC_HASH_105>>();
    case ENC_HASH_106: return std::make_unique<Openssl_Encrypt_Hash<ENC_HASH_106>>();
    default: return nullptr;  // 100, 300: accepted, but no method
  }
}

}  // namespace nbase

namespace base {
namespace extension {

namespace {

// The local facade shares no state between calls. Hex doubles the length, so the 20 bytes of SHA-1
// give 40 characters; an empty string means failure, since even empty input has a full digest.
std::string HexDigest(nbase::EncryptMethod method, const std::string& data) {
  nbase::Encrypt_Impl facade;
  std::string digest;
  if (!facade.SetMethod(method) || !facade.Encrypt(data, digest)) return std::string();
  return nbase::BinaryToHexString(digest);
}

}  // namespace

std::string GetMD5(const std::string& data) {
  // The foundation's own MD5 gives the same text without a cipher facade
  // built per call, which costs several times the digest of a short text.
  char text[33];
  if (md5compute(data.data(), data.size(), &text) != 0) return std::string();
  // Takes the 32 hex digits and leaves out the last byte of the buffer.
  return std::string(text, 32);
}

std::string GetSHA1(const std::string& data) { return HexDigest(nbase::ENC_SHA1, data); }

}  // namespace extension
}  // namespace base
