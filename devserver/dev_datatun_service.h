#ifndef DEVSERVER_DEV_DATATUN_SERVICE_H_
#define DEVSERVER_DEV_DATATUN_SERVICE_H_

// Service 11 of the development server: data tunnels relayed between
// accounts. A create names its callees (the first list on the wire); the
// server gives the tunnel a channel id and relays the new tunnel (3) to the
// callees' clients. An acknowledgement (4) reaches the caller (5) and the
// callee's clients (6); a close (8) reaches every client of the tunnel's
// accounts (9, then 12), and so does control data (10, as 11). Named channels
// are created (13) and joined (14, announced to the members as 15). Runs on
// the connection threads; its tables are the relay's.

#include <cstdint>
#include <optional>

#include "devserver/dev_call_relay.h"
#include "devserver/dev_service.h"

namespace testing_support {

class DevDataTunService : public DevCallService {
 public:
  static constexpr uint8_t kSid = 11;

  DevDataTunService() : DevCallService(kSid, 11000001) {}

 private:
  std::optional<LoopbackAction> OnCall(DevServerContext& server, const DevClient& from, uint8_t cid,
                                       WireReader& body) override;
  LoopbackAction Create(DevServerContext& server, const DevClient& from, WireReader& body);
  LoopbackAction CalleeAck(DevServerContext& server, const DevClient& from, WireReader& body);
  LoopbackAction ToTunnel(DevServerContext& server, const DevClient& from, uint8_t cid, WireReader& body);
  LoopbackAction JoinChannel(DevServerContext& server, const DevClient& from, WireReader& body);
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_DATATUN_SERVICE_H_
