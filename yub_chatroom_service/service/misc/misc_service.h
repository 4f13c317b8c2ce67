#ifndef YUB_CHATROOM_SERVICE_SERVICE_MISC_MISC_SERVICE_H_
#define YUB_CHATROOM_SERVICE_SERVICE_MISC_MISC_SERVICE_H_

// A room core's misc service (6): the room's upload tokens (command 1, kept
// in the shared token cache, which keeps a scene whose fetch failed and
// retries it), the server's request for the SDK logs (push 3, handed
// to the registered handler) and the commit of an uploaded log archive's URL
// (command 4). Requests are rows of the request mechanism posted to the
// room's core thread; pushes and answers run on the core thread; the token
// cache may be read from any thread.

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "core/core/core_callback_param.h"
#include "core/core/property.h"
#include "core/core/service.h"
#include "core/core/service_id.h"
#include "core/core/yub_core.h"
#include "extension/callback/weak_callback.h"
#include "extension/memory/packet.h"
#include "core/core/command.h"
#include "core/core/transfer/upload_token_cache.h"
#include "yub_chatroom_service/service/chatroom/chatroom_service_def.h"

namespace yub_chatroom {
namespace service {

// The server asked the room (its id) for the SDK logs; lives for the call.
class UploaerSDKLogParam : public base::core::IAsynCallbackParam {
 public:
  explicit UploaerSDKLogParam(int64_t room) : room_id(room) {}
  int64_t room_id;
};

// The answer to a log URL's commit: the code and the caller's completion.
class FeedbackParam : public base::core::IAsynCallbackParam {
 public:
  int32_t code = 0;
  std::function<void(int)> completion;
};

struct CommitSDKLogUrlRequest : public nbase::Marshallable {
  void marshal(nbase::Pack& pack) const override { pack.push_varstr(url); }
  void unmarshal(const nbase::Unpack&) override {}
  std::string url;
  std::function<void(int)> completion;  // not marshalled
};

// The room's one upload scene, set up at each enter.
inline constexpr char kDefaultUlkTokenTag[] = "yub_default_chatroom";

using base::core::GetUlkTokenRequest;
using base::core::GetUlkTokenResponse;
using base::core::UlkTokenCache;

class MiscService : public base::core::IService, public nbase::SupportWeakCallback {
 public:
  static constexpr unsigned short kServiceId = base::core::SVID_YUB_MISC;
  static constexpr uint8_t kCidGetUlkToken = 1;
  static constexpr uint8_t kCidNotifySDKLogUpload = 3;
  static constexpr uint8_t kCidCommitSDKLogUrl = 4;

  explicit MiscService(std::weak_ptr<base::core::IYubCore> core);

  void Release() override { delete this; }
  bool OnLoad() override { return true; }
  int OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) override;
  bool OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                        const base::core::CoreCallback& callback) override;

  void InvokeInitService(int64_t room_id) { room_id_ = room_id; }
  // The default scene's entry, and its first 50 tokens when it is new.
  // Core thread.
  void InitUlkCache();
  // The wait before the first retry of a failed token fetch, for the rooms
  // entered from now on (2 s; tests shorten it). Any thread.
  static void SetTokenRetryDelay(base::TimeDelta delay);
  // Sends the URL (command 4); `core_callback` gets a FeedbackParam carrying
  // `completion` with the answer's code (the core's own when refused).
  void Invoke_CommitSDKLogUrl(const std::string& url, const ChatRoomCallback& core_callback,
                              const std::function<void(int)>& completion);
  // Replaces the handler of push 3; it gets an UploaerSDKLogParam.
  void RegisterNotifySDKLogUploadCallback(ChatRoomCallback handler);
  // 0 a token was moved into `token`, 1 the scene is not cached, 2 none
  // left; below 20 tokens 50 more are asked for.
  int FetchUlkToken(base::core::Property& token, const std::string& tag);
  UlkTokenCache& token_cache() { return token_cache_; }

  using TokenAnswer = base::core::CommandAnswer<GetUlkTokenRequest, GetUlkTokenResponse>;
  using CommitAnswer = base::core::CommandAnswer<CommitSDKLogUrlRequest>;
  void OnTokenAnswer(TokenAnswer& answer);
  void OnCommitAnswer(CommitAnswer& answer);

 private:
  // Posts `request` of `command` to the room's core thread; a room whose
  // core is gone answers 20000 at once, on this thread. Any thread.
  template <typename Request, typename Reply>
  void SendOnRoom(const tracked_objects::Location& from, const base::core::Command<MiscService, Request, Reply>& command,
                  Request request, const ChatRoomCallback& callback);

  std::weak_ptr<base::core::IYubCore> core_;
  // The number of the room's core thread, for the checks of what runs there.
  const int64_t core_thread_;
  int64_t room_id_ = 0;
  UlkTokenCache token_cache_;
  ChatRoomCallback sdk_log_handler_;  // core thread only
};

}  // namespace service
}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_SERVICE_SERVICE_MISC_MISC_SERVICE_H_
