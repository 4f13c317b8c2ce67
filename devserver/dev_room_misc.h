#ifndef DEVSERVER_DEV_ROOM_MISC_H_
#define DEVSERVER_DEV_ROOM_MISC_H_

// The misc service (6) of the development server's chatroom link: command 1
// (uint32 count, scene bag {7 survival, 8 tag}) is answered with that many
// upload tokens the IM side's misc service grants (so the object store takes
// the room member's blocks), command 4 (varstr URL) records the room's log
// URL, and AskForLogs pushes command 3, the request for the SDK logs, to a
// room's members. Connection threads; any thread.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devserver/dev_rooms.h"
#include "devserver/link/loopback_server.h"
#include "devserver/link/loopback_wire.h"

namespace testing_support {

class DevChatRoomLink;
class DevMiscService;

class DevRoomMisc {
 public:
  static constexpr uint8_t kSid = 6;
  static constexpr uint8_t kGetUlkToken = 1;
  static constexpr uint8_t kNotifySDKLogUpload = 3;
  static constexpr uint8_t kCommitSDKLogUrl = 4;

  DevRoomMisc(DevChatRoomLink& link, DevMiscService& grants);

  // The members of `room_id` reached.
  int AskForLogs(uint64_t room_id);
  // The log URLs the members of `room_id` committed, in order.
  std::vector<std::string> committed_log_urls(uint64_t room_id) const;
  // Scene tags of the token requests, in order (refused ones included).
  std::vector<std::string> token_scenes() const;
  // The next `times` token requests are answered with `code` and no tokens.
  void RefuseTokens(int times, uint16_t code);

  DevRoomMisc(const DevRoomMisc&) = delete;
  DevRoomMisc& operator=(const DevRoomMisc&) = delete;

 private:
  LoopbackAction Tokens(const LoopbackFrame& request, const DevRoomMember& sender);
  LoopbackAction Commit(const LoopbackFrame& request, const DevRoomMember& sender);

  DevChatRoomLink& link_;
  DevMiscService& grants_;
  mutable std::mutex lock_;
  uint64_t next_object_ = 1;
  int refusals_left_ = 0;
  uint16_t refusal_code_ = 0;
  std::vector<std::string> token_scenes_;
  std::map<uint64_t, std::vector<std::string>> log_urls_;
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_ROOM_MISC_H_
