#ifndef EXTENSION_STRINGS_UTF_CONVERSION_H_
#define EXTENSION_STRINGS_UTF_CONVERSION_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "extension/strings/utf16_string.h"

namespace nbase {

// Malformed input converts to U+FFFD (one per bad spot); see base's rules.
// The result ends at the first U+0000 unit.
UTF16String UTF8ToUTF16(const char* data, size_t length);
UTF16String UTF8ToUTF16(const std::string& utf8);
// All length units are converted, U+0000 included.
std::string UTF16ToUTF8(const UTF16Char* data, size_t length);
std::string UTF16ToUTF8(const uint16_t* data, size_t length);
std::string UTF16ToUTF8(const UTF16String& utf16);
// Each byte widened to one unit; the result ends at the first NUL.
UTF16String ASCIIToUTF16(const std::string& ascii);
// Each unit up to the first U+0000 narrowed to one byte.
std::string UTF16ToASCII(const UTF16String& utf16);

}  // namespace nbase

#endif  // EXTENSION_STRINGS_UTF_CONVERSION_H_
