#ifndef YUB_LIB_HELPER_USER_DATA_PATH_H_
#define YUB_LIB_HELPER_USER_DATA_PATH_H_

#include <string>

namespace yub {
namespace tools {

// The account's data folder: the library's data root followed by the MD5 text
// of the account as given and "/"; the root itself for an account that is
// empty once trimmed. Callers trim the account first when they want to.
std::string GetUserAppDataPath(const std::string& account);

}  // namespace tools
}  // namespace yub

#endif  // YUB_LIB_HELPER_USER_DATA_PATH_H_
