#ifndef YUB_SERVICE_DB_BIZ_SERVICE_DATABASE_H_
#define YUB_SERVICE_DB_BIZ_SERVICE_DATABASE_H_

#include <string>

#include "yub_service/db/biz_database.h"

namespace yub {
namespace service {

// Where the logged-in user's stores live: core 0's user folder followed by
// the file name; empty without core 0.
std::string GetUserDatabasePath(const std::string& file_name);
// The per-user database key: the MD5 text of core 0's uid followed by the
// configured "db_encrypt_key"; empty without core 0 or without a configured
// key. Built at run time, never stored or logged, and not applied by the
// SQLite wrapper, so every file stays plain SQLite.
std::string GetUserDatabaseKey();

// A store in the logged-in user's folder. T is the store's class.
template <typename T>
class BizServiceDatabase : public BizDatabase<T> {
 public:
  BizServiceDatabase(int base_version, int newest_version, const std::string& file_name)
      : BizDatabase<T>(base_version), file_name_(file_name), newest_version_(newest_version) {}
  ~BizServiceDatabase() override = default;

  std::string GetDBPath() override { return GetUserDatabasePath(file_name_); }
  std::string GetEncryptKey() override { return GetUserDatabaseKey(); }
  int GetNewestVersion() override { return newest_version_; }

  const std::string& file_name() const { return file_name_; }

 private:
  std::string file_name_;
  int newest_version_;
};

// Base of a per-user store that is also a process-wide singleton:
//   class FriendDB : public BizServiceDatabaseSingleton<FriendDB>,
//                    public nbase::Singleton<FriendDB, true> { ... };
template <typename T>
class BizServiceDatabaseSingleton : public BizServiceDatabase<T> {
 public:
  BizServiceDatabaseSingleton(int base_version, int newest_version, const std::string& file_name)
      : BizServiceDatabase<T>(base_version, newest_version, file_name) {}
  ~BizServiceDatabaseSingleton() override = default;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_DB_BIZ_SERVICE_DATABASE_H_
