#ifndef YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_CHATROOM_PROTOCOL_H_
#define YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_CHATROOM_PROTOCOL_H_

// The bodies of the chatroom service's login, kick-out and exit commands.
// Readers throw on a body that ends early: the request mechanism answers such
// a login reply as its time-out would (408), the core's dispatch drops such a
// push.

#include <cstdint>
#include <string>
#include <utility>

#include "core/core/property.h"
#include "extension/memory/packet.h"

namespace yub_chatroom {
namespace service {

enum ChatRoomCid : uint8_t {
  kCidLogin = 2,
  kCidKick = 3,
  kCidExit = 4,
};

// Command 2 to the server: uint8 2, the enter properties, the client
// information.
class ChatRoomAuthRequest : public nbase::Marshallable {
 public:
  ChatRoomAuthRequest(base::core::Property enter, base::core::Property client)
      : enter_(std::move(enter)), client_(std::move(client)) {}
  void marshal(nbase::Pack& pack) const override;
  void unmarshal(const nbase::Unpack&) override {}

 private:
  base::core::Property enter_;
  base::core::Property client_;
};

// Command 2 from the server: the room's information and the caller's member
// information.
struct ChatRoomAuthResponse : public nbase::Marshallable {
  void marshal(nbase::Pack& pack) const override;
  void unmarshal(const nbase::Unpack& unpack) override;
  base::core::Property room_info;
  base::core::Property my_info;
};

// Command 3 from the server: why the room put the caller out.
struct ChatRoomKickResponse : public nbase::Marshallable {
  void marshal(nbase::Pack& pack) const override;
  void unmarshal(const nbase::Unpack& unpack) override;
  uint32_t reason = 0;
  std::string ext;
};

// What the login request tells the server of this client: the account, the
// token unless the entry is anonymous, and the device's description.
base::core::Property BuildClientInformation(const std::string& account, const std::string& login_token,
                                            bool anonymous, const std::string& session_id,
                                            const std::string& app_key);

}  // namespace service
}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_CHATROOM_PROTOCOL_H_
