#include "core/core/chatroom_enter_data.h"

#include <memory>
#include <sstream>

#include "extension/encrypt/encrypt_impl.h"
#include "extension/encrypt/random_bytes.h"
#include "extension/json/json_reader.h"
#include "extension/strings/hex.h"

namespace base {
namespace core {

namespace {

constexpr size_t kKeyBytes = 24;  // AES-192
constexpr size_t kBlockHexDigits = 32;

// The process's key, made on first use. Kept for the life of the process
// (never destroyed, like the core registry), so that text handed out before a
// library's clean-up still reads after it; empty when the generator failed.
const std::string& ProcessKey() {
  static const std::string* const key = [] {
    auto* made = new std::string(kKeyBytes, '\0');
    if (!nbase::RandomBytes(&(*made)[0], made->size()))
      made->clear();
    return made;
  }();
  return *key;
}

std::unique_ptr<nbase::Encrypt_Impl> MakeCipher() {
  const std::string& key = ProcessKey();
  auto cipher = std::make_unique<nbase::Encrypt_Impl>();
  if (key.empty() || !cipher->SetMethod(nbase::ENC_AES192_ECB) || !cipher->SetEncryptKey(key))
    return nullptr;
  return cipher;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whole cipher blocks of hex digits, nothing else: the hex decoder itself
// would skip an odd last digit and stop quietly at a stray character.
bool IsBlockHex(const std::string& hex) {
  if (hex.empty() || hex.size() % kBlockHexDigits != 0)
    return false;
  for (char c : hex) {
    if (!IsHexDigit(c))
      return false;
  }
  return true;
}

}  // namespace

std::string EncipherEnterData(const std::string& plain) {
  std::unique_ptr<nbase::Encrypt_Impl> cipher = MakeCipher();
  std::string sealed;
  if (!cipher || !cipher->Encrypt(plain, sealed))
    return std::string();
  return nbase::BinaryToHexString(sealed);
}

bool DecipherEnterData(const std::string& hex, std::string* plain) {
  plain->clear();
  if (!IsBlockHex(hex))
    return false;
  std::unique_ptr<nbase::Encrypt_Impl> cipher = MakeCipher();
  // A failed decipher leaves the blocks it got through in its output.
  if (!cipher || !cipher->Decrypt(nbase::HexStringToBinary(hex), *plain)) {
    plain->clear();
    return false;
  }
  return true;
}

EnterDataRead ReadEnterData(const std::string& hex, Json::Value* data, std::string* missing) {
  *data = Json::Value();
  std::string plain;
  if (!DecipherEnterData(hex, &plain))
    return EnterDataRead::kUndecipherable;
  if (!base::extension::ParseJson(plain, *data) || !data->isObject()) {
    *data = Json::Value();
    return EnterDataRead::kNotObject;
  }
  for (const char* member : enter_data::kRequired) {
    if (!data->isMember(member)) {
      if (missing)
        *missing = member;
      return EnterDataRead::kMissingMember;
    }
  }
  return EnterDataRead::kOk;
}

}  // namespace core
}  // namespace base
