#ifndef EXTENSION_STRINGS_URL_ENCODE_H_
#define EXTENSION_STRINGS_URL_ENCODE_H_

#include <string>

#include "zorvane_export.h"

namespace base {
namespace extension {

// Form encoding: letters, digits and "-._~" are copied, the space becomes
// "+", every other byte "%XX" (upper-case digits).
ZORVANE_EXPORT std::string URLEncode(const std::string& text);
// "+" becomes a space and "%" with the next two characters one byte; a "%"
// without two characters after it is copied as it stands.
ZORVANE_EXPORT std::string URLDecode(const std::string& text);

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_STRINGS_URL_ENCODE_H_
