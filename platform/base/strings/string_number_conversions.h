#ifndef BASE_STRINGS_STRING_NUMBER_CONVERSIONS_H_
#define BASE_STRINGS_STRING_NUMBER_CONVERSIONS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/strings/string16.h"
#include "zorvane_export.h"

namespace base {

// Decimal text of a number: "-" for negatives, no leading zeros.
ZORVANE_EXPORT std::string IntToString(int value);
ZORVANE_EXPORT string16 IntToString16(int value);
ZORVANE_EXPORT std::string UintToString(unsigned value);
ZORVANE_EXPORT string16 UintToString16(unsigned value);
ZORVANE_EXPORT std::string Int64ToString(int64_t value);
ZORVANE_EXPORT string16 Int64ToString16(int64_t value);
ZORVANE_EXPORT std::string Uint64ToString(uint64_t value);
ZORVANE_EXPORT string16 Uint64ToString16(uint64_t value);
ZORVANE_EXPORT std::string SizeTToString(size_t value);

// The shortest text that reads back as the same double ("0.1", "100", "1e+21").
ZORVANE_EXPORT std::string DoubleToString(double value);

// Text to number. True only when the whole text is a number (optional "+" or
// "-", decimal digits) within the type's range. On false the output still
// gets the best effort: the value of the digits before the first bad
// character, or the type's limit on overflow (leading or trailing blanks
// also give false, with the number read as if they were absent).
ZORVANE_EXPORT bool StringToInt(const std::string& input, int* output);
ZORVANE_EXPORT bool StringToInt(const string16& input, int* output);
ZORVANE_EXPORT bool StringToUint(const std::string& input, unsigned* output);
ZORVANE_EXPORT bool StringToUint(const string16& input, unsigned* output);
ZORVANE_EXPORT bool StringToInt64(const std::string& input, int64_t* output);
ZORVANE_EXPORT bool StringToInt64(const string16& input, int64_t* output);
ZORVANE_EXPORT bool StringToUint64(const std::string& input, uint64_t* output);
ZORVANE_EXPORT bool StringToUint64(const string16& input, uint64_t* output);
ZORVANE_EXPORT bool StringToSizeT(const std::string& input, size_t* output);
ZORVANE_EXPORT bool StringToSizeT(const string16& input, size_t* output);

// The whole text as a double (no blanks around it); false otherwise.
ZORVANE_EXPORT bool StringToDouble(const std::string& input, double* output);

// Hexadecimal text, with or without "0x"/"0X", optional sign; the same
// whole-text and range rules as StringToInt.
ZORVANE_EXPORT bool HexStringToInt(const std::string& input, int32_t* output);

}  // namespace base

#endif  // BASE_STRINGS_STRING_NUMBER_CONVERSIONS_H_
