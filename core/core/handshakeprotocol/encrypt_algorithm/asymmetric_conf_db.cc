/*
 * Keeps public keys in an SQLite table, one row for each algorithm index, and ties that table to a
 * file in the application data folder. The AsymmetricDB singleton opens the file when it is
 * constructed, and DefaultAsymmetricKeyStore hands out the table object inside it. Reading,
 * writing and clearing take the same recursive lock, so each runs whole with respect to the
 * others.
 */
#include "core/core/handshakeprotocol/encrypt_algorithm/asymmetric_conf_db.h"

#include "core/core/handshakeprotocol/encrypt_algorithm/asymmetric_key_store_default.h"
#include "extension/db/sqlite_statement.h"
#include "extension/file_util/path_util.h"
#include "extension/log/log.h"

namespace base {
namespace core {

// The primary key on algorithm_index is what makes the INSERT OR REPLACE in WriteConf overwrite
// the former key instead of adding a second row.
AsymmetricConfDB::AsymmetricConfDB()
    : ConfDB(std::string(),
             {"CREATE TABLE IF NOT EXISTS conf_data(algorithm_index INTEGER PRIMARY KEY, module "
              "TEXT, key2 TEXT, version INTEGER, crc32 INTEGER, ext TEXT)"}) {}

AsymmetricConfDB::~AsymmetricConfDB() = default;

bool AsymmetricConfDB::WriteConf(const AsymmetricConfData& record) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  base::db::SQLiteStatement statement;
  int result = db_.Query(statement,
                         "INSERT OR REPLACE INTO conf_data(algorithm_index,module, key2,version, "
                         "crc32,ext) VALUES (?,?, ?,?, ?,?);");
  if (result == kSqliteOk) {
    // Parameters count from 1 in the order of the column list, whereas the columns read in
    // QueryConf count from 0. The bound text belongs to the record, which outlives the statement.
    statement.BindInt(1, record.algorithm_index);
    statement.BindText(2, record.module.c_str(), static_cast<int>(record.module.size()));
    statement.BindText(3, record.key2.c_str(), static_cast<int>(record.key2.size()));
    statement.BindInt(4, record.version);
    statement.BindInt64(5, record.crc32);
    statement.BindText(6, record.ext.c_str(), static_cast<int>(record.ext.size()));
    result = statement.NextRow();
  }
  // The result is that of the preparation if it failed, otherwise that of the step, so one test
  // covers both.
  if (!StepSucceeded(result)) {
    YLOG_ERR("error: insert config data, reason : {0}") << result;
    return false;
  }
  return true;
}

bool AsymmetricConfDB::QueryConf(int32_t algorithm_index, AsymmetricConfData& out) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  base::db::SQLiteStatement statement;
  if (db_.Query(statement,
                "SELECT algorithm_index, module, key2, version, crc32, ext FROM conf_data "
                "WHERE algorithm_index = ? ") != kSqliteOk)
    return false;
  statement.BindInt(1, algorithm_index);
  // An empty result and a failed step both end here, before out is written.
  if (statement.NextRow() != kSqliteRow)
    return false;
  // A NULL column reads as an empty string; the byte count gives the length, so the text is not
  // cut at a zero byte.
  auto text = [&statement](int column) {
    const char* value = statement.GetTextField(column);
    return value ? std::string(value, static_cast<size_t>(statement.GetBytesField(column)))
                 : std::string();
  };
  out.algorithm_index = statement.GetIntField(0);
  out.module = text(1);
  out.key2 = text(2);
  out.version = statement.GetIntField(3);
  out.crc32 = statement.GetInt64Field(4);
  out.ext = text(5);
  return true;
}

bool AsymmetricConfDB::ClearConf() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return db_.Query("DELETE FROM conf_data") == kSqliteOk;
}

const char AsymmetricDB::kAsymmetricDBFileName[] = "key_conf.db";

std::string AsymmetricDB::GetKeyFilePath() {
  // The name is appended as it stands, so the folder path has to end with its separator.
  return base::extension::GetAppDataPath() + kAsymmetricDBFileName;
}

AsymmetricDB::AsymmetricDB() {
  // A store that cannot be opened leaves every statement failing: the
  // configured or built-in key then serves without being kept.
  const std::string folder = base::extension::GetAppDataPath();
  if (!folder.empty() && base::extension::CreateDirectoryRecursively(folder))
    (void)db_.CreateDBFile(GetKeyFilePath());
}

// The singleton keeps owning the store; the caller only borrows the pointer.
AsymmetricKeyStore* DefaultAsymmetricKeyStore() { return AsymmetricDB::GetInstance()->store(); }

}  // namespace core
}  // namespace base
