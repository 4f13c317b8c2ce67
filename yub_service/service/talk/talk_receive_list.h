// The body of the list pushes of received Properties (off-line, roaming,
// system-message and net-call lists; the roaming query's reply has the same
// form): varint n, then n Properties. Short input throws nbase::NException.
#ifndef YUB_SERVICE_SERVICE_TALK_TALK_RECEIVE_LIST_H_
#define YUB_SERVICE_SERVICE_TALK_TALK_RECEIVE_LIST_H_

#include <list>

#include "core/core/property.h"
#include "extension/memory/packet.h"

namespace yub {
namespace service {

class ReceiveMessageListResponse : public nbase::Marshallable {
 public:
  void marshal(nbase::Pack& pack) const override {
    pack.push_varint(static_cast<uint32_t>(msgs.size()));
    for (const base::core::Property& msg : msgs)
      msg.marshal(pack);
  }
  void unmarshal(const nbase::Unpack& unpack) override {
    uint32_t count = unpack.pop_varint();
    while (count-- > 0) {
      base::core::Property msg;
      msg.unmarshal(unpack);
      msgs.push_back(std::move(msg));
    }
  }

  std::list<base::core::Property> msgs;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_TALK_TALK_RECEIVE_LIST_H_
