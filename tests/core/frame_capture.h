#ifndef TESTS_CORE_FRAME_CAPTURE_H_
#define TESTS_CORE_FRAME_CAPTURE_H_

#include <cstdint>
#include <mutex>
#include <vector>

#include "core/core/link_frame.h"
#include "core/core/link_frame_sink.h"

namespace testing_support {

// A sink that keeps every frame's wire bytes, in the order posted.
class FrameCapture : public base::core::LinkFrameSink {
 public:
  void PostSendTask(const char* data, size_t size) override;
  std::vector<std::vector<uint8_t>> frames();

 private:
  std::mutex lock_;
  std::vector<std::vector<uint8_t>> frames_;
};

struct ParsedFrame {
  base::core::LinkFrame frame;
  std::vector<uint8_t> body;
};

// Cuts one frame by its varint prefix (which must cover the whole input) and
// reads its header; the rest is the body as sent.
ParsedFrame ParseWireFrame(const std::vector<uint8_t>& wire);

}  // namespace testing_support

#endif  // TESTS_CORE_FRAME_CAPTURE_H_
