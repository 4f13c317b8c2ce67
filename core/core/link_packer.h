#ifndef CORE_CORE_LINK_PACKER_H_
#define CORE_CORE_LINK_PACKER_H_

#include <cstdint>
#include <vector>

#include "extension/memory/packet.h"
#include "zorvane_export.h"

namespace base {
namespace core {

// Writes a frame into a buffer and puts its varint length in front of it, in the
// four-byte slot that the frame header reserved, so nothing is moved.
class ZORVANE_EXPORT LinkPacker : public nbase::Pack {
 public:
  explicit LinkPacker(nbase::PackBuffer& buffer);

  // Appends the varint bytes of `length`; 0 appends nothing.
  static void length_to_vt(uint32_t length, std::vector<uint8_t>& out);

  // Patches the length in front of the packed frame; the wire bytes then run from
  // the pack's offset to the buffer's end. False, with nothing patched, when the
  // frame is longer than four varint bytes can announce.
  [[nodiscard]] bool endpack();

  // The wire bytes once `endpack` succeeded.
  const char* wire_data() const;
  size_t wire_size() const;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_LINK_PACKER_H_
