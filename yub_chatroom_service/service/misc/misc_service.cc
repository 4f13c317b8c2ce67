#include "yub_chatroom_service/service/misc/misc_service.h"

#include <utility>

#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "extension/log/log.h"

namespace yub_chatroom {
namespace service {

namespace {

constexpr uint32_t kTagSurvival = 7;
constexpr uint32_t kTagScene = 8;

const RoomCommand<MiscService, GetUlkTokenRequest, GetUlkTokenResponse> kGetUlkToken{
    MiscService::kCidGetUlkToken, &MiscService::OnTokenAnswer, base::core::SVID_YUB_MISC};
const RoomCommand<MiscService, CommitSDKLogUrlRequest, RoomNoReply> kCommitSDKLogUrl{
    MiscService::kCidCommitSDKLogUrl, &MiscService::OnCommitAnswer, base::core::SVID_YUB_MISC};

}  // namespace

void GetUlkTokenRequest::marshal(nbase::Pack& pack) const {
  pack.push_uint32(kCount);
  base::core::Property scene;
  if (survival > 0)
    scene.put_string(kTagSurvival, std::to_string(survival));
  scene.put_string(kTagScene, tag);
  scene.marshal(pack);
}

void GetUlkTokenResponse::unmarshal(const nbase::Unpack& unpack) {
  const uint32_t count = unpack.pop_varint();
  for (uint32_t i = 0; i < count; ++i) {
    base::core::Property token;
    token.unmarshal(unpack);
    tokens.push_back(std::move(token));
  }
}

MiscService::MiscService(std::weak_ptr<base::core::IYubCore> core)
    : base::core::IService(base::core::SVID_YUB_MISC), core_(std::move(core)) {}

void MiscService::Invoke_InitUlkCache() {
  if (token_cache_.Init())
    RequestTokens(UlkTokenCache::kDefaultTag, 0);
}

void MiscService::RequestTokens(const std::string& tag, int32_t survival) {
  GetUlkTokenRequest request;
  request.tag = tag;
  request.survival = survival;
  PostRoomCommand(this, core_, kGetUlkToken, std::move(request), nullptr, -1);
}

int MiscService::FetchUlkToken(base::core::Property& token, const std::string& tag) {
  bool refill = false;
  const int result = token_cache_.FetchUlkToken(token, tag, &refill);
  if (refill)
    RequestTokens(tag, 0);
  return result;
}

void MiscService::OnTokenAnswer(TokenAnswer& answer) {
  token_cache_.OnAnswer(answer.code, answer.request.tag, answer.request.survival, std::move(answer.reply.tokens));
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
