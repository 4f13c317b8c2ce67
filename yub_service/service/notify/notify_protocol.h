// Bodies and commands of service 4 (notify).
#ifndef YUB_SERVICE_SERVICE_NOTIFY_NOTIFY_PROTOCOL_H_
#define YUB_SERVICE_SERVICE_NOTIFY_NOTIFY_PROTOCOL_H_

#include <cstdint>
#include <list>

#include "extension/memory/packet.h"

namespace yub {
namespace service {

enum NotifyCommand : uint8_t {
  kNotifyCmdKeyed = 1,
  kNotifyCmdKeyed2 = 2,
  kNotifyCmdMarkRead = 3,
  kNotifyCmdBatchMarkRead = 5,
};

// Command 5: keys of one kind of notification, acknowledged together.
struct BatchMarkReadRequest : public nbase::Marshallable {
  BatchMarkReadRequest() = default;
  BatchMarkReadRequest(uint8_t sid_in, uint8_t cid_in, std::list<uint64_t> keys_in)
      : sid(sid_in), cid(cid_in), keys(std::move(keys_in)) {}
  void marshal(nbase::Pack& pack) const override;
  void unmarshal(const nbase::Unpack& unpack) override;

  uint8_t sid = 0;
  uint8_t cid = 0;
  std::list<uint64_t> keys;
};

// Where a list push of the notify service belongs: the owner's service and
// command ids, or false for a command that carries no list.
bool RelabelListPush(uint8_t notify_cid, uint8_t* sid, uint8_t* cid);

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_NOTIFY_NOTIFY_PROTOCOL_H_
