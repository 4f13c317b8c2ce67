#ifndef YUB_LIB_HELPER_URI_DECODE_H_
#define YUB_LIB_HELPER_URI_DECODE_H_

#include <array>
#include <string>

namespace yub {

// Byte → value of a hexadecimal digit ("0"-"9", "A"-"F", "a"-"f"), 255 for
// every other byte.
extern const std::array<unsigned char, 256> HEX2DEC;

// Undoes "%XY" escapes. A "%" not followed by two hexadecimal digits stays as
// it is, "+" is not a space, and the result may hold any byte, NUL included.
std::string UriDecode(const std::string& text);

}  // namespace yub

#endif  // YUB_LIB_HELPER_URI_DECODE_H_
