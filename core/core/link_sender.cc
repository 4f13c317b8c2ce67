#include "core/core/link_sender.h"

#include "core/core/compress_info.h"
#include "core/core/link_packer.h"
#include "extension/log/log.h"

namespace base {
namespace core {

namespace {

bool PostPacked(LinkFrameSink* sink, LinkPacker& packer, const LinkFrame& frame) {
  if (!packer.endpack()) {
    YLOG_ERR("Frame too long to send: SID {0} CID {1} SER {2}")
        << frame.sid << frame.cid << frame.ser;
    return false;
  }
  sink->PostSendTask(packer.wire_data(), packer.wire_size());
  return true;
}

}  // namespace

bool LinkSender::send(const LinkFrame& frame, const nbase::Marshallable& body) {
  if (!sink_)
    return false;
  YLOG_APP("Send Packet : SID {0} CID {1} SER {2}") << frame.sid << frame.cid << frame.ser;
  nbase::PackBuffer buffer;
  LinkPacker packer(buffer);
  frame.marshal(packer);
  const size_t body_begin = buffer.size();
  body.marshal(packer);
  if (buffer.size() <= kLinkFrameCompressAbove)
    return PostPacked(sink_, packer, frame);

  const char* body_bytes = buffer.data() + body_begin;
  const size_t body_size = buffer.size() - body_begin;
  LinkFrame copy = frame;
  CompressInfo compressed;
  if (!(frame.tag & kLinkFrameTagCompressed) && compressed.compress(body_bytes, body_size)) {
    copy.tag |= kLinkFrameTagCompressed;
    return pack_send(copy, nbase::Rawmable(compressed.data(), compressed.length()));
  }
  return pack_send(copy, nbase::Rawmable(body_bytes, body_size));
}

bool LinkSender::pack_send(const LinkFrame& frame, const nbase::Marshallable& body) {
  if (!sink_)
    return false;
  nbase::PackBuffer buffer;
  LinkPacker packer(buffer);
  frame.marshal(packer);
  body.marshal(packer);
  return PostPacked(sink_, packer, frame);
}

}  // namespace core
}  // namespace base
