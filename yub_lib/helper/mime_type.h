#ifndef YUB_LIB_HELPER_MIME_TYPE_H_
#define YUB_LIB_HELPER_MIME_TYPE_H_

#include <string>

namespace yub {

// The content type of an upload named by its extension (".png"), compared
// byte for byte; "application/octet-stream" for anything not in the table.
std::string GetMimeType(const std::string& extension);

}  // namespace yub

#endif  // YUB_LIB_HELPER_MIME_TYPE_H_
