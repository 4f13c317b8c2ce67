#ifndef EXTENSION_STRINGS_UTF_CONVERSION_H_
#define EXTENSION_STRINGS_UTF_CONVERSION_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "extension/strings/utf16_string.h"
#include "zorvane_export.h"

namespace nbase {

// Malformed input converts to U+FFFD (one per bad spot); see base's rules.
// The result ends at the first U+0000 unit.
ZORVANE_EXPORT UTF16String UTF8ToUTF16(const char* data, size_t length);
ZORVANE_EXPORT UTF16String UTF8ToUTF16(const std::string& utf8);
// All length units are converted, U+0000 included.
ZORVANE_EXPORT std::string UTF16ToUTF8(const UTF16Char* data, size_t length);
ZORVANE_EXPORT std::string UTF16ToUTF8(const uint16_t* data, size_t length);
ZORVANE_EXPORT std::string UTF16ToUTF8(const UTF16String& utf16);
// Each byte widened to one unit; the result ends at the first NUL.
ZORVANE_EXPORT UTF16String ASCIIToUTF16(const std::string& ascii);
// Each unit up to the first U+0000 narrowed to one byte.
ZORVANE_EXPORT std::string UTF16ToASCII(const UTF16String& utf16);

}  // namespace nbase

#endif  // EXTENSION_STRINGS_UTF_CONVERSION_H_
