/*
 * Keeps an RSA modulus, its version and a check value in a SQLite table, and chooses between that
 * stored key and the internal one. SaveRSAConfig fills the singleton's record and has it written
 * to the file; ReadRSAConfig loads the row back and weighs its version against the internal one.
 * The internal key comes from the private-server setting or the built-in modulus. RSAEncrypt
 * stands apart from the store and works with the modulus its caller passes.
 */
#include "core/core/handshakeprotocol/encrypt_algorithm/rsa_config.h"

#include <zlib.h>

#include "core/core/config_defaults.h"
#include "core/core/handshakeprotocol/encrypt_algorithm/rsa_public_key.h"
#include "core/core/private_server_setting.h"
#include "extension/db/sqlite_statement.h"
#include "extension/file_util/file_util.h"
#include "extension/file_util/path_util.h"
#include "extension/log/log.h"

namespace base {
namespace core {

// Never destroyed: a link thread may open the store while the process exits.
const std::vector<std::string>& kRSAConfDataSQLs = *new std::vector<std::string>{
    "CREATE TABLE IF NOT EXISTS rsa_conf_data(module TEXT PRIMARY KEY, version INTEGER, "
    "crc32 INTEGER)"};

RSAConfDB::RSAConfDB() : ConfDB(kDefaultRSAConfDBKey, kRSAConfDataSQLs) {}

bool RSAConfDB::WriteRSAConf(const RSAConfData& record) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  base::db::SQLiteStatement statement;
  int result =
      db_.Query(statement, "INSERT INTO rsa_conf_data(module, version, crc32) VALUES (?, ?, ?);");
  if (result == kSqliteOk) {
    // Bound parameters count from 1, while the columns read in QueryRSAConf count from 0.
    statement.BindText(1, record.module.c_str(), static_cast<int>(record.module.size()));
    statement.BindInt(2, record.version);
    statement.BindInt64(3, record.crc32);
    result = statement.NextRow();
  }
  if (!StepSucceeded(result)) {
    YLOG_ERR("error: insert rsa config data, reason : {0}") << result;
    return false;
  }
  return true;
}

bool RSAConfDB::QueryRSAConf(RSAConfData& record) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  base::db::SQLiteStatement statement;
  if (db_.Query(statement, "SELECT module, version, crc32 FROM rsa_conf_data") != kSqliteOk ||
      statement.NextRow() != kSqliteRow)
    return false;
  // A null text becomes an empty module, which IsValidConfig then rejects.
  const char* module = statement.GetTextField(0);
  record.module = module ? std::string(module, static_cast<size_t>(statement.GetBytesField(0)))
                         : std::string();
  record.version = statement.GetIntField(1);
  record.crc32 = statement.GetInt64Field(2);
  return true;
}

bool RSAConfDB::ClearRSAConf() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  base::db::SQLiteStatement statement;
  if (db_.Query(statement, "DELETE FROM rsa_conf_data") != kSqliteOk)
    return true;
  return statement.NextRow() != kSqliteRow;
}

const char RSAConfig::kRSAConfigFileName[] = "config.db";

std::string RSAConfig::GetFilePath() {
  return base::extension::GetAppDataPath() + kRSAConfigFileName;
}

// The check value is computed here, so a record set this way fails IsValidConfig only when the
// module is empty.
bool RSAConfig::Init(const std::string& module, int32_t version) {
  data_.module = module;
  data_.version = version;
  data_.crc32 = CalcCRC(module, version);
  return true;
}

int64_t RSAConfig::CalcCRC(const std::string& module, int32_t version) {
  // Module "00AB" with version 12 is summed as the text "00AB12", so the check value covers both
  // fields.
  const std::string text = module + std::to_string(version);
  return static_cast<int64_t>(
      crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

bool RSAConfig::IsValidConfig() const {
  if (!data_.module.empty() && data_.crc32 == CalcCRC(data_.module, data_.version))
    return true;
  YLOG_ERR("Invalid Module");
  return false;
}

bool RSAConfig::Save() {
  // An invalid record is refused before the file is opened or its old row deleted.
  if (!IsValidConfig())
    return false;
  if (!db_.IsValid()) {
    const std::string folder = base::extension::GetAppDataPath();
    if (folder.empty() || !base::extension::CreateDirectoryRecursively(folder) ||
        !db_.CreateDBFile(GetFilePath()))
      return false;
  }
  // The old row has to go first: module is the primary key, and QueryRSAConf reads only the first
  // row it gets.
  return db_.ClearRSAConf() && db_.WriteRSAConf(data_);
}

bool RSAConfig::ReadLocalConfig() {
  const std::string path = GetFilePath();
  // Opening would create a missing file, so its presence is tested before the load.
  if (!nbase::FilePathIsExist(path, false))
    return false;
  if (!db_.IsValid() && !db_.Load(path))
    return false;
  // Reading into a local leaves data_ as it was when the table has no row; the result then speaks
  // for that earlier record.
  RSAConfData stored;
  if (db_.QueryRSAConf(stored))
    data_ = stored;
  return IsValidConfig();
}

std::string GetInternalModule() {
  const PrivateServerSetting* setting = PrivateServerSetting::GetInstance();
  if (setting->private_flag_) {
    if (!setting->nego_key_enca_key_parta_.empty())
      return setting->nego_key_enca_key_parta_;
    YLOG_WAR("private key module empty, use default");
  }
  return std::string("00") + kDefaultOnlineRSAModule;
}

int GetInternalVersion() {
  const PrivateServerSetting* setting = PrivateServerSetting::GetInstance();
  if (!setting->private_flag_)
    return 0;
  if (setting->nego_key_enca_key_version_ >= 0)
    return setting->nego_key_enca_key_version_;
  YLOG_WAR("private key version invalid, use default");
  return 0;
}

void SaveRSAConfig(const std::string& module, int version) {
  if (module.empty()) {
    YLOG_ERR("Empty Hex Module");
    return;
  }
  RSAConfig* config = RSAConfig::GetInstance();
  config->Init(module, version);
  if (!config->Save())
    YLOG_ERR("Save RSA Config Failed");
}

void ReadRSAConfig(std::string& module, int& version) {
  RSAConfig* config = RSAConfig::GetInstance();
  (void)config->ReadLocalConfig();
  // The read result is ignored because validity is tested here, so a record already in memory can
  // serve when the file cannot be read. The stored version must be strictly higher: 3 wins over an
  // internal 2, but at 3 against 3 the internal key is used.
  if (config->IsValidConfig() && GetInternalVersion() < config->data().version) {
    module = config->data().module;
    version = config->data().version;
    return;
  }
  module = GetInternalModule();
  version = GetInternalVersion();
}

bool RSAEncrypt(const std::string& plain, const std::string& hex_modulus, std::string& out) {
  out.clear();
  RsaPublicKey key;
  // Passing the whole modulus size as max_chunk leaves the padding limit inside Encrypt to decide:
  // a 128-byte modulus gives chunks of 117 bytes.
  return key.Init(hex_modulus, "10001") && key.Encrypt(plain, key.modulus_bytes(), out);
}

}  // namespace core
}  // namespace base
