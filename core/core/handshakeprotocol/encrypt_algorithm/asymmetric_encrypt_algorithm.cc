#include "core/core/handshakeprotocol/encrypt_algorithm/asymmetric_encrypt_algorithm.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <zlib.h>

#include <algorithm>

#include "core/core/handshakeprotocol/encrypt_algorithm/asymmetric_key_store_default.h"
#include "core/core/handshakeprotocol/encrypt_algorithm/yub_sm2.h"
#include "core/core/config_defaults.h"
#include "core/core/private_server_setting.h"

namespace base {
namespace core {

namespace {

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
  return std::string(64 - hex.size(), '0') + hex;
}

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
    out.push_back(static_cast<char>(high << 4 | low));
  }
  return true;
}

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
  return nullptr;
}

int64_t IASymmetricEncryptAlgorithm::CalcCRC(const AsymmetricConfData& record) {
  const std::string text = WithoutHexPrefixes(record.module) + WithoutHexPrefixes(record.key2);
  return static_cast<int64_t>(
      crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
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
  use_test_ = setting.use_test;

  // The configured key, or this algorithm's own built-in one. The shared
  // setting is never filled in: another core may run another algorithm.
  AsymmetricConfData configured;
  configured.algorithm_index = GetIndex();
  if (setting.module.empty()) {
    configured.module = GetDefualtModule();
    configured.key2 = GetDefualtKey2();
    configured.version = GetDefualtKeyVersion();
  } else {
    configured.module = setting.module;
    configured.key2 = setting.key2;
    configured.version = setting.version;
  }
  configured.crc32 = CalcCRC(configured);

  AsymmetricConfData stored;
  if (store_ && store_->QueryConf(GetIndex(), stored) && stored.algorithm_index == GetIndex() &&
      (stored.version > configured.version ||
       (stored.version == configured.version && stored.crc32 == configured.crc32))) {
    record_ = stored;
  } else {
    record_ = configured;
    if (store_)
      (void)store_->WriteConf(record_);  // not kept: the key still serves this link
  }
  OnInit();
  return Check();
}

bool ASymmetricEncryptAlgorithmBase::Save() { return store_ && store_->WriteConf(record_); }

int32_t ASymmetricEncryptAlgorithmBase::UpDate(const AsymmetricConfData& record) {
  record_ = record;
  record_.crc32 = CalcCRC(record_);
  OnInit();
  return record_.version;
}

void ASymmetricEncryptAlgorithmBase::OnInit() { SetKeyVersion(record_.version); }

// ---------------------------------------------------------------------------

const char* const ASymmetricEncryptAlgorithm_RSA::kTestRSAModule = kDefaultTestRSAModule;
const char* const ASymmetricEncryptAlgorithm_RSA::kOnlineRSAModule = kDefaultOnlineRSAModule;
const char* const ASymmetricEncryptAlgorithm_RSA::kTestRSAExp = kDefaultTestRSAExp;
const char* const ASymmetricEncryptAlgorithm_RSA::kRSAExp = kDefaultRSAExp;
const int32_t ASymmetricEncryptAlgorithm_RSA::kTestRSAVersion = kDefaultTestRSAVersion;
const int32_t ASymmetricEncryptAlgorithm_RSA::kOnlineRSAVersion = kDefaultOnlineRSAVersion;

// The public key built from the record, made once per key rather than per
// handshake.
struct ASymmetricEncryptAlgorithm_RSA::PublicKey {
  EVP_PKEY* pkey = nullptr;
  size_t modulus_bytes = 0;
  ~PublicKey() { EVP_PKEY_free(pkey); }
};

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
  key_.reset();
}

namespace {

// An RSA public key from hex modulus and exponent; null when they do not make one.
EVP_PKEY* NewRsaPublicKey(const std::string& module_hex, const std::string& exponent_hex) {
  BIGNUM* n = HexToBignum(module_hex);
  BIGNUM* e = HexToBignum(exponent_hex);
  OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
  OSSL_PARAM* params = nullptr;
  EVP_PKEY_CTX* ctx = nullptr;
  EVP_PKEY* pkey = nullptr;
  if (n && e && builder && OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_N, n) == 1 &&
      OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_E, e) == 1 &&
      (params = OSSL_PARAM_BLD_to_param(builder)) != nullptr &&
      (ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr)) != nullptr &&
      EVP_PKEY_fromdata_init(ctx) == 1) {
    if (EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_PUBLIC_KEY, params) != 1)
      pkey = nullptr;
  }
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(builder);
  BN_free(n);
  BN_free(e);
  return pkey;
}

}  // namespace

bool ASymmetricEncryptAlgorithm_RSA::Encrypt(const std::string& plain, std::string& cipher) {
  cipher.clear();
  if (plain.empty())
    return false;
  if (!key_) {
    auto key = std::make_unique<PublicKey>();
    key->pkey = NewRsaPublicKey(GetConfData().module, GetConfData().key2);
    if (!key->pkey)
      return false;
    const int bytes = EVP_PKEY_get_size(key->pkey);
    if (bytes <= 11)
      return false;
    key->modulus_bytes = static_cast<size_t>(bytes);
    key_ = std::move(key);
  }

  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key_->pkey, nullptr);
  bool ok = ctx && EVP_PKEY_encrypt_init(ctx) == 1 &&
            EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1;
  const size_t chunk = std::min<size_t>(key_->modulus_bytes - 11, 117);
  const size_t chunks = (plain.size() + chunk - 1) / chunk;
  if (ok)
    cipher.resize(chunks * key_->modulus_bytes);
  size_t written = 0;
  for (size_t i = 0; ok && i < chunks; ++i) {
    const size_t offset = i * chunk;
    const size_t size = std::min(chunk, plain.size() - offset);
    size_t out_len = cipher.size() - written;
    ok = EVP_PKEY_encrypt(ctx, reinterpret_cast<unsigned char*>(&cipher[written]), &out_len,
                          reinterpret_cast<const unsigned char*>(plain.data() + offset),
                          size) == 1;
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
  if (plain.empty() || plain.size() > static_cast<size_t>(INT32_MAX) - 97 ||
      !HexToBytes("04" + Coordinate64(GetConfData().module) + Coordinate64(GetConfData().key2),
                  point))
    return false;
  cipher.resize(65 + plain.size() + 32);
  char* c1 = &cipher[0];
  char* c2 = c1 + 65;
  char* c3 = c2 + plain.size();
  if (yub_sm2_encrypt(plain.data(), static_cast<int>(plain.size()), point.data(), c1, c3, c2) !=
      kYubSm2Ok) {
    cipher.clear();
    return false;
  }
  return true;
}

}  // namespace core
}  // namespace base
