#ifndef CORE_CORE_TRANSFER_MIME_TYPE_H_
#define CORE_CORE_TRANSFER_MIME_TYPE_H_

#include <string>

#include "zorvane_export.h"

namespace base {
namespace core {

// The content type of an upload named by its extension (".png"), compared
// byte for byte; "application/octet-stream" for anything not in the table.
ZORVANE_EXPORT std::string GetMimeType(const std::string& extension);

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_TRANSFER_MIME_TYPE_H_
