#include "yub_chatroom_service/service/misc/misc_service.h"

#include <atomic>
#include <utility>

#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "extension/log/log.h"

namespace yub_chatroom {
namespace service {

namespace {

std::atomic<int64_t> g_token_retry_delay_ms{2000};

const RoomCommand<MiscService, GetUlkTokenRequest, GetUlkTokenResponse> kGetUlkToken{
    MiscService::kCidGetUlkToken, &MiscService::OnTokenAnswer, base::core::SVID_YUB_MISC};
const RoomCommand<MiscService, CommitSDKLogUrlRequest, RoomNoReply> kCommitSDKLogUrl{
    MiscService::kCidCommitSDKLogUrl, &MiscService::OnCommitAnswer, base::core::SVID_YUB_MISC};

}  // namespace

MiscService::MiscService(std::weak_ptr<base::core::IYubCore> core)
    : base::core::IService(base::core::SVID_YUB_MISC),
      core_(std::move(core)),
      token_cache_(
          [this](GetUlkTokenRequest request, UlkTokenCache::Callback callback) {
            PostRoomCommand(this, core_, kGetUlkToken, std::move(request), std::move(callback), -1);
          },
          [weak = core_] { return weak.lock(); }, {kDefaultUlkTokenTag}) {
  token_cache_.SetRetryDelay(base::TimeDelta::FromMilliseconds(g_token_retry_delay_ms.load()));
}

void MiscService::SetTokenRetryDelay(base::TimeDelta delay) { g_token_retry_delay_ms.store(delay.InMilliseconds()); }

void MiscService::Invoke_InitUlkCache() { token_cache_.Init({}, nullptr); }

int MiscService::FetchUlkToken(base::core::Property& token, const std::string& tag) {
  return token_cache_.FetchUlkToken(token, tag);
}

void MiscService::OnTokenAnswer(TokenAnswer& answer) {
  base::core::GetUlkTokenTaskInfo task = answer.request.task;
  token_cache_.OnGetUlkTokenAnswer(answer.code, std::move(task), std::move(answer.reply.tokens), answer.result);
}

void MiscService::Invoke_CommitSDKLogUrl(const std::string& url, const ChatRoomCallback& core_callback,
                                         const std::function<void(int)>& completion) {
  CommitSDKLogUrlRequest request;
  request.url = url;
  request.completion = completion;
  PostRoomCommand(this, core_, kCommitSDKLogUrl, std::move(request), core_callback, -1);
}

void MiscService::OnCommitAnswer(CommitAnswer& answer) {
  FeedbackParam param;
  param.code = answer.code;
  param.completion = answer.request.completion;
  if (answer.result)
    answer.result(&param);
}

void MiscService::RegisterNotifySDKLogUploadCallback(ChatRoomCallback handler) {
  sdk_log_handler_ = std::move(handler);
}

int MiscService::OnPacket(base::core::LinkFrame& frame, const nbase::Unpack&) {
  if (frame.res != base::core::ResultOk)
    YLOG_WAR("Misc Service OnPacket command id {0} res error: {1}") << static_cast<int>(frame.cid) << frame.res;
  if (frame.cid == kCidNotifySDKLogUpload || frame.cid == kCidGetUlkToken) {
    if (frame.res != base::core::ResultOk)
      return base::core::kOnPacketLinkFrameError;
    if (frame.cid == kCidNotifySDKLogUpload && sdk_log_handler_) {
      UploaerSDKLogParam param(room_id_);
      sdk_log_handler_(&param);
    }
  }
  return base::core::kOnPacketHandled;
}

bool MiscService::OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                                   const base::core::CoreCallback& callback) {
  if (frame.res != base::core::ResultOk)
    YLOG_WAR("Misc Service OnWaitablePacket command id {0} res error: {1}") << static_cast<int>(frame.cid)
                                                                           << frame.res;
  return (frame.cid == kCidGetUlkToken || frame.cid == kCidCommitSDKLogUrl) &&
         DeliverRoomAnswer(frame, body, callback);
}

}  // namespace service
}  // namespace yub_chatroom
