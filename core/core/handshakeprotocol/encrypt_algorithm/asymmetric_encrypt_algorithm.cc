/*
 * Chooses the public key for a key exchange and enciphers with it, by RSA or SM2. Init weighs the
 * configured or built-in key against the stored one, keeps the winner in record_ and writes it
 * back when the stored one lost. OnInit then prepares the chosen key, which for RSA means building
 * the key object that Encrypt uses. UpDate replaces the key later along the same path, but leaves
 * the store alone until Save is called.
 */
#include "core/core/handshakeprotocol/encrypt_algorithm/asymmetric_encrypt_algorithm.h"

#include <zlib.h>

#include <algorithm>

#include "core/core/handshakeprotocol/encrypt_algorithm/asymmetric_key_store_default.h"
#include "core/core/handshakeprotocol/encrypt_algorithm/rsa_public_key.h"
#include "core/core/handshakeprotocol/encrypt_algorithm/yub_sm2.h"
#include "core/core/config_defaults.h"
#include "core/core/private_server_setting.h"

namespace base {
namespace core {

namespace {

// Plaintext bytes per RSA block of the handshake, whatever the modulus.
constexpr size_t kMaxRsaChunk = 117;

// Prefixes are removed wherever they stand, not only at the front: "0x1F0x2A" becomes "1F2A". The
// search goes on from the place of the erased text.
std::string WithoutHexPrefixes(std::string text) {
  for (const char* prefix : {"0x", "0X"}) {
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at))
      text.erase(at, 2);
  }
  return text;
}

// Exactly 64 hex characters: a shorter text padded on the left with 0, a
// longer one cut to its first 64.
std::string Coordinate64(const std::string& hex) {
  if (hex.size() >= 64)
    return hex.substr(0, 64);
  // Zeros on the left do not change the number, so "1F" becomes 62 zeros followed by "1F".
  return std::string(64 - hex.size(), '0') + hex;
}

// Fails on an odd length or a character that is not a hex digit. In the latter case out still
// holds the bytes before it, so it is usable only when true is answered.
bool HexToBytes(const std::string& hex, std::string& out) {
  out.clear();
  if (hex.size() % 2)
    return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9')
      return c - '0';
    if (c >= 'a' && c <= 'f')
      return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
      return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = nibble(hex[i]), low = nibble(hex[i + 1]);
    if (high < 0 || low < 0)
      return false;
    // The first digit gives the upper four bits: "4F" becomes 4 * 16 + 15 = 79.
    out.push_back(static_cast<char>(high << 4 | low));
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------

AsymmetricKeySetting AsymmetricKeySetting::FromPrivateServerSetting() {
  const PrivateServerSetting* shared = PrivateServerSetting::GetInstance();
  AsymmetricKeySetting setting;
  setting.module = shared->nego_key_enca_key_parta_;
  setting.key2 = shared->nego_key_enca_key_partb_;
  setting.version = shared->nego_key_enca_key_version_;
  setting.use_test = shared->use_test_;
  return setting;
}

std::shared_ptr<IASymmetricEncryptAlgorithm> IASymmetricEncryptAlgorithm::MakeSharedAlgorithm(
    ASymmetricEncryptAlgorithmIndex index) {
  switch (index) {
    case kASymmetricRSA:
      return std::make_shared<ASymmetricEncryptAlgorithm_RSA>();
    case kASymmetricSM2:
      return std::make_shared<ASymmetricEncryptAlgorithm_SM2>();
  }
  // Reached for an index that is neither RSA nor SM2, such as one cast from a record; callers have
  // to test for null.
  return nullptr;
}

int64_t IASymmetricEncryptAlgorithm::CalcCRC(const AsymmetricConfData& record) {
  // Without the prefixes, "0x12" and "12" give the same checksum. Upper and lower case hex digits
  // still give different ones.
  const std::string text = WithoutHexPrefixes(record.module) + WithoutHexPrefixes(record.key2);
  return static_cast<int64_t>(
      crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

// Tries the key on a fresh algorithm object by enciphering one full block of 117 bytes. It goes
// through UpDate rather than Init, so neither the store nor the shared setting is consulted.
bool IASymmetricEncryptAlgorithm::CanEncryptWith(const AsymmetricConfData& record) {
  std::shared_ptr<IASymmetricEncryptAlgorithm> trial =
      MakeSharedAlgorithm(static_cast<ASymmetricEncryptAlgorithmIndex>(record.algorithm_index));
  if (!trial)
    return false;
  trial->UpDate(record);
  std::string cipher;
  return trial->Encrypt(std::string(kMaxRsaChunk, 'k'), cipher);
}

// ---------------------------------------------------------------------------

ASymmetricEncryptAlgorithmBase::ASymmetricEncryptAlgorithmBase(
    ASymmetricEncryptAlgorithmIndex index)
    : IASymmetricEncryptAlgorithm(index) {}

ASymmetricEncryptAlgorithmBase::~ASymmetricEncryptAlgorithmBase() = default;

bool ASymmetricEncryptAlgorithmBase::Init() {
  return Init(AsymmetricKeySetting::FromPrivateServerSetting(), DefaultAsymmetricKeyStore());
}

bool ASymmetricEncryptAlgorithmBase::Init(const AsymmetricKeySetting& setting,
                                          AsymmetricKeyStore* store) {
  store_ = store;
  // Has to be set before the built-in key is asked for below, since the GetDefualt methods choose
  // between test and online keys by it.
  use_test_ = setting.use_test;

  // The configured key, or this algorithm's own built-in one. The shared
  // setting is never filled in: another core may run another algorithm.
  AsymmetricConfData configured;
  configured.algorithm_index = GetIndex();
  // The module alone decides. When it is empty, all three values come from the built-in key, even
  // if the setting holds a key2 or a version, so parts of two keys are not mixed.
  if (setting.module.empty()) {
    configured.module = GetDefualtModule();
    configured.key2 = GetDefualtKey2();
    configured.version = GetDefualtKeyVersion();
  } else {
    configured.module = setting.module;
    configured.key2 = setting.key2;
    configured.version = setting.version;
  }
  // Computed here because neither source carries a checksum; the comparison with the stored key
  // needs it.
  configured.crc32 = CalcCRC(configured);

  AsymmetricConfData stored;
  // With a configured version of 3, a stored 4 wins and a stored 2 is replaced. At an equal 3 the
  // stored key stays only if the checksums match, so a key changed without a new version still
  // takes effect.
  if (store_ && store_->QueryConf(GetIndex(), stored) && stored.algorithm_index == GetIndex() &&
      (stored.version > configured.version ||
       (stored.version == configured.version && stored.crc32 == configured.crc32))) {
    record_ = stored;
  } else {
    record_ = configured;
    if (store_)
      (void)store_->WriteConf(record_);  // not kept: the key still serves this link
  }
  // Virtual: it must follow the choice of record_, as the RSA override builds its key from it.
  OnInit();
  return Check();
}

// False without a store as well as when the write fails.
bool ASymmetricEncryptAlgorithmBase::Save() { return store_ && store_->WriteConf(record_); }

int32_t ASymmetricEncryptAlgorithmBase::UpDate(const AsymmetricConfData& record) {
  record_ = record;
  // The checksum is worked out again from the key text, so whatever the given record carried there
  // is ignored.
  record_.crc32 = CalcCRC(record_);
  OnInit();
  return record_.version;
}

// The RSA override calls this first and then builds its key, so the version is set even if that
// key does not build.
void ASymmetricEncryptAlgorithmBase::OnInit() { SetKeyVersion(record_.version); }

// ---------------------------------------------------------------------------

const char* const ASymmetricEncryptAlgorithm_RSA::kTestRSAModule = kDefaultTestRSAModule;
const char* const ASymmetricEncryptAlgorithm_RSA::kOnlineRSAModule = kDefaultOnlineRSAModule;
const char* const ASymmetricEncryptAlgorithm_RSA::kTestRSAExp = kDefaultTestRSAExp;
const char* const ASymmetricEncryptAlgorithm_RSA::kRSAExp = kDefaultRSAExp;
const int32_t ASymmetricEncryptAlgorithm_RSA::kTestRSAVersion = kDefaultTestRSAVersion;
const int32_t ASymmetricEncryptAlgorithm_RSA::kOnlineRSAVersion = kDefaultOnlineRSAVersion;

ASymmetricEncryptAlgorithm_RSA::ASymmetricEncryptAlgorithm_RSA()
    : ASymmetricEncryptAlgorithmBase(kASymmetricRSA) {}

ASymmetricEncryptAlgorithm_RSA::~ASymmetricEncryptAlgorithm_RSA() = default;

std::string ASymmetricEncryptAlgorithm_RSA::GetDefualtModule() const {
  return use_test() ? kTestRSAModule : kOnlineRSAModule;
}

std::string ASymmetricEncryptAlgorithm_RSA::GetDefualtKey2() const {
  return use_test() ? kTestRSAExp : kRSAExp;
}

int32_t ASymmetricEncryptAlgorithm_RSA::GetDefualtKeyVersion() const {
  return use_test() ? kTestRSAVersion : kOnlineRSAVersion;
}

void ASymmetricEncryptAlgorithm_RSA::OnInit() {
  ASymmetricEncryptAlgorithmBase::OnInit();
  // Built once per key, when the key is chosen (as the link is made), not at
  // the handshake that waits for it. A key that does not build leaves none:
  // every encipherment then fails, as it would have at the handshake.
  key_.reset();
  // Built in a local and moved over only on success, so a non-null key_ means that its Init
  // succeeded.
  auto key = std::make_unique<RsaPublicKey>();
  if (key->Init(GetConfData().module, GetConfData().key2))
    key_ = std::move(key);
}

bool ASymmetricEncryptAlgorithm_RSA::Encrypt(const std::string& plain, std::string& cipher) {
  cipher.clear();
  // Without a built key the answer is false and the cipher stays empty.
  return key_ && key_->Encrypt(plain, kMaxRsaChunk, cipher);
}

// ---------------------------------------------------------------------------

const char* const ASymmetricEncryptAlgorithm_SM2::kTestSM2X = kDefaultTestSM2X;
const char* const ASymmetricEncryptAlgorithm_SM2::kOnlineSM2X = kDefaultOnlineSM2X;
const char* const ASymmetricEncryptAlgorithm_SM2::kTestSM2Y = kDefaultTestSM2Y;
const char* const ASymmetricEncryptAlgorithm_SM2::kOnlineSM2Y = kDefaultOnlineSM2Y;
const int32_t ASymmetricEncryptAlgorithm_SM2::kTestSM2Version = kDefaultTestSM2Version;
const int32_t ASymmetricEncryptAlgorithm_SM2::kOnlineSM2Version = kDefaultOnlineSM2Version;

ASymmetricEncryptAlgorithm_SM2::ASymmetricEncryptAlgorithm_SM2()
    : ASymmetricEncryptAlgorithmBase(kASymmetricSM2) {}

std::string ASymmetricEncryptAlgorithm_SM2::GetDefualtModule() const {
  return use_test() ? kTestSM2X : kOnlineSM2X;
}

std::string ASymmetricEncryptAlgorithm_SM2::GetDefualtKey2() const {
  return use_test() ? kTestSM2Y : kOnlineSM2Y;
}

int32_t ASymmetricEncryptAlgorithm_SM2::GetDefualtKeyVersion() const {
  return use_test() ? kTestSM2Version : kOnlineSM2Version;
}

bool ASymmetricEncryptAlgorithm_SM2::Encrypt(const std::string& plain, std::string& cipher) {
  cipher.clear();
  std::string point;
  // The 97 bytes are the 65 and 32 that the cipher adds to the plaintext, so the total still fits
  // an int. The "04" marks an uncompressed point: one byte, then 32 each for X and Y, 65 in all. A
  // coordinate with a character that is not hex fails here too.
  if (plain.empty() || plain.size() > static_cast<size_t>(INT32_MAX) - 97 ||
      !HexToBytes("04" + Coordinate64(GetConfData().module) + Coordinate64(GetConfData().key2),
                  point))
    return false;
  // The output is laid out as point, enciphered text, digest. For 16 bytes of plaintext that is 65
  // + 16 + 32 = 113, with the text at offset 65 and the digest at 81.
  cipher.resize(65 + plain.size() + 32);
  char* c1 = &cipher[0];
  char* c2 = c1 + 65;
  char* c3 = c2 + plain.size();
  // The digest pointer comes before the text pointer in this call, unlike their order in the
  // buffer; swapping them would write each part to the wrong place.
  if (yub_sm2_encrypt(plain.data(), static_cast<int>(plain.size()), point.data(), c1, c3, c2) !=
      kYubSm2Ok) {
    // Drops the sized buffer, so that a failed call does not leave bytes that look like a cipher.
    cipher.clear();
    return false;
  }
  return true;
}

}  // namespace core
}  // namespace base
