#ifndef DEVSERVER_DEV_VIDEOCHAT_SERVICE_H_
#define DEVSERVER_DEV_VIDEOCHAT_SERVICE_H_

// Service 9 of the development server: video calls relayed between accounts.
// A start names its callees (the request's list of texts); the server gives
// the call a channel id and relays the incoming call (2) to the callees'
// clients. An acknowledgement (4) reaches the caller (5) and the callee's
// clients (12); a hang-up (6) and a control (8) reach every client of the
// call's accounts (7 and 11, 9). Named channels are created (13) and joined
// (14, announced to the members as 15). Every client of a named account gets
// the push, the sender's own connection included, so one client can hear its
// own call. Runs on the connection threads; its tables are the relay's.

#include <cstdint>
#include <optional>

#include "devserver/dev_call_relay.h"
#include "devserver/dev_service.h"

namespace testing_support {

class DevVideoChatService : public DevCallService {
 public:
  static constexpr uint8_t kSid = 9;

  DevVideoChatService() : DevCallService(kSid, 9000001) {}

 private:
  std::optional<LoopbackAction> OnCall(DevServerContext& server, const DevClient& from, uint8_t cid,
                                       WireReader& body) override;
  LoopbackAction Start(DevServerContext& server, const DevClient& from, WireReader& body);
  LoopbackAction CalleeAck(DevServerContext& server, const DevClient& from, WireReader& body);
  LoopbackAction ToCall(DevServerContext& server, const DevClient& from, uint8_t cid, WireReader& body);
  LoopbackAction JoinChannel(DevServerContext& server, const DevClient& from, WireReader& body);
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_VIDEOCHAT_SERVICE_H_
