/*
 * Turns percent escapes back into bytes in one pass from left to right, looking digits up in a
 * 256-entry table that is filled at compile time. Decoded bytes are not looked at again, so
 * "%2541" comes out as "%41".
 */
#include "yub_lib/helper/uri_decode.h"

#include <array>

namespace yub {

namespace {

constexpr unsigned char kNotHex = 255;

constexpr std::array<unsigned char, 256> MakeHexTable() {
  std::array<unsigned char, 256> table{};
  for (int i = 0; i < 256; ++i)
    table[i] = kNotHex;
  for (int i = 0; i < 10; ++i)
    table['0' + i] = static_cast<unsigned char>(i);
  for (int i = 0; i < 6; ++i) {
    table['A' + i] = static_cast<unsigned char>(10 + i);
    table['a' + i] = static_cast<unsigned char>(10 + i);
  }
  return table;
}

}  // namespace

const std::array<unsigned char, 256> HEX2DEC = MakeHexTable();

std::string UriDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const size_t size = text.size();
  size_t p = 0;
  // Runs only while two more characters follow `p`, which keeps both lookups inside the text. A
  // short tail such as "%4" is copied by the append below.
  while (p + 2 < size) {
    if (text[p] == '%') {
      const unsigned char high = HEX2DEC[static_cast<unsigned char>(text[p + 1])];
      const unsigned char low = HEX2DEC[static_cast<unsigned char>(text[p + 2])];
      if (high != kNotHex && low != kNotHex) {
        // "%4A" gives 4 * 16 + 10 = 74, the letter "J".
        out.push_back(static_cast<char>(high * 16 + low));
        p += 3;
        continue;
      }
    }
    out.push_back(text[p]);
    ++p;
  }
  out.append(text, p, std::string::npos);
  return out;
}

}  // namespace yub
