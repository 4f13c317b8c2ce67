/*
 * Stores copies of packed frames under a lock and takes one apart again into header and body.
 */
#include "frame_capture.h"

#include <gtest/gtest.h>

namespace testing_support {

void FrameCapture::PostSendTask(const char* data, size_t size) {
  std::lock_guard<std::mutex> guard(lock_);
  frames_.emplace_back(data, data + size);
}

std::vector<std::vector<uint8_t>> FrameCapture::frames() {
  std::lock_guard<std::mutex> guard(lock_);
  return frames_;
}

ParsedFrame ParseWireFrame(const std::vector<uint8_t>& wire) {
  ParsedFrame parsed;
  uint32_t length = 0;
  size_t prefix = 0;
  for (; prefix < 4 && prefix < wire.size(); ++prefix) {
    // Seven bits per byte, lowest group first: 0xAC 0x02 gives 0x2C + (2 << 7) = 300. A clear high
    // bit ends the prefix.
    length |= static_cast<uint32_t>(wire[prefix] & 0x7F) << (7 * prefix);
    if ((wire[prefix] & 0x80) == 0) {
      ++prefix;
      break;
    }
  }
  EXPECT_EQ(prefix + length, wire.size()) << "length prefix does not cover the frame";
  nbase::Unpack unpack(wire.data(), wire.size());
  parsed.frame.unmarshal(unpack);
  // Whatever the header's unmarshal left unread is the body.
  parsed.body.assign(unpack.data(), unpack.data() + unpack.size());
  return parsed;
}

}  // namespace testing_support
