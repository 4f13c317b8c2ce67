#include "core/core/link_frame.h"

#include <cinttypes>
#include <cstdio>

namespace base {
namespace core {

namespace {

void AppendUint8(nbase::Pack& pack, uint8_t value) {
  pack.push_uint8(value);
}

void AppendUint16(nbase::Pack& pack, uint16_t value) {
  pack.push_uint16(value);
}

void WriteHeaderWithoutKey(const LinkFrame& frame, uint8_t tag, nbase::Pack& pack) {
  AppendUint8(pack, frame.sid);
  AppendUint8(pack, frame.cid);
  AppendUint16(pack, frame.ser);
  AppendUint8(pack, tag);
  if (tag & kLinkFrameTagResult)
    AppendUint16(pack, frame.res);
}

}  // namespace

void LinkFrame::marshal(nbase::Pack& pack) const {
  pack.push_uint32(length);
  WriteHeaderWithoutKey(*this, tag, pack);
  if (tag & kLinkFrameTagKey)
    pack.push_varstr_as_uint64(key);
}

void LinkFrame::unmarshal(const nbase::Unpack& unpack) {
  unpack.pop_varint();  // the length prefix: the reader already cut the frame by it
  sid = unpack.pop_uint8();
  cid = unpack.pop_uint8();
  ser = unpack.pop_uint16();
  tag = unpack.pop_uint8();
  if (tag & kLinkFrameTagResult)
    res = unpack.pop_uint16();
  if (tag & kLinkFrameTagKey) {
    char text[32];
    std::snprintf(text, sizeof(text), "%" PRIu64, static_cast<uint64_t>(unpack.pop_uint64()));
    key = text;
  }
}

void LinkFrame::marshal_for_nf(nbase::Pack& pack) const {
  AppendUint8(pack, 0);
  // The record never carries the key, so it must not announce one either: a reader
  // would otherwise take the next eight bytes as a key.
  WriteHeaderWithoutKey(*this, static_cast<uint8_t>(tag & ~kLinkFrameTagKey), pack);
}

void NotifyFrame::marshal(nbase::Pack& pack) const {
  pack.push_uint64(notify_key);
  frame.marshal_for_nf(pack);
}

void NotifyFrame::unmarshal(const nbase::Unpack& unpack) {
  notify_key = unpack.pop_uint64();
  frame.unmarshal(unpack);
}

}  // namespace core
}  // namespace base
