/*
 * Converts text to and from form encoding byte by byte, with ToHex and FromHex handling the two
 * digits after "%".
 */
#include "extension/strings/url_encode.h"

#include <cctype>

#include "extension/strings/hex.h"

namespace base {
namespace extension {

std::string URLEncode(const std::string& text) {
  std::string result;
  result.reserve(text.size() * 3);
  // Unsigned, so that bytes from 0x80 up stay non-negative, as isalnum requires, and c >> 4 stays
  // within 0-15.
  for (unsigned char c : text) {
    if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      result.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      result.push_back('+');
    } else {
      // A literal "+" also ends up here, as "%2B", so URLDecode does not take it for a space.
      result.push_back('%');
      result.push_back(static_cast<char>(ToHex(c >> 4)));
      result.push_back(static_cast<char>(ToHex(c & 0x0F)));
    }
  }
  return result;
}

std::string URLDecode(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '+') {
      result.push_back(' ');
    } else if (c == '%' && i + 2 < text.size()) {
      const uint8_t high = FromHex(static_cast<uint8_t>(text[i + 1]));
      const uint8_t low = FromHex(static_cast<uint8_t>(text[i + 2]));
      result.push_back(static_cast<char>(high * 16 + low));
      // Skips the two digits; the loop's own step passes the "%". "%2B" gives 2 * 16 + 11 = 43,
      // which is '+'.
      i += 2;
    } else {
      result.push_back(static_cast<char>(c));
    }
  }
  return result;
}

}  // namespace extension
}  // namespace base
