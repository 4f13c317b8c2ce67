#ifndef DEVSERVER_DEV_AUTH_SERVICE_H_
#define DEVSERVER_DEV_AUTH_SERVICE_H_

// Service 2 of the development server: login against the fixture's accounts,
// logout, kicking the account's other clients, and the multi-device notices
// those cause. Runs on the connection threads; its state is the shared
// sessions table.

#include "devserver/dev_service.h"

namespace testing_support {

class DevAuthService : public DevService {
 public:
  static constexpr uint8_t kSid = 2;
  static constexpr uint8_t kLogin = 2;
  static constexpr uint8_t kKickOutPush = 5;
  static constexpr uint8_t kLogout = 6;
  static constexpr uint8_t kMultiSpotPush = 7;
  static constexpr uint8_t kKickOther = 8;

  // Results of a refused login.
  static constexpr uint16_t kBadAppKey = 403;
  static constexpr uint16_t kBadToken = 302;

  // Multi-device notice types: another client of the account came or went.
  static constexpr uint8_t kNoticeLogin = 2;
  static constexpr uint8_t kNoticeLogout = 3;
  // Kick-out reason sent to clients that another client of the account kicked.
  static constexpr uint32_t kReasonKickedByOther = 5;

  uint8_t sid() const override { return kSid; }
  LoopbackAction OnRequest(DevServerContext& server, const LoopbackFrame& request) override;
  void OnClosed(DevServerContext& server, int connection) override;

  // The kick-out push body: client type, then reason.
  static std::string KickOutBody(uint32_t client_type, uint32_t reason);

 private:
  LoopbackAction Login(DevServerContext& server, const LoopbackFrame& request);
  LoopbackAction Logout(DevServerContext& server, const LoopbackFrame& request);
  LoopbackAction KickOther(DevServerContext& server, const LoopbackFrame& request);
  // Tells the account's clients other than `about` that it came or went.
  void NotifyOthers(DevServerContext& server, const DevClient& about, uint8_t type);
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_AUTH_SERVICE_H_
