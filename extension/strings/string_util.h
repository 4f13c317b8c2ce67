#ifndef EXTENSION_STRINGS_STRING_UTIL_H_
#define EXTENSION_STRINGS_STRING_UTIL_H_

#include <string>

#include "extension/strings/utf16_string.h"
#include "zorvane_export.h"

namespace nbase {

// Replaces, left to right, every non-overlapping occurrence of find in output;
// returns the number of replacements (0 and no change when find or output is
// empty).
ZORVANE_EXPORT int StringReplaceAll(const std::string& find, const std::string& replace_with, std::string& output);
ZORVANE_EXPORT int StringReplaceAll(const UTF16String& find, const UTF16String& replace_with, UTF16String& output);

// ASCII letters only; every other unit, UTF-8 bytes included, stays as it is.
ZORVANE_EXPORT void LowerString(std::string& text);
ZORVANE_EXPORT void LowerString(UTF16String& text);
ZORVANE_EXPORT void UpperString(std::string& text);
ZORVANE_EXPORT void UpperString(UTF16String& text);
ZORVANE_EXPORT std::string MakeLowerString(const std::string& text);
ZORVANE_EXPORT UTF16String MakeLowerString(const UTF16String& text);
ZORVANE_EXPORT std::string MakeUpperString(const std::string& text);
ZORVANE_EXPORT UTF16String MakeUpperString(const UTF16String& text);

// Trimmed units: the space and every value below 30.
ZORVANE_EXPORT std::string StringTrimLeft(const std::string& input);
ZORVANE_EXPORT std::string StringTrimRight(const std::string& input);
ZORVANE_EXPORT std::string StringTrim(const std::string& input);
ZORVANE_EXPORT UTF16String StringTrimLeft(const UTF16String& input);
ZORVANE_EXPORT UTF16String StringTrimRight(const UTF16String& input);
ZORVANE_EXPORT UTF16String StringTrim(const UTF16String& input);
ZORVANE_EXPORT std::string StringTrimLeft(const char* input);
ZORVANE_EXPORT std::string StringTrimRight(const char* input);
ZORVANE_EXPORT std::string StringTrim(const char* input);
ZORVANE_EXPORT UTF16String StringTrimLeft(const UTF16Char* input);
ZORVANE_EXPORT UTF16String StringTrimRight(const UTF16Char* input);
ZORVANE_EXPORT UTF16String StringTrim(const UTF16Char* input);

}  // namespace nbase

namespace base {
namespace extension {

// The text with every "'" doubled, for a text value inside an SQL statement.
ZORVANE_EXPORT std::string FormatSQLText(const std::string& text);
// The bytes in reverse order.
ZORVANE_EXPORT std::string StringReverse(const std::string& text);

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_STRINGS_STRING_UTIL_H_
