#ifndef EXTENSION_ENCRYPT_HEX_TEXT_H_
#define EXTENSION_ENCRYPT_HEX_TEXT_H_

#include <cstddef>

namespace base {
namespace extension {
namespace internal {

// Writes two lower-case hex digits per byte into `text` (2 * size chars, no
// NUL). The digest text forms write into callers' fixed arrays, so they
// cannot go through a std::string.
void WriteLowerHex(const unsigned char* data, size_t size, char* text);

}  // namespace internal
}  // namespace extension
}  // namespace base

#endif  // EXTENSION_ENCRYPT_HEX_TEXT_H_
