#ifndef YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_CHATROOM_SERVICE_DEF_H_
#define YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_CHATROOM_SERVICE_DEF_H_

// What the chatroom service (13) hands to the chatroom manager: the result
// objects of its login, exit and heart-ping reports, the exit reasons, the
// enter steps and the functions results travel to. The service builds each result on its stack and calls the
// manager's callback with it at once; a callback copies what it keeps.

#include <cstdint>
#include <functional>
#include <string>

#include "core/core/core_callback_param.h"
#include "core/core/property.h"

namespace yub_chatroom {
namespace service {

enum ChatRoomExitReason : int {
  kExitNormal = 0,
  kExitRoomInvalid = 1,
  kExitKickedByManager = 2,
  kExitMultiSpotLogin = 3,
  kExitLinkError = 4,
  kExitInBlacklist = 5,
  kExitRetry = 1000,  // the logout before a relogin, never from the server
};

// Steps of an entry, as the host's enter callback numbers them.
enum ChatRoomEnterStep : int {
  kEnterStepLocalSetup = 1,
  kEnterStepConnecting = 2,
  kEnterStepLinkResult = 3,
  kEnterStepLoginResult = 5,
};

// Tags of the enter properties the service reads or writes.
enum ChatRoomEnterTag : uint32_t {
  kEnterTagAppKey = 1,
  kEnterTagAccount = 2,
  kEnterTagRelogin = 8,
  kEnterTagMemberTag = 22,
  kEnterTagAnonymous = 38,
};

// Tags of a room's and a member's bags that name accounts.
enum ChatRoomAccountTag : uint32_t {
  kMemberTagAccount = 2,
  kRoomTagCreator = 100,
};

// A manager's function the service hands a result object to.
using ChatRoomCallback = std::function<void(base::core::IAsynCallbackParam*)>;

// What finally answers the host, carried from the manager through the
// request to the result: (room id, code, result text, extension text), or
// without the result text.
using RoomResultCompletion = std::function<void(int64_t, int, const std::string&, const std::string&)>;
using RoomPlainCompletion = std::function<void(int64_t, int, const std::string&)>;

class ChatRoomCallbackBaseParam : public base::core::IAsynCallbackParam {
 public:
  int64_t room_id_ = 0;
  int32_t error_code_ = 0;
};

class EnterChatRoomParam : public ChatRoomCallbackBaseParam {
 public:
  std::string link_host_;
  int link_port_ = 0;
  base::core::Property room_info_;
  base::core::Property my_info_;
  int step_ = 0;
};

class ExitChatRoomParam : public ChatRoomCallbackBaseParam {
 public:
  ChatRoomExitReason exit_reason_ = kExitNormal;
  std::string ext_;
};

class HeartPingTimeoutParam : public base::core::IAsynCallbackParam {
 public:
  std::string link_host_;
  uint32_t port_ = 0;
  int64_t room_id_ = 0;
  uint32_t repings_allowed_ = 0;
  uint32_t repings_done_ = 0;
};

class ChatroomServiceHelper {
 public:
  // The log text of an exit reason; "undefined" for a value not listed.
  static const char* GetChatroomExitReasonString(int reason);
};

}  // namespace service
}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_CHATROOM_SERVICE_DEF_H_
