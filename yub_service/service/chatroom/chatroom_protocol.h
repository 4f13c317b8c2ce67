// Bodies and parameters of the IM library's chatroom service (13 on core 0):
// the request for a room's link addresses (command 1), from which the
// manager makes the chatroom enter data. Bodies are plain members, no tags.
// Shared by the service and its manager.
#ifndef YUB_SERVICE_SERVICE_CHATROOM_CHATROOM_PROTOCOL_H_
#define YUB_SERVICE_SERVICE_CHATROOM_CHATROOM_PROTOCOL_H_

#include <cstdint>
#include <functional>
#include <string>

#include "core/core/core_callback_param.h"
#include "extension/memory/packet.h"
#include "yub_service/request/wire_containers.h"

namespace yub {
namespace service {

enum ChatRoomCid : uint8_t {
  kChatRoomCidRequestToken = 1,
};

// The address family code of the request.
enum ChatRoomAddressFamilyCode : uint32_t {
  kChatRoomFamilyIPv4 = 0,
  kChatRoomFamilyIPv6 = 1,
  kChatRoomFamilyUnspecified = 2,
};

// The host's function: (result code, result text, extension text), the texts
// valid for the call.
using ChatRoomHostCallback = std::function<void(int, const std::string&, const std::string&)>;

// uint64 room id, uint8 0, uint32 address family code: 13 bytes. The host's
// function travels with it to the answer; it is not sent.
struct ChatRoomTokenRequest : public nbase::Marshallable {
  void marshal(nbase::Pack& pack) const override;
  void unmarshal(const nbase::Unpack& unpack) override;

  uint64_t room_id = 0;
  uint8_t reserved = 0;
  uint32_t address_family = kChatRoomFamilyUnspecified;
  ChatRoomHostCallback host_callback;
};

// The room's link addresses, in the server's order.
struct ChatRoomTokenResponse : public nbase::Marshallable {
  void marshal(nbase::Pack& pack) const override { PackTextList(pack, addresses); }
  void unmarshal(const nbase::Unpack& unpack) override { addresses = UnpackTextList(unpack); }

  TextList addresses;
};

// What the service hands the manager, whatever the result code. The identity
// of the login, the addresses and the enter UUID are filled only for 200.
struct ChatRoomTokenParam : public base::core::IAsynCallbackParam {
  std::string app_key;
  std::string account;
  std::string login_token;
  std::string device_id;
  std::string connection_id;
  uint64_t room_id = 0;
  TextList addresses;
  std::string enter_uuid;
  ChatRoomHostCallback host_callback;
  uint16_t res_code = 0;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_CHATROOM_CHATROOM_PROTOCOL_H_
