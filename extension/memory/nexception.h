#ifndef EXTENSION_MEMORY_NEXCEPTION_H_
#define EXTENSION_MEMORY_NEXCEPTION_H_

#include <cstdint>
#include <stdexcept>

#include "zorvane_export.h"

namespace nbase {

// Raised by every marshalling failure (short input, oversized output). Parsers
// above the marshalling layer catch it and drop the unit they were reading.
class ZORVANE_EXPORT NException : public std::runtime_error {
 public:
  NException(const char* message, uint32_t code)
      : std::runtime_error(message), code_(code) {}

  uint32_t code() const { return code_; }

 private:
  uint32_t code_;
};

// Codes carried by NException.
constexpr uint32_t kNExceptionVarintTooLong = 1;
constexpr uint32_t kNExceptionNotEncrypted = 5004;
constexpr uint32_t kNExceptionBufferOverflow = 5005;

}  // namespace nbase

#endif  // EXTENSION_MEMORY_NEXCEPTION_H_
