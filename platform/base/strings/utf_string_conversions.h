#ifndef BASE_STRINGS_UTF_STRING_CONVERSIONS_H_
#define BASE_STRINGS_UTF_STRING_CONVERSIONS_H_

#include <cstddef>
#include <string>

#include "base/strings/string16.h"
#include "zorvane_export.h"

namespace base {

// Conversions between UTF-8, UTF-16 and wide (UTF-32 on Linux) text. Input
// that is not well-formed (a stray continuation byte, an overlong form, a
// surrogate, a cut-off sequence, an unpaired surrogate unit) becomes U+FFFD
// in the output and makes the bool forms return false; the rest converts.
ZORVANE_EXPORT bool UTF8ToUTF16(const char* src, size_t src_len, string16* output);
ZORVANE_EXPORT string16 UTF8ToUTF16(const std::string& utf8);
ZORVANE_EXPORT bool UTF16ToUTF8(const char16* src, size_t src_len, std::string* output);
ZORVANE_EXPORT std::string UTF16ToUTF8(const string16& utf16);

ZORVANE_EXPORT bool WideToUTF8(const wchar_t* src, size_t src_len, std::string* output);
ZORVANE_EXPORT std::string WideToUTF8(const std::wstring& wide);
ZORVANE_EXPORT bool UTF8ToWide(const char* src, size_t src_len, std::wstring* output);
ZORVANE_EXPORT std::wstring UTF8ToWide(const std::string& utf8);

// Each byte widened to one unit, and back; meant for text known to be ASCII.
ZORVANE_EXPORT string16 ASCIIToUTF16(const std::string& ascii);
ZORVANE_EXPORT std::string UTF16ToASCII(const string16& utf16);

// True for a byte that may follow a lead byte in UTF-8 (0x80-0xBF only).
inline bool IsUTF8ContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace base

#endif  // BASE_STRINGS_UTF_STRING_CONVERSIONS_H_
