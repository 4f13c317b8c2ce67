/*
 * Maps an exit reason's number to a string literal, which the caller must not free. The parameter
 * is a plain int, so a number outside the enum, such as 7, reaches the default.
 */
#include "yub_chatroom_service/service/chatroom/chatroom_service_def.h"

namespace yub_chatroom {
namespace service {

const char* ChatroomServiceHelper::GetChatroomExitReasonString(int reason) {
  switch (reason) {
    case kExitNormal:
      return "normal exit";
    case kExitRoomInvalid:
      return "room invalid";
    case kExitKickedByManager:
      return "kicked by manager";
    case kExitMultiSpotLogin:
      return "multisopt login";
    case kExitLinkError:
      return "link error";
    case kExitInBlacklist:
      return "in blacklist";
    case kExitRetry:
      return "retry";
    default:
      return "undefined";
  }
}

}  // namespace service
}  // namespace yub_chatroom
