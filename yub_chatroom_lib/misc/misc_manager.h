#ifndef YUB_CHATROOM_LIB_MISC_MISC_MANAGER_H_
#define YUB_CHATROOM_LIB_MISC_MISC_MANAGER_H_

#include <atomic>
#include <cstdint>
#include <string>

#include "base/time/time.h"
#include "core/core/core_callback_param.h"
#include "extension/memory/singleton.h"

namespace yub_chatroom {

// The chatroom library's side of the SDK-log upload a room's server asks for
// (misc push 3; base::core::SdkLogUpload runs it): after a short delay on
// the library's global thread (62000) the log files are packed, the archive
// is uploaded with a token of the room's scene "yub_default_chatroom"
// through the library's transfer engine and its URL is committed on the
// room's core (command 4). Only when the host allowed it at start-up
// ("upload_sdk_events_after_login" in the yub_chatroom_init JSON).
class MiscManager : public nbase::Singleton<MiscManager, true> {
 public:
  // Reads the host's start-up JSON (any thread).
  void ApplyInitJson(const std::string& json);
  bool upload_allowed() const { return upload_allowed_.load(); }
  void set_upload_allowed(bool allowed) { upload_allowed_.store(allowed); }

  // From the request to packing, without and with a feedback text (1 s and
  // 3 s; tests shorten them).
  void SetPackDelays(base::TimeDelta without_text, base::TimeDelta with_text);

  // The server of `room_id` asked for the logs (the room's core thread).
  void OnRoomAsksForLogs(int64_t room_id);

 private:
  std::atomic<bool> upload_allowed_{false};
  std::atomic<int64_t> pack_delay_ms_{1000};
  std::atomic<int64_t> pack_delay_with_text_ms_{3000};
};

// The handler of push 3 registered on a room's misc service at each enter.
void NotifySDKLogUploadCallback(base::core::IAsynCallbackParam* param);

}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_LIB_MISC_MISC_MANAGER_H_
