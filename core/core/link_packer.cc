/*
 * Finishes a packed frame by writing its length right-aligned into the four bytes reserved ahead
 * of the header, so the prefix touches the header whatever its width.
 */
#include "core/core/link_packer.h"

#include "core/core/link_frame.h"

namespace base {
namespace core {

namespace {
constexpr size_t kLengthSlotSize = 4;
}  // namespace

LinkPacker::LinkPacker(nbase::PackBuffer& buffer) : nbase::Pack(buffer) {}

void LinkPacker::length_to_vt(uint32_t length, std::vector<uint8_t>& out) {
  char bytes[nbase::kVarintMaxBytes];
  const size_t n = length == 0 ? 0 : nbase::EncodeVarint(length, bytes);
  out.insert(out.end(), bytes, bytes + n);
}

bool LinkPacker::endpack() {
  const size_t slot = offset_;
  // Without this check the unsigned subtraction below would wrap.
  if (buffer_.size() < slot + kLengthSlotSize)
    return false;
  const size_t frame_length = buffer_.size() - slot - kLengthSlotSize;
  if (frame_length > kLinkFrameMaxLength)
    return false;
  std::vector<uint8_t> prefix;
  length_to_vt(static_cast<uint32_t>(frame_length), prefix);
  // A two-byte prefix lands at slot + 2, and the two slot bytes before it stay unsent.
  const size_t offset = slot + kLengthSlotSize - prefix.size();
  buffer_.replace(offset, reinterpret_cast<const char*>(prefix.data()), prefix.size());
  offset_ = offset;
  return true;
}

const char* LinkPacker::wire_data() const {
  return data();
}

size_t LinkPacker::wire_size() const {
  return size();
}

}  // namespace core
}  // namespace base
