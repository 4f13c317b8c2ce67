/*
 * Judges a path by its spelling alone and never looks at the file system, so kFullPath does not
 * mean that the folder exists.
 */
#include "yub_lib/helper/path_checker.h"

#include <algorithm>

namespace yub {
namespace tools {

int32_t PathChecker::Check() const { return CheckFormat() ? kFullPath : kRefused; }

bool PathChecker::CheckFormat() const {
  static constexpr char kFobidenLettars[] = "*?\"<>|";
  if (path_.find_first_of(kFobidenLettars) != std::string::npos)
    return false;
  if (std::count(path_.begin(), path_.end(), ':') > 1)
    return false;
  return !path_.empty() && path_[0] == kPathDelimiter[0];
}

}  // namespace tools
}  // namespace yub
