/*
 * Maps an account to its data folder. Trimming only decides whether the account counts as empty;
 * the MD5 covers the untrimmed text, so "bob" and " bob" get different folders.
 */
#include "yub_lib/helper/user_data_path.h"

#include "core/core/system_info.h"
#include "extension/file_util/path_util.h"
#include "extension/strings/string_util.h"

namespace yub {
namespace tools {

std::string GetUserAppDataPath(const std::string& account) {
  const std::string root = base::extension::GetAppDataPath();
  if (nbase::StringTrim(account).empty())
    return root;
  return root + base::core::GetMD5(account) + "/";
}

}  // namespace tools
}  // namespace yub
