/*
 * Works out the folder of a cache request, picks the files in it by age and describes the
 * selection as JSON. The path is built by joining strings, so the request checks run first and
 * CacheFolderOf repeats them itself.
 */
#include "yub_lib/misc/cache_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <json/value.h>

#include "extension/file_util/file_enumerator.h"
#include "extension/json/json_writer.h"
#include "extension/strings/string_util.h"
#include "yub_lib/helper/user_data_path.h"

namespace yub {
namespace {

// Birth time where the file system keeps one, else the last change of
// content, which is the creation time of a cache file written once.
bool ReadFileFacts(const std::string& path, int64_t* created_s, int64_t* size) {
  struct statx facts {};
  if (statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT | AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME | STATX_SIZE | STATX_TYPE,
            &facts) != 0)
    return false;
  // Links are not followed above, so a symbolic link shows up as a link and is dropped here; its
  // target is neither counted nor selected.
  if (!S_ISREG(facts.stx_mode))
    return false;
  *created_s = (facts.stx_mask & STATX_BTIME) ? facts.stx_btime.tv_sec : facts.stx_mtime.tv_sec;
  *size = static_cast<int64_t>(facts.stx_size);
  return true;
}

}  // namespace

bool IsCacheFileType(const std::string& file_type) {
  if (file_type.empty() || file_type == "." || file_type == "..")
    return false;
  // A zero byte would end the path early once it is passed as a C string: ".." followed by a zero
  // byte and more text differs from ".." here but would open the parent folder.
  return file_type.find_first_of("/\\") == std::string::npos && file_type.find('\0') == std::string::npos;
}

bool IsCacheFileRequest(const OptCacheFileParam& param) {
  // The trim serves only this test, to refuse blank accounts; the path uses the id as given.
  return IsCacheFileType(param.file_type) && !nbase::StringTrim(param.login_id).empty();
}

std::string CacheFolderOf(const OptCacheFileParam& param) {
  if (!IsCacheFileRequest(param))
    return std::string();
  // Nothing is put between the first two parts, so the account path has to end in a separator.
  return tools::GetUserAppDataPath(param.login_id) + param.file_type + "/";
}

CacheFileSelection SelectCacheFiles(const std::string& folder, int64_t timestamp) {
  CacheFileSelection selection;
  nbase::FileEnumerator files(folder, false, base::FileEnumerator::FILES, "*.*");
  for (base::FilePath path = files.Next(); !path.empty(); path = files.Next()) {
    int64_t created = 0;
    int64_t size = 0;
    // Also skips a file that vanished after it was listed.
    if (!ReadFileFacts(path.AsUTF8Unsafe(), &created, &size))
      continue;
    // The bound is inclusive: with 100, a file created at second 100 is kept and one at 99 is not.
    if (timestamp != 0 && created < timestamp)
      continue;
    selection.paths.push_back(path.AsUTF8Unsafe());
    selection.total_size += size;
  }
  return selection;
}

std::string CacheFileInfoJson(const OptCacheFileParam& param, const std::string& folder,
                              const CacheFileSelection& selection) {
  Json::Value info(Json::objectValue);
  info["file_type"] = param.file_type;
  info["file_path"] = folder;
  info["total_size"] = static_cast<Json::Int64>(selection.total_size);
  info["file_count"] = static_cast<int>(selection.paths.size());
  return base::extension::WriteStyledJson(info);
}

}  // namespace yub
