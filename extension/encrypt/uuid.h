#ifndef EXTENSION_ENCRYPT_UUID_H_
#define EXTENSION_ENCRYPT_UUID_H_

#include <string>

#include "zorvane_export.h"

namespace base {
namespace extension {

// A new 36-character identifier: lower-case hex digits in the grouping
// 8-4-4-4-12 joined by "-". It has a UUID's shape but no version or variant
// bits; stored device identifiers and peers only rely on the shape.
ZORVANE_EXPORT std::string UUIDGenerate();

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_ENCRYPT_UUID_H_
