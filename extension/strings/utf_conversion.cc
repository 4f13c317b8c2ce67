/*
 * Converts between UTF-8, UTF-16 and ASCII through base. Results of UTF8ToUTF16 and of both ASCII
 * functions end before the first NUL, while the UTF16ToUTF8 overloads make no such cut.
 */
#include "extension/strings/utf_conversion.h"

#include "base/strings/utf_string_conversions.h"

namespace nbase {

namespace {

template <typename String>
void CutAtFirstNul(String& text) {
  const typename String::size_type nul = text.find(typename String::value_type(0));
  if (nul != String::npos) text.erase(nul);
}

}  // namespace

UTF16String UTF8ToUTF16(const char* data, size_t length) {
  UTF16String result;
  if (!data) return result;
  base::UTF8ToUTF16(data, length, &result);
  // The input is converted by length, so NULs inside it reach the result: "ab", NUL, "cd" is cut
  // to "ab" here.
  CutAtFirstNul(result);
  return result;
}

UTF16String UTF8ToUTF16(const std::string& utf8) { return UTF8ToUTF16(utf8.data(), utf8.size()); }

std::string UTF16ToUTF8(const UTF16Char* data, size_t length) {
  std::string result;
  if (data) base::UTF16ToUTF8(data, length, &result);
  return result;
}

std::string UTF16ToUTF8(const uint16_t* data, size_t length) {
  // The copy below turns each uint16_t into one UTF16Char, which keeps the value only if the
  // widths match.
  static_assert(sizeof(uint16_t) == sizeof(UTF16Char), "one UTF-16 unit either way");
  std::string result;
  if (!data) return result;
  // Copied instead of casting the pointer, since reading uint16_t objects through a distinct
  // character type would break the aliasing rules.
  const UTF16String units(data, data + length);
  base::UTF16ToUTF8(units.data(), units.size(), &result);
  return result;
}

std::string UTF16ToUTF8(const UTF16String& utf16) { return UTF16ToUTF8(utf16.data(), utf16.size()); }

UTF16String ASCIIToUTF16(const std::string& ascii) {
  UTF16String result = base::ASCIIToUTF16(ascii);
  CutAtFirstNul(result);
  return result;
}

std::string UTF16ToASCII(const UTF16String& utf16) {
  std::string result = base::UTF16ToASCII(utf16);
  CutAtFirstNul(result);
  return result;
}

}  // namespace nbase
