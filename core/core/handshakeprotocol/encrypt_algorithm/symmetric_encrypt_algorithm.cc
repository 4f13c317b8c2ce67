#include "core/core/handshakeprotocol/encrypt_algorithm/symmetric_encrypt_algorithm.h"

#include "extension/encrypt/encrypt_impl.h"
#include "extension/encrypt/random_bytes.h"

namespace base {
namespace core {

namespace {

// A link takes a unit whole or not at all: a facade that fails part way (a
// padding check that does not hold) leaves the blocks before the last in
// `out`, and those must not reach the link as plain text.
bool RunWhole(nbase::EncryptInterface* facade, bool encrypt, const void* data, size_t size,
              std::string& out) {
  const bool ok = facade && (size == 0 || data) &&
                  (encrypt ? facade->Encrypt(data, size, out) : facade->Decrypt(data, size, out));
  if (!ok)
    out.clear();
  return ok;
}

}  // namespace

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
    nbase::EncryptMethod method, size_t key_length)
    : ISymmetricEncryptAlgorithm(index),
      warpper_type_(warpper_type),
      method_(method),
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
  decrypt_.reset();
  encrypt_.reset();
  key_.clear();
  // The facades would fit any other length to the cipher's by hashing it,
  // which the peer does not do.
  if (key.size() != key_length_)
    return false;
  // New facades: a new key starts both directions afresh, RC4 keystreams too.
  auto decrypt = std::make_shared<nbase::Encrypt_Impl>();
  auto encrypt = std::make_shared<nbase::Encrypt_Impl>();
  if (!decrypt->SetMethod(method_) || !encrypt->SetMethod(method_) ||
      !decrypt->SetDecryptKey(key) || !encrypt->SetEncryptKey(key))
    return false;
  decrypt_ = std::move(decrypt);
  encrypt_ = std::move(encrypt);
  key_ = key;
  OnInit();
  return true;
}

void SymmetricEncryptAlgorithmBase::EnablePadding() {
  // The block methods take any padding setting; only a missing facade fails.
  if (decrypt_)
    (void)decrypt_->EnableDecryptPadding(true, 1);
  if (encrypt_)
    (void)encrypt_->EnableEncryptPadding(true, 1);
}

bool SymmetricEncryptAlgorithmBase::Encrypt(const void* data, size_t size, std::string& out) {
  return RunWhole(encrypt_.get(), true, data, size, out);
}

bool SymmetricEncryptAlgorithmBase::Decrypt(const void* data, size_t size, std::string& out) {
  return RunWhole(decrypt_.get(), false, data, size, out);
}

}  // namespace core
}  // namespace base
