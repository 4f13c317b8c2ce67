#ifndef EXTENSION_STRINGS_STRING_NUMBER_H_
#define EXTENSION_STRINGS_STRING_NUMBER_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "extension/strings/utf16_string.h"
#include "zorvane_export.h"

namespace nbase {

// Decimal text: "-" for negatives, no leading zeros.
ZORVANE_EXPORT std::string IntToString(int value);
ZORVANE_EXPORT std::string UintToString(unsigned value);
ZORVANE_EXPORT std::string Int64ToString(int64_t value);
ZORVANE_EXPORT std::string Uint64ToString(uint64_t value);
ZORVANE_EXPORT UTF16String IntToString16(int value);
ZORVANE_EXPORT UTF16String UintToString16(unsigned value);
ZORVANE_EXPORT UTF16String Int64ToString16(int64_t value);
ZORVANE_EXPORT UTF16String Uint64ToString16(uint64_t value);
// The shortest text that reads back as the same value.
ZORVANE_EXPORT std::string DoubleToString(double value);

// True only when the whole text is a decimal number (optional sign) within the
// type's range; on false the output holds the partial value read (the type's
// limit on overflow). The UTF-16 forms stop at the first U+0000.
ZORVANE_EXPORT bool StringToInt(const std::string& input, int* output);
ZORVANE_EXPORT bool StringToUint(const std::string& input, unsigned* output);
ZORVANE_EXPORT bool StringToInt64(const std::string& input, int64_t* output);
ZORVANE_EXPORT bool StringToUint64(const std::string& input, uint64_t* output);
ZORVANE_EXPORT bool StringToSizeT(const std::string& input, size_t* output);
ZORVANE_EXPORT bool StringToInt(const UTF16String& input, int* output);
ZORVANE_EXPORT bool StringToUint(const UTF16String& input, unsigned* output);
ZORVANE_EXPORT bool StringToInt64(const UTF16String& input, int64_t* output);
ZORVANE_EXPORT bool StringToUint64(const UTF16String& input, uint64_t* output);
ZORVANE_EXPORT bool StringToSizeT(const UTF16String& input, size_t* output);
ZORVANE_EXPORT bool StringToDouble(const std::string& input, double* output);
// Hexadecimal, with or without "0x".
ZORVANE_EXPORT bool HexStringToInt(const std::string& input, int* output);

}  // namespace nbase

#endif  // EXTENSION_STRINGS_STRING_NUMBER_H_
