#ifndef DEVSERVER_DEV_CHATROOM_SERVICE_H_
#define DEVSERVER_DEV_CHATROOM_SERVICE_H_

// Service 13 of the development server's IM link: a chatroom's link
// addresses (command 1). The request is uint64 room id, uint8 reserved,
// uint32 address family code (0 IPv4, 1 IPv6, 2 either); the answer 200 is a
// varint count of varint-prefixed address texts. The addresses of a room are
// the ones set for it, else the ones set for every room (the server's own
// chatroom link, dev_chatroom_link.h, once it runs); a room with none is
// answered 404, a body that is not those 13 bytes 414, a connection without
// login 403. Runs on the connection threads; the table is read under a lock.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devserver/dev_service.h"

namespace testing_support {

class DevChatRoomService : public DevService {
 public:
  static constexpr uint8_t kSid = 13;
  static constexpr uint8_t kRequestLinkAddresses = 1;

  using Addresses = std::vector<std::string>;

  // The addresses of `room_id`, replacing earlier ones (empty: none of its
  // own, the shared ones hold).
  void SetRoomAddresses(uint64_t room_id, Addresses addresses);
  // The addresses of every room without its own.
  void SetDefaultAddresses(Addresses addresses);

  uint8_t sid() const override { return kSid; }
  LoopbackAction OnRequest(DevServerContext& server, const LoopbackFrame& request) override;

  // The answer body of `addresses`.
  static std::string AddressBody(const Addresses& addresses);

 private:
  // False when `room_id` has no addresses.
  bool Find(uint64_t room_id, Addresses* addresses);

  std::mutex lock_;
  std::map<uint64_t, Addresses> rooms_;
  Addresses shared_;
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_CHATROOM_SERVICE_H_
