#ifndef YUB_SERVICE_DB_BIZ_DB_PRETREATMENT_H_
#define YUB_SERVICE_DB_BIZ_DB_PRETREATMENT_H_

#include <mutex>
#include <string>

#include "yub_service/db/db_pretreatment.h"

namespace yub {
namespace service {

// The pre-treatment of the library's stores over the foundation's file
// helpers. Its recursive mutex is the store's one lock: the open, the backup,
// the restore and every statement method of the store take it, so none of
// them overlaps another. Any thread.
class BizDBPretreatment : public base::db::DBPretreatment<int>,
                          public base::db::DBPretreatment<int>::IOSFileSystem {
 public:
  BizDBPretreatment() = default;
  ~BizDBPretreatment() override = default;

  bool FilePathIsExist(const std::string& path, bool is_directory) override;
  bool DeleteFile(const std::string& path) override;
  // Copies are owner-only like the databases they copy.
  bool CopyFile(const std::string& from, const std::string& to, bool fail_if_exists) override;
  // Folders are made owner-only.
  bool CreateDir(const std::string& path) override;
  bool GetDirFromPath(const std::string& path, std::string& dir) override;
  bool GetFileNameFromPath(const std::string& path, std::string& name, std::string& ext) override;
  bool MoveFileX(const std::string& from, const std::string& to) override;
  void ClearTLSLastError() override;
  int GetTLSLastError() override;
  void LockDBFile() override;
  void UnLockDBFile() override;

  // The lock a store's statement methods hold for their whole run.
  std::recursive_mutex& db_lock() { return file_lock_; }

 private:
  std::recursive_mutex file_lock_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_DB_BIZ_DB_PRETREATMENT_H_
