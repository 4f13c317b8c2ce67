/*
 * Forwards conversions between numbers and text to the number conversions of base. The UTF-16
 * parsers first pass their input through UpToNul, while the std::string parsers hand it on
 * unchanged, so the two widths treat text with a NUL inside differently.
 */
#include "extension/strings/string_number.h"

#include "base/strings/string_number_conversions.h"

namespace nbase {

namespace {

// The parsers accept a text only as a whole, so a NUL and whatever follows it would make them
// fail. "12", NUL, "x" is cut to "12" and reads as 12; a leading NUL leaves empty text, which is
// no number.
UTF16String UpToNul(const UTF16String& input) {
  const UTF16String::size_type nul = input.find(UTF16Char(0));
  return nul == UTF16String::npos ? input : input.substr(0, nul);
}

}  // namespace

std::string IntToString(int value) { return base::IntToString(value); }
std::string UintToString(unsigned value) { return base::UintToString(value); }
std::string Int64ToString(int64_t value) { return base::Int64ToString(value); }
std::string Uint64ToString(uint64_t value) { return base::Uint64ToString(value); }
UTF16String IntToString16(int value) { return base::IntToString16(value); }
UTF16String UintToString16(unsigned value) { return base::UintToString16(value); }
UTF16String Int64ToString16(int64_t value) { return base::Int64ToString16(value); }
UTF16String Uint64ToString16(uint64_t value) { return base::Uint64ToString16(value); }
std::string DoubleToString(double value) { return base::DoubleToString(value); }

// Nothing is cut here: a NUL inside the std::string counts as a non-digit and gives false even
// after valid digits. "2147483648", one above the int range, gives false and leaves 2147483647 in
// output.
bool StringToInt(const std::string& input, int* output) { return base::StringToInt(input, output); }
bool StringToUint(const std::string& input, unsigned* output) { return base::StringToUint(input, output); }
bool StringToInt64(const std::string& input, int64_t* output) { return base::StringToInt64(input, output); }
bool StringToUint64(const std::string& input, uint64_t* output) { return base::StringToUint64(input, output); }
bool StringToSizeT(const std::string& input, size_t* output) { return base::StringToSizeT(input, output); }
bool StringToInt(const UTF16String& input, int* output) { return base::StringToInt(UpToNul(input), output); }
bool StringToUint(const UTF16String& input, unsigned* output) { return base::StringToUint(UpToNul(input), output); }
bool StringToInt64(const UTF16String& input, int64_t* output) {
  return base::StringToInt64(UpToNul(input), output);
}
bool StringToUint64(const UTF16String& input, uint64_t* output) {
  return base::StringToUint64(UpToNul(input), output);
}
bool StringToSizeT(const UTF16String& input, size_t* output) { return base::StringToSizeT(UpToNul(input), output); }
bool StringToDouble(const std::string& input, double* output) { return base::StringToDouble(input, output); }
bool HexStringToInt(const std::string& input, int* output) { return base::HexStringToInt(input, output); }

}  // namespace nbase
