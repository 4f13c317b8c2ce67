#ifndef EXTENSION_STRINGS_STRING_UTIL_H_
#define EXTENSION_STRINGS_STRING_UTIL_H_

#include <string>

#include "extension/strings/utf16_string.h"

namespace nbase {

// Replaces, left to right, every non-overlapping occurrence of find in output;
// returns the number of replacements (0 and no change when find or output is
// empty).
int StringReplaceAll(const std::string& find, const std::string& replace_with, std::string& output);
int StringReplaceAll(const UTF16String& find, const UTF16String& replace_with, UTF16String& output);

// ASCII letters only; every other unit, UTF-8 bytes included, stays as it is.
void LowerString(std::string& text);
void LowerString(UTF16String& text);
void UpperString(std::string& text);
void UpperString(UTF16String& text);
std::string MakeLowerString(const std::string& text);
UTF16String MakeLowerString(const UTF16String& text);
std::string MakeUpperString(const std::string& text);
UTF16String MakeUpperString(const UTF16String& text);

// Trimmed units: the space and every value below 30.
std::string StringTrimLeft(const std::string& input);
std::string StringTrimRight(const std::string& input);
std::string StringTrim(const std::string& input);
UTF16String StringTrimLeft(const UTF16String& input);
UTF16String StringTrimRight(const UTF16String& input);
UTF16String StringTrim(const UTF16String& input);
std::string StringTrimLeft(const char* input);
std::string StringTrimRight(const char* input);
std::string StringTrim(const char* input);
UTF16String StringTrimLeft(const UTF16Char* input);
UTF16String StringTrimRight(const UTF16Char* input);
UTF16String StringTrim(const UTF16Char* input);

}  // namespace nbase

namespace base {
namespace extension {

// The text with every "'" doubled, for a text value inside an SQL statement.
std::string FormatSQLText(const std::string& text);
// The bytes in reverse order.
std::string StringReverse(const std::string& text);

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_STRINGS_STRING_UTIL_H_
