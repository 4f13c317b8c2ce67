/*
 * Opens, checks and closes a SQLite file under one recursive lock; a derived store supplies the
 * key and the creation statements, then runs its own queries on the same connection and lock.
 */
#include "core/core/handshakeprotocol/encrypt_algorithm/conf_db.h"

#include <utility>

namespace base {
namespace core {

namespace {

// Read-write, create, full mutex.
constexpr int kOpenFlags = 0x10006;

}  // namespace

ConfDB::ConfDB(std::string key, std::vector<std::string> create_sqls)
    : key_(std::move(key)), create_sqls_(std::move(create_sqls)) {}

ConfDB::~ConfDB() { Close(); }

bool ConfDB::CreateDBFile(const std::string& path) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (db_.IsValid())
    (void)db_.Close();
  if (!db_.Open(path.c_str(), key_, kOpenFlags))
    return false;
  bool created = true;
  // The query stands before "&& created", so the later statements still run after one has failed.
  for (const std::string& sql : create_sqls_)
    created = db_.Query(sql.c_str()) == kSqliteOk && created;
  return created;
}

void ConfDB::Close() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (db_.IsValid())
    (void)db_.Close();
}

bool ConfDB::IsValid() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return db_.IsValid();
}

}  // namespace core
}  // namespace base
