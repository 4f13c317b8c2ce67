// The call: create, join and invite as one operation with one answer. A step
// that fails closes the channel the call made and answers with its code.
#include <utility>

#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "yub_lib/signaling/signaling_c_convert.h"
#include "yub_lib/signaling/yub_avsignal_manager.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

namespace {

// Runs a call as a chain on the core thread: each Do step sends one request, and the Callback
// steps for create and join post the next Do step. The manager keeps no state for a running call;
// the requests still to be sent and the shared answer travel in the lambda captures. The channel
// id from the create reply ties the later steps together. The channel enters the keep-alive only
// at the end, when CallStands accepts the invite's code, which need not be ResultOk.
bool CallStands(int32_t invite_code) {
  return invite_code == base::core::ResultOk || invite_code == YubAVSignalManager::kInviteTolerated1 ||
         invite_code == YubAVSignalManager::kInviteTolerated2;
}

}  // namespace

void YubAVSignalManager::Call(service::AVSignalCreateRoom create, service::AVSignalJoinRoom join,
                              service::AVSignalInvite invite, OperationCallback callback) {
  PostToCore(FROM_HERE, [this, create = std::move(create), join = std::move(join), invite = std::move(invite),
              answer = SignalingAnswer::Make(std::move(callback))] { DoCallCreate(create, join, invite, answer); });
}

void YubAVSignalManager::DoCallCreate(service::AVSignalCreateRoom create, service::AVSignalJoinRoom join,
                                      service::AVSignalInvite invite, SignalingAnswerPtr answer) {
  Send(&service::IAVSignalService::Invoke_CreateRoom, create,
       [this, create, join, invite, answer](base::core::IAsynCallbackParam* param) {
         CallbackCallCreate(create, join, invite, answer, param);
       },
       answer);
}

void YubAVSignalManager::CallbackCallCreate(const service::AVSignalCreateRoom& create, service::AVSignalJoinRoom join,
                                            service::AVSignalInvite invite, const SignalingAnswerPtr& answer,
                                            base::core::IAsynCallbackParam* param) {
  auto* result = dynamic_cast<service::AVSignalCreateRoomRes*>(param);
  if (!result)
    return;
  // A failed create gives no channel id to close, so unlike the later steps this one answers
  // without CloseFailedCall.
  if (result->res_code != base::core::ResultOk) {
    answer->Give(result->res_code, nullptr);
    YLOG_ERR("signaling res CallbackCallCreate err {0}, cname {1}") << result->res_code << create.channel_name;
    return;
  }
  YLOG_APP("signaling res CallbackCallCreate cid {0}, cname {1}") << result->room_info.channel_id
                                                                  << result->room_info.channel_name;
  // The id is known only from here on. It overwrites whatever the caller put in both requests, and
  // the next two steps read the channel to close from `invite`.
  join.channel_id = result->room_info.channel_id;
  invite.channel_id = result->room_info.channel_id;
  PostToCore(FROM_HERE, [this, join = std::move(join), invite = std::move(invite), answer] {
    DoCallJoin(join, invite, answer);
  });
}

void YubAVSignalManager::DoCallJoin(service::AVSignalJoinRoom join, service::AVSignalInvite invite,
                                    SignalingAnswerPtr answer) {
  // Send would answer (0, null) by itself but knows nothing of the created channel, so the service
  // is looked up first and CloseFailedCall is called before the answer.
  if (!base::core::ServiceOf<service::IAVSignalService>(service::IYubCore_Get())) {
    CloseFailedCall(invite.channel_id);
    answer->Give(0, nullptr);
    return;
  }
  Send(&service::IAVSignalService::Invoke_JoinRoom, join,
       [this, invite, answer](base::core::IAsynCallbackParam* param) { CallbackCallJoin(invite, answer, param); },
       answer);
}

void YubAVSignalManager::CallbackCallJoin(service::AVSignalInvite invite, const SignalingAnswerPtr& answer,
                                          base::core::IAsynCallbackParam* param) {
  auto* result = dynamic_cast<service::AVSignalJoinRoomRes*>(param);
  if (!result)
    return;
  if (result->res_code != base::core::ResultOk) {
    YLOG_ERR("signaling res CallbackCallJoin err {0}, cid {1}") << result->res_code << invite.channel_id;
    CloseFailedCall(invite.channel_id);
    answer->Give(result->res_code, nullptr);
    return;
  }
  // The whole join reply is copied along, because its room and members are what the host gets if
  // the call stands; the invite reply supplies only the code. `invite` is moved after the failure
  // branch, which still reads its channel id.
  PostToCore(FROM_HERE, [this, joined = *result, invite = std::move(invite), answer] { DoCallInvite(joined, invite, answer); });
}

void YubAVSignalManager::DoCallInvite(service::AVSignalJoinRoomRes joined, service::AVSignalInvite invite,
                                      SignalingAnswerPtr answer) {
  if (!base::core::ServiceOf<service::IAVSignalService>(service::IYubCore_Get())) {
    CloseFailedCall(invite.channel_id);
    answer->Give(0, nullptr);
    return;
  }
  Send(&service::IAVSignalService::Invoke_Invite, invite,
       [this, joined, invite, answer](base::core::IAsynCallbackParam* param) {
         CallbackCallInvite(joined, invite, answer, param);
       },
       answer);
}

void YubAVSignalManager::CallbackCallInvite(const service::AVSignalJoinRoomRes& joined,
                                            const service::AVSignalInvite& invite, const SignalingAnswerPtr& answer,
                                            base::core::IAsynCallbackParam* param) {
  auto* result = dynamic_cast<service::AVSignalInviteRes*>(param);
  if (!result)
    return;
  if (result->res_code != base::core::ResultOk)
    YLOG_ERR("signaling res CallbackCallInvite err {0}, cid {1}") << result->res_code << invite.channel_id;
  // 10201 and 10202 are logged as errors above yet pass this test, and the host gets that code
  // together with the channel. With 10203 the channel is closed and the host gets 10203 and null.
  // So the null structure, not a nonzero code, marks a failed call.
  if (!CallStands(result->res_code)) {
    CloseFailedCall(joined.room_info.channel_id);
    answer->Give(result->res_code, nullptr);
    return;
  }
  // `false` puts the first keep-alive one interval away. The members from the join reply become
  // the base for the first comparison in CheckMembersDif.
  AddSignalingWork(service::ASRoomDetailedinfo{joined.room_info, joined.members}, false);
  CChannelDetailed info(joined.room_info, joined.members);
  answer->Give(result->res_code, info.get());
}

void YubAVSignalManager::CloseFailedCall(const std::string& channel_id) {
  service::AVSignalCloseRoom close;
  close.channel_id = channel_id;
  // Nobody waits for this close: its answer is only logged.
  DoCloseRoom(close, SignalingAnswer::Make(nullptr));
}

}  // namespace yub
