#ifndef YUB_LIB_MISC_CACHE_FILES_H_
#define YUB_LIB_MISC_CACHE_FILES_H_

// The per-account cache folders a host may measure and empty: one named
// sub-folder of the account's data folder. Plain functions, run on the
// global misc thread.

#include <cstdint>
#include <string>
#include <vector>

namespace yub {

// A host's cache-file request.
struct OptCacheFileParam {
  std::string login_id;   // the account whose folder is examined
  std::string file_type;  // one folder name inside it
  int64_t timestamp = 0;  // seconds since 1970; files created at or after it, 0 for all
};

// Whether `file_type` names exactly one folder inside the account's folder.
// An empty name, ".", "..", or a name holding a separator would reach the
// account's databases or a folder outside it.
[[nodiscard]] bool IsCacheFileType(const std::string& file_type);

// Whether the request names a cache folder: one folder name inside the
// folder of a named account. Without an account the folder would lie in the
// data folder itself, whose folders are the accounts' own (their databases
// directly inside them).
[[nodiscard]] bool IsCacheFileRequest(const OptCacheFileParam& param);

// The request's folder, ending in "/"; empty when the request is refused.
std::string CacheFolderOf(const OptCacheFileParam& param);

struct CacheFileSelection {
  std::vector<std::string> paths;
  int64_t total_size = 0;
};

// The regular files directly in `folder` whose names hold a dot and that were
// created at or after `timestamp` (0: every such file). A missing folder
// selects nothing.
CacheFileSelection SelectCacheFiles(const std::string& folder, int64_t timestamp);

// The information answer: styled JSON with "file_type", "file_path",
// "total_size" and "file_count".
std::string CacheFileInfoJson(const OptCacheFileParam& param, const std::string& folder,
                              const CacheFileSelection& selection);

}  // namespace yub

#endif  // YUB_LIB_MISC_CACHE_FILES_H_
