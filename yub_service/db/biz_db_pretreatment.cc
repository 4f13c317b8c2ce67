/*
 * Implements the pretreatment's file interface by forwarding to the nbase helpers and the
 * base::extension error number. What it adds itself is the mode of a copied file, the refusal of
 * paths without a file name, and the lock pair around the store's recursive mutex.
 */
#include "yub_service/db/biz_db_pretreatment.h"

#include <sys/stat.h>

#include "extension/file_util/file_util.h"
#include "extension/file_util/path_name.h"
#include "extension/file_util/path_util.h"
#include "extension/system/error_no.h"

namespace yub {
namespace service {

bool BizDBPretreatment::FilePathIsExist(const std::string& path, bool is_directory) {
  return nbase::FilePathIsExist(path, is_directory);
}

bool BizDBPretreatment::DeleteFile(const std::string& path) { return nbase::DeleteFile(path); }

bool BizDBPretreatment::CopyFile(const std::string& from, const std::string& to, bool fail_if_exists) {
  (void)fail_if_exists;
  if (!nbase::CopyFile(from, to))
    return false;
  // Narrows the finished copy to owner read and write, whatever mode the copy helper left on it.
  chmod(to.c_str(), S_IRUSR | S_IWUSR);
  return true;
}

bool BizDBPretreatment::CreateDir(const std::string& path) {
  // The foundation makes every missing folder with mode 0700.
  return base::extension::CreateDirectoryRecursively(path);
}

bool BizDBPretreatment::GetDirFromPath(const std::string& path, std::string& dir) {
  return nbase::FilePathApartDirectory(path, dir);
}

bool BizDBPretreatment::GetFileNameFromPath(const std::string& path, std::string& name, std::string& ext) {
  if (!nbase::FilePathApartFileName(path, name))
    return false;
  if (name.empty())
    return false;
  // The extension is optional: this result is not looked at, so a name without one still succeeds.
  nbase::FilePathExtension(path, ext);
  return true;
}

bool BizDBPretreatment::MoveFileX(const std::string& from, const std::string& to) { return nbase::MoveFile(from, to); }

void BizDBPretreatment::ClearTLSLastError() { base::extension::SetErrorNo(0); }

int BizDBPretreatment::GetTLSLastError() { return base::extension::GetErrorNo(); }

// The mutex is recursive because a backup taken during the pretreatment locks again on the same
// thread; every lock needs its own unlock.
void BizDBPretreatment::LockDBFile() { file_lock_.lock(); }

void BizDBPretreatment::UnLockDBFile() { file_lock_.unlock(); }

}  // namespace service
}  // namespace yub
