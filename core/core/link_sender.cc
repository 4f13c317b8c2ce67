#include "core/core/link_sender.h"

#include <utility>

#include "core/core/compress_info.h"
#include "core/core/link_packer.h"
#include "extension/log/log.h"

namespace base {
namespace core {

namespace {

// The buffer goes to the sink with the frame: `packer` must not be used after.
bool PostPacked(LinkFrameSink* sink, LinkPacker& packer, const LinkFrame& frame) {
  if (!packer.endpack()) {
    YLOG_ERR("Frame too long to send: SID {0} CID {1} SER {2}")
        << frame.sid << frame.cid << frame.ser;
    return false;
  }
  if (packer.wire_size() <= kLinkFramePostedAsCopyUpTo) {
    // A short copy costs less than a whole buffer crossing to the writing
    // thread and freed there; the buffer stays for the next frame.
    sink->PostSendTask(packer.wire_data(), packer.wire_size());
    sink->GiveBackBuffer(std::move(*packer.buffer()));
    return true;
  }
  PackedFrame packed;
  packed.offset = packer.offset();
  packed.buffer = std::move(*packer.buffer());
  sink->PostPackedFrame(std::move(packed));
  return true;
}

}  // namespace

bool LinkSender::send(const LinkFrame& frame, const nbase::Marshallable& body) {
  if (!sink_)
    return false;
  YLOG_APP("Send Packet : SID {0} CID {1} SER {2}") << frame.sid << frame.cid << frame.ser;
  nbase::PackBuffer buffer = sink_->TakeSpareBuffer();
  buffer.resize(0);
  LinkPacker packer(buffer);
  frame.marshal(packer);
  const size_t body_begin = buffer.size();
  body.marshal(packer);
  // A frame already flagged, a small one and one whose body does not shrink
  // leave as packed: the flag on the wire says which form the body has.
  if (buffer.size() <= kLinkFrameCompressAbove || (frame.tag & kLinkFrameTagCompressed))
    return PostPacked(sink_, packer, frame);
  CompressInfo compressed;
  if (!compressed.compress_if_smaller(buffer.data() + body_begin, buffer.size() - body_begin))
    return PostPacked(sink_, packer, frame);
  sink_->GiveBackBuffer(std::move(buffer));
  LinkFrame copy = frame;
  copy.tag |= kLinkFrameTagCompressed;
  return pack_send(copy, nbase::Rawmable(compressed.data(), compressed.length()));
}

bool LinkSender::pack_send(const LinkFrame& frame, const nbase::Marshallable& body) {
  if (!sink_)
    return false;
  nbase::PackBuffer buffer = sink_->TakeSpareBuffer();
  buffer.resize(0);
  LinkPacker packer(buffer);
  frame.marshal(packer);
  body.marshal(packer);
  return PostPacked(sink_, packer, frame);
}

}  // namespace core
}  // namespace base
