/*
 * Handles a room's misc commands. Token fetches and log URL commits go out through SendOnRoom;
 * their answers come back through OnWaitablePacket, which hands them on to OnTokenAnswer or
 * OnCommitAnswer. The token cache starts its own fetches through the sender given to it in the
 * constructor, and OnTokenAnswer feeds each outcome back into it. Pushes enter through OnPacket,
 * where a log upload push goes to the registered handler.
 */
#include "yub_chatroom_service/service/misc/misc_service.h"

#include <atomic>
#include <utility>

#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"

namespace yub_chatroom {
namespace service {

namespace {

// In milliseconds and shared by all rooms; atomic because the setter may run on one thread while a
// constructor reads it on another.
std::atomic<int64_t> g_token_retry_delay_ms{2000};

const base::core::Command<MiscService, GetUlkTokenRequest, GetUlkTokenResponse> kGetUlkToken{
    base::core::SVID_YUB_MISC, MiscService::kCidGetUlkToken, &MiscService::OnTokenAnswer};
const base::core::Command<MiscService, CommitSDKLogUrlRequest> kCommitSDKLogUrl{
    base::core::SVID_YUB_MISC, MiscService::kCidCommitSDKLogUrl, &MiscService::OnCommitAnswer};

int64_t CoreThreadOf(const std::weak_ptr<base::core::IYubCore>& core) {
  std::shared_ptr<base::core::IYubCore> alive = core.lock();
  // -1 stands for a core that is already gone when the service is built.
  return alive ? alive->CoreThreadId() : -1;
}

}  // namespace

// core_ has to stay declared ahead of core_thread_ and token_cache_: members are initialised in
// declaration order, and both read core_ after the argument has been moved into it.
MiscService::MiscService(std::weak_ptr<base::core::IYubCore> core)
    : base::core::IService(base::core::SVID_YUB_MISC),
      core_(std::move(core)),
      core_thread_(CoreThreadOf(core_)),
      token_cache_(
          [this](GetUlkTokenRequest request, UlkTokenCache::Callback callback) {
            SendOnRoom(FROM_HERE, kGetUlkToken, std::move(request), callback);
          },
          [weak = core_] { return weak.lock(); }, {kDefaultUlkTokenTag}) {
  token_cache_.SetRetryDelay(base::TimeDelta::FromMilliseconds(g_token_retry_delay_ms.load()));
}

void MiscService::SetTokenRetryDelay(base::TimeDelta delay) { g_token_retry_delay_ms.store(delay.InMilliseconds()); }

template <typename Request, typename Reply>
void MiscService::SendOnRoom(const tracked_objects::Location& from,
                             const base::core::Command<MiscService, Request, Reply>& command, Request request,
                             const ChatRoomCallback& callback) {
  std::shared_ptr<base::core::IYubCore> core = core_.lock();
  if (!core) {
    base::core::RefuseCommand(this, command, request, base::core::kResSDKNotReady, callback);
    return;
  }
  base::core::SendCommand(from, core, this, command, std::move(request), callback);
}

void MiscService::InitUlkCache() {
  DCHECK_ON_THREAD(core_thread_);
  token_cache_.Init({}, nullptr);
}

int MiscService::FetchUlkToken(base::core::Property& token, const std::string& tag) {
  return token_cache_.FetchUlkToken(token, tag);
}

void MiscService::OnTokenAnswer(TokenAnswer& answer) {
  DCHECK_ON_THREAD(core_thread_);
  // Copied out of the request, so that the copy can be moved into the cache while the request
  // stays whole.
  base::core::GetUlkTokenTaskInfo task = answer.request.task;
  token_cache_.OnGetUlkTokenAnswer(answer.code, std::move(task), std::move(answer.reply.tokens),
                                   answer.reply_callback);
}

void MiscService::Invoke_CommitSDKLogUrl(const std::string& url, const ChatRoomCallback& core_callback,
                                         const std::function<void(int)>& completion) {
  CommitSDKLogUrlRequest request;
  request.url = url;
  // The completion never goes over the wire; it travels with the request object, and
  // OnCommitAnswer picks it up again from there.
  request.completion = completion;
  SendOnRoom(FROM_HERE, kCommitSDKLogUrl, std::move(request), core_callback);
}

void MiscService::OnCommitAnswer(CommitAnswer& answer) {
  DCHECK_ON_THREAD(core_thread_);
  // Lives on the stack for this call only. The completion is not run here but left to the
  // callback, which must copy it to use it later.
  FeedbackParam param;
  param.code = answer.code;
  param.completion = answer.request.completion;
  if (answer.reply_callback)
    answer.reply_callback(&param);
}

void MiscService::RegisterNotifySDKLogUploadCallback(ChatRoomCallback handler) {
  DCHECK_ON_THREAD(core_thread_);
  // An empty function turns the push off, since OnPacket tests the handler before calling it.
  sdk_log_handler_ = std::move(handler);
}

int MiscService::OnPacket(base::core::LinkFrame& frame, const nbase::Unpack&) {
  DCHECK_ON_THREAD(core_thread_);
  if (frame.res != base::core::ResultOk)
    YLOG_WAR("Misc Service OnPacket command id {0} res error: {1}") << static_cast<int>(frame.cid) << frame.res;
  // Only these two commands turn a failed result into an error return. Command 4 with result 408,
  // for example, is logged above and still reported as handled.
  if (frame.cid == kCidNotifySDKLogUpload || frame.cid == kCidGetUlkToken) {
    if (frame.res != base::core::ResultOk)
      return base::core::kOnPacketLinkFrameError;
    if (frame.cid == kCidNotifySDKLogUpload && sdk_log_handler_) {
      // The room id is 0 until InvokeInitService has set it.
      UploaerSDKLogParam param(room_id_);
      sdk_log_handler_(&param);
    }
  }
  return base::core::kOnPacketHandled;
}

bool MiscService::OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                                   const base::core::CoreCallback& callback) {
  DCHECK_ON_THREAD(core_thread_);
  if (frame.res != base::core::ResultOk)
    YLOG_WAR("Misc Service OnWaitablePacket command id {0} res error: {1}") << static_cast<int>(frame.cid)
                                                                           << frame.res;
  // The command test comes first, so other commands return false with their callback untouched. A
  // failed result is logged but not held back: the handler needs its code.
  return (frame.cid == kCidGetUlkToken || frame.cid == kCidCommitSDKLogUrl) &&
         base::core::DeliverAnswer(frame, body, callback);
}

}  // namespace service
}  // namespace yub_chatroom
