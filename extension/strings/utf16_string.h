#ifndef EXTENSION_STRINGS_UTF16_STRING_H_
#define EXTENSION_STRINGS_UTF16_STRING_H_

#include <string>

#include "base/strings/string16.h"

namespace nbase {

// 16-bit text holding UTF-16, as the string helpers take and give it.
typedef base::char16 UTF16Char;
typedef base::string16 UTF16String;

}  // namespace nbase

#endif  // EXTENSION_STRINGS_UTF16_STRING_H_
