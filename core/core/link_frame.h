#ifndef CORE_CORE_LINK_FRAME_H_
#define CORE_CORE_LINK_FRAME_H_

#include <cstdint>
#include <string>

#include "extension/memory/packet.h"
#include "zorvane_export.h"

namespace base {
namespace core {

// Flag bits of a frame header's `tag`.
inline constexpr uint8_t kLinkFrameTagCompressed = 0x01;
inline constexpr uint8_t kLinkFrameTagResult = 0x02;
inline constexpr uint8_t kLinkFrameTagKey = 0x04;

// Longest frame (header and body after the length prefix): the most that four
// varint bytes can announce.
inline constexpr uint32_t kLinkFrameMaxLength = nbase::kVarintMaxValue;

// The header of every frame on the link. A plain value: copied freely.
class ZORVANE_EXPORT LinkFrame : public nbase::Marshallable {
 public:
  LinkFrame() = default;
  LinkFrame(uint8_t sid_in, uint8_t cid_in) : sid(sid_in), cid(cid_in) {}
  LinkFrame(const LinkFrame&) = default;
  LinkFrame& operator=(const LinkFrame&) = default;
  ~LinkFrame() override = default;

  // Writes the 4-byte length slot and the header; the packer patches the slot.
  void marshal(nbase::Pack& pack) const override;
  // Skips the length prefix (at most 4 bytes) and reads the header.
  void unmarshal(const nbase::Unpack& unpack) override;
  // The header as it stands inside a batched notification: an empty length
  // prefix and no key.
  virtual void marshal_for_nf(nbase::Pack& pack) const;

  uint32_t length = 0;
  uint8_t sid = 0;
  uint8_t cid = 0;
  uint16_t ser = 0;
  uint8_t tag = 0;
  uint16_t res = 200;
  std::string key;
  uint64_t notify_key = 0;
  bool in_batch = false;
};

// One record of a batched notification: its key and the notification's header.
class ZORVANE_EXPORT NotifyFrame : public nbase::Marshallable {
 public:
  void marshal(nbase::Pack& pack) const override;
  void unmarshal(const nbase::Unpack& unpack) override;

  uint64_t notify_key = 0;
  LinkFrame frame;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_LINK_FRAME_H_
