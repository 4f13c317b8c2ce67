/*
 * Converts between numbers and text for both string types. ToDecimal writes integers, and
 * ParseInteger reads them with a range check before each digit is added; the public integer
 * functions only pick the types and the base. Doubles take another path: snprintf and strtod
 * search for the shortest exact digits, which DoubleToString then lays out by hand. Nothing is
 * kept between calls.
 */
#include "base/strings/string_number_conversions.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <type_traits>

namespace base {

namespace {

// Fills the buffer from its end, since the lowest digit comes out first, and returns the used
// tail: -45 stores '5', '4', then '-'. Zero still yields one digit because the loop tests last.
template <typename String, typename Int>
String ToDecimal(Int value) {
  typedef typename std::make_unsigned<Int>::type Unsigned;
  // Three places per byte plus one for the sign: a 4-byte value gets 13 and needs at most 11, an
  // 8-byte one gets 25 and needs at most 20.
  typename String::value_type buf[3 * sizeof(Int) + 1];
  size_t pos = sizeof(buf) / sizeof(buf[0]);
  const bool negative = value < 0;
  // Negate in the unsigned type so the minimum value does not overflow.
  Unsigned magnitude = negative ? Unsigned(0) - static_cast<Unsigned>(value) : static_cast<Unsigned>(value);
  do {
    buf[--pos] = static_cast<typename String::value_type>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) buf[--pos] = '-';
  return String(buf + pos, buf + sizeof(buf) / sizeof(buf[0]));
}

bool IsBlank(uint32_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Returns -1 both for characters that are no digit and for digits too large for the base: 'a' is
// 10 in base 16 but -1 in base 10.
int DigitValue(uint32_t c, int base) {
  int digit;
  if (c >= '0' && c <= '9') digit = static_cast<int>(c - '0');
  else if (c >= 'a' && c <= 'z') digit = static_cast<int>(c - 'a') + 10;
  else if (c >= 'A' && c <= 'Z') digit = static_cast<int>(c - 'A') + 10;
  else return -1;
  return digit < base ? digit : -1;
}

// Parses [begin, end) into *output as described in the header.
template <typename Int, typename Char>
bool ParseInteger(const Char* begin, const Char* end, int base, Int* output) {
  bool valid = true;
  while (begin != end && IsBlank(static_cast<uint32_t>(*begin))) {
    valid = false;
    ++begin;
  }
  bool negative = false;
  if (begin != end && (*begin == '-' || *begin == '+')) {
    negative = *begin == '-';
    ++begin;
  }
  // The prefix is looked for after the sign, so "-0x1F" reads as -31. A bare "0x" leaves no digits
  // and fails with 0.
  if (base == 16 && end - begin >= 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) begin += 2;
  *output = 0;
  if (begin == end) return false;
  if (negative && !std::is_signed<Int>::value) {
    // A minus sign before an unsigned number: nothing can be read.
    return false;
  }
  for (const Char* p = begin; p != end; ++p) {
    const int digit = DigitValue(static_cast<uint32_t>(*p), base);
    if (digit < 0) {
      // Trailing blanks still count as a failure, as do other characters.
      return false;
    }
    if (!negative) {
      // Checked before multiplying, since signed overflow is undefined. For a 32-bit int holding
      // 214748364, a 7 passes because (2147483647 - 7) / 10 is 214748364; an 8 gives 214748363 and
      // clamps to the maximum.
      if (*output > (std::numeric_limits<Int>::max() - digit) / base) {
        *output = std::numeric_limits<Int>::max();
        return false;
      }
      *output = static_cast<Int>(*output * base + digit);
    } else {
      // Negative numbers are built downwards because the minimum has no positive counterpart:
      // -214748364 followed by 8 reaches -2147483648 exactly, while a 9 clamps.
      if (*output < (std::numeric_limits<Int>::min() + digit) / base) {
        *output = std::numeric_limits<Int>::min();
        return false;
      }
      *output = static_cast<Int>(*output * base - digit);
    }
  }
  return valid;
}

template <typename Int>
bool ParseString(const std::string& s, Int* out) {
  return ParseInteger(s.data(), s.data() + s.size(), 10, out);
}

template <typename Int>
bool ParseString16(const string16& s, Int* out) {
  return ParseInteger(s.data(), s.data() + s.size(), 10, out);
}

}  // namespace

std::string IntToString(int value) { return ToDecimal<std::string>(value); }
string16 IntToString16(int value) { return ToDecimal<string16>(value); }
std::string UintToString(unsigned value) { return ToDecimal<std::string>(value); }
string16 UintToString16(unsigned value) { return ToDecimal<string16>(value); }
std::string Int64ToString(int64_t value) { return ToDecimal<std::string>(value); }
string16 Int64ToString16(int64_t value) { return ToDecimal<string16>(value); }
std::string Uint64ToString(uint64_t value) { return ToDecimal<std::string>(value); }
string16 Uint64ToString16(uint64_t value) { return ToDecimal<string16>(value); }
std::string SizeTToString(size_t value) { return ToDecimal<std::string>(value); }

std::string DoubleToString(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  // Fewest significant digits that read back exactly.
  char digits[40];
  // Seventeen significant digits identify any double, so the text is exact even if the loop runs
  // out. 0.1 already stops at one digit, as "1e-01".
  int precision = 1;
  for (; precision <= 17; ++precision) {
    snprintf(digits, sizeof(digits), "%.*e", precision - 1, value);
    if (strtod(digits, nullptr) == value) break;
  }
  // digits is "[-]d.ddde[+-]xx": pull out the mantissa digits and exponent.
  std::string mantissa;
  const char* p = digits;
  const bool negative = *p == '-';
  if (negative) ++p;
  for (; *p && *p != 'e'; ++p) {
    if (*p != '.') mantissa.push_back(*p);
  }
  const int exponent = atoi(p + 1);
  while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();

  std::string result = negative ? "-" : "";
  const int n = static_cast<int>(mantissa.size());
  if (exponent >= -6 && exponent < 21) {
    // 0.05 has mantissa "5" and exponent -2, so one zero goes between "0." and the digits.
    if (exponent < 0) {
      result += "0.";
      result.append(static_cast<size_t>(-exponent - 1), '0');
      result += mantissa;
    } else if (exponent + 1 >= n) {
      result += mantissa;
      result.append(static_cast<size_t>(exponent + 1 - n), '0');
    } else {
      // The point falls inside the digits: 123.45 has exponent 2, so three digits go before it.
      result += mantissa.substr(0, exponent + 1) + "." + mantissa.substr(exponent + 1);
    }
  } else {
    result += mantissa.substr(0, 1);
    if (n > 1) result += "." + mantissa.substr(1);
    result += exponent < 0 ? "e-" : "e+";
    result += IntToString(exponent < 0 ? -exponent : exponent);
  }
  return result;
}

bool StringToInt(const std::string& input, int* output) { return ParseString(input, output); }
bool StringToInt(const string16& input, int* output) { return ParseString16(input, output); }
bool StringToUint(const std::string& input, unsigned* output) { return ParseString(input, output); }
bool StringToUint(const string16& input, unsigned* output) { return ParseString16(input, output); }
bool StringToInt64(const std::string& input, int64_t* output) { return ParseString(input, output); }
bool StringToInt64(const string16& input, int64_t* output) { return ParseString16(input, output); }
bool StringToUint64(const std::string& input, uint64_t* output) { return ParseString(input, output); }
bool StringToUint64(const string16& input, uint64_t* output) { return ParseString16(input, output); }
bool StringToSizeT(const std::string& input, size_t* output) { return ParseString(input, output); }
bool StringToSizeT(const string16& input, size_t* output) { return ParseString16(input, output); }

// strtod skips leading blanks and stops at the first character it cannot use, hence the checks on
// the first character and the end pointer. An embedded NUL fails too, as the end pointer falls
// short of size().
bool StringToDouble(const std::string& input, double* output) {
  // strtod reports range errors through errno but does not clear it on success, so a stale error
  // would reject a good number.
  errno = 0;
  char* end = nullptr;
  *output = strtod(input.c_str(), &end);
  return !input.empty() && !IsBlank(static_cast<unsigned char>(input[0])) &&
         end == input.c_str() + input.size() && errno == 0;
}

bool HexStringToInt(const std::string& input, int32_t* output) {
  return ParseInteger(input.data(), input.data() + input.size(), 16, output);
}

}  // namespace base
