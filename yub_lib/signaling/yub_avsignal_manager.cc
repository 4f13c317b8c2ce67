/*
 * Takes a host's signalling operations on the calling thread and carries them out on the core
 * thread. A public method moves the request and one shared answer into a posted task; the Do
 * method then sends the request with a handler for its result. The handler checks the result's
 * type, answers the host, and afterwards logs or updates the channel's keep-alive. A successful
 * join starts that work and a successful query checks it, while close and leave remove it once
 * their request is sent.
 */
#include "yub_lib/signaling/yub_avsignal_manager.h"

#include <utility>

#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "yub_lib/signaling/signaling_c_convert.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

namespace {

// Looked up for each use and not kept, so a caller gets the service present at that moment, or
// null.
service::IAVSignalService* SignalService() {
  return base::core::ServiceOf<service::IAVSignalService>(service::IYubCore_Get());
}

bool Succeeded(int32_t code) { return code == base::core::ResultOk; }

}  // namespace

// ---- the public side: copy and post ----

void YubAVSignalManager::PostToCore(const tracked_objects::Location& from, std::function<void()> task) {
  // A post that fails destroys the task, and with it the operation's answer,
  // which then tells the host (0, null).
  nbase::ThreadManager::PostTask(service::kThreadCore, ToWeakCallback(std::move(task)), from);
}

// The answer is made in the capture list, on the calling thread, before the post. From then on the
// task owns it, so dropping the task at any point still tells the host. The task is not mutable,
// so its captured request is const and DoCreateRoom receives a copy.
void YubAVSignalManager::CreateRoom(service::AVSignalCreateRoom request, OperationCallback callback) {
  PostToCore(FROM_HERE, [this, request = std::move(request), answer = SignalingAnswer::Make(std::move(callback))] {
    DoCreateRoom(request, answer);
  });
}

void YubAVSignalManager::CloseRoom(service::AVSignalCloseRoom request, OperationCallback callback) {
  PostToCore(FROM_HERE, [this, request = std::move(request), answer = SignalingAnswer::Make(std::move(callback))] {
    DoCloseRoom(request, answer);
  });
}

void YubAVSignalManager::JoinRoom(service::AVSignalJoinRoom request, OperationCallback callback) {
  PostToCore(FROM_HERE, [this, request = std::move(request), answer = SignalingAnswer::Make(std::move(callback))] {
    DoJoinRoom(request, answer);
  });
}

void YubAVSignalManager::LeaveRoom(service::AVSignalLeaveRoom request, OperationCallback callback) {
  PostToCore(FROM_HERE, [this, request = std::move(request), answer = SignalingAnswer::Make(std::move(callback))] {
    DoLeaveRoom(request, answer);
  });
}

void YubAVSignalManager::QueryRoomInfo(service::AVSignalGetRoomInfo request, OperationCallback callback) {
  PostToCore(FROM_HERE, [this, request = std::move(request), answer = SignalingAnswer::Make(std::move(callback))] {
    DoQueryRoomInfo(request, answer);
  });
}

// Invite, cancel, reject and control report only a code, so they share DoCodeOnly and differ in
// the service method and the log text.
void YubAVSignalManager::Invite(service::AVSignalInvite request, OperationCallback callback) {
  PostToCore(FROM_HERE, [this, request = std::move(request), answer = SignalingAnswer::Make(std::move(callback))] {
    DoCodeOnly(&service::IAVSignalService::Invoke_Invite, request, "signaling res CallbackInvite err {0}, cid {1}",
               answer);
  });
}

void YubAVSignalManager::CancelInvite(service::AVSignalCancelInvite request, OperationCallback callback) {
  PostToCore(FROM_HERE, [this, request = std::move(request), answer = SignalingAnswer::Make(std::move(callback))] {
    DoCodeOnly(&service::IAVSignalService::Invoke_CancelInvite, request,
               "signaling res CallbackCancelInvite err {0}, cid {1}", answer);
  });
}

void YubAVSignalManager::Reject(service::AVSignalReject request, OperationCallback callback) {
  PostToCore(FROM_HERE, [this, request = std::move(request), answer = SignalingAnswer::Make(std::move(callback))] {
    DoCodeOnly(&service::IAVSignalService::Invoke_Reject, request, "signaling res CallbackReject err {0}, cid {1}",
               answer);
  });
}

void YubAVSignalManager::Control(service::AVSignalControl request, OperationCallback callback) {
  PostToCore(FROM_HERE, [this, request = std::move(request), answer = SignalingAnswer::Make(std::move(callback))] {
    DoCodeOnly(&service::IAVSignalService::Invoke_Control, request, "signaling res CallbackControl err {0}, cid {1}",
               answer);
  });
}

// `join` travels along even when auto_join is false; it is used only after a successful accept
// with auto_join set.
void YubAVSignalManager::Accept(service::AVSignalAccept request, bool auto_join, service::AVSignalJoinRoom join,
                                OperationCallback callback) {
  PostToCore(FROM_HERE, [this, request = std::move(request), auto_join, join = std::move(join),
              answer = SignalingAnswer::Make(std::move(callback))] { DoAccept(request, auto_join, join, answer); });
}

// ---- the core thread ----

service::IAVSignalService* YubAVSignalManager::ServiceOrAnswerZero(const SignalingAnswerPtr& answer) {
  // Null means that the host has already been answered, so the caller has only to stop.
  DCHECK_ON_THREAD(service::kThreadCore);
  service::IAVSignalService* signal = SignalService();
  if (!signal)
    answer->Give(0, nullptr);
  return signal;
}

void YubAVSignalManager::DoCreateRoom(service::AVSignalCreateRoom request, SignalingAnswerPtr answer) {
  YLOG_APP("signaling create room {0}, type {1}") << request.channel_name << request.channel_type;
  // The handler holds its own copies of the request and the answer, because the result arrives
  // after this method has returned.
  Send(&service::IAVSignalService::Invoke_CreateRoom, request,
       [this, request, answer](base::core::IAsynCallbackParam* param) { CallbackCreateRoom(request, answer, param); },
       answer);
}

void YubAVSignalManager::CallbackCreateRoom(const service::AVSignalCreateRoom& request,
                                            const SignalingAnswerPtr& answer, base::core::IAsynCallbackParam* param) {
  // A null parameter or a result of another type gives null here. Nothing is given then, and the
  // host hears (0, null) once the last holder of the answer is gone.
  auto* result = dynamic_cast<service::AVSignalCreateRoomRes*>(param);
  if (!result)
    return;
  // The structure lives on this stack and its strings point into `result`, so the host may read
  // them only during Give. It is passed on failure too, so a non-null structure does not mean
  // success; the code decides.
  YUBSignalingChannelInfo info{};
  TransformRooomInfoToC(result->room_info, info);
  answer->Give(result->res_code, &info);
  if (Succeeded(result->res_code))
    YLOG_APP("signaling res CallbackCreateRoom cid {0}, cname {1}") << result->room_info.channel_id
                                                                    << result->room_info.channel_name;
  else
    YLOG_ERR("signaling res CallbackCreateRoom err {0}, cname {1}") << result->res_code << request.channel_name;
}

void YubAVSignalManager::DoCloseRoom(service::AVSignalCloseRoom request, SignalingAnswerPtr answer) {
  YLOG_APP("signaling close room {0}") << request.channel_id;
  // Only the id is needed later, by the handler's log and the removal below, so the handler does
  // not hold the whole request.
  const std::string channel_id = request.channel_id;
  const bool sent = Send(
      &service::IAVSignalService::Invoke_CloseRoom, request,
      [channel_id, answer](base::core::IAsynCallbackParam* param) {
        auto* result = dynamic_cast<service::AVSignalCloseRoomRes*>(param);
        if (!result)
          return;
        // Closing has no result structure, so the host gets the code with null.
        answer->Give(result->res_code, nullptr);
        if (!Succeeded(result->res_code))
          YLOG_ERR("signaling res CallbackCloseRoom err {0}, cid {1}") << result->res_code << channel_id;
      },
      answer);
  // The keep-alive ends with the request, whatever the server answers.
  if (sent)
    RemoveSignaling(channel_id);
}

void YubAVSignalManager::DoJoinRoom(service::AVSignalJoinRoom request, SignalingAnswerPtr answer) {
  YLOG_APP("signaling join room {0}, uid {1}") << request.channel_id << request.uid;
  Send(&service::IAVSignalService::Invoke_JoinRoom, request,
       [this, request, answer](base::core::IAsynCallbackParam* param) { CallbackJoinRoom(request, answer, param); },
       answer);
}

void YubAVSignalManager::CallbackJoinRoom(const service::AVSignalJoinRoom& request, const SignalingAnswerPtr& answer,
                                          base::core::IAsynCallbackParam* param) {
  auto* result = dynamic_cast<service::AVSignalJoinRoomRes*>(param);
  if (!result)
    return;
  // Owns the member array and points into `result` for its strings, so both must live until Give
  // returns.
  CChannelDetailed info(result->room_info, result->members);
  answer->Give(result->res_code, info.get());
  // The keep-alive gets its own copy of the room and members, independent of `result` and of the C
  // structure shown to the host. A failed join adds nothing.
  if (Succeeded(result->res_code))
    AddSignalingWork(service::ASRoomDetailedinfo{result->room_info, result->members}, false);
  else
    YLOG_ERR("signaling res CallbackJoinRoom err {0}, cid {1}") << result->res_code << request.channel_id;
}

void YubAVSignalManager::DoLeaveRoom(service::AVSignalLeaveRoom request, SignalingAnswerPtr answer) {
  const std::string channel_id = request.channel_id;
  // A false return means that the request did not go out, and the channel's keep-alive is then
  // left as it was.
  const bool sent = Send(
      &service::IAVSignalService::Invoke_LeaveRoom, request,
      [channel_id, answer](base::core::IAsynCallbackParam* param) {
        auto* result = dynamic_cast<service::AVSignalLeaveRoomRes*>(param);
        if (!result)
          return;
        answer->Give(result->res_code, nullptr);
        if (!Succeeded(result->res_code))
          YLOG_ERR("signaling res CallbackLeaveRoom err {0}, cid {1}") << result->res_code << channel_id;
      },
      answer);
  // Does not wait for the server: if the leave is later refused, the handler only reports and logs
  // the code, and the channel is not put back.
  if (sent)
    RemoveSignaling(channel_id);
}

void YubAVSignalManager::DoQueryRoomInfo(service::AVSignalGetRoomInfo request, SignalingAnswerPtr answer) {
  // A channel is queried by its name; without one there is nothing to ask.
  if (request.channel_name.empty()) {
    // The same pair the host gets when there is no service, so it cannot tell the two cases apart.
    answer->Give(0, nullptr);
    return;
  }
  Send(&service::IAVSignalService::Invoke_GetRoomInfo, request,
       [this, request, answer](base::core::IAsynCallbackParam* param) {
         CallbackQueryRoomInfo(request, answer, param);
       },
       answer);
}

void YubAVSignalManager::CallbackQueryRoomInfo(const service::AVSignalGetRoomInfo& request,
                                               const SignalingAnswerPtr& answer,
                                               base::core::IAsynCallbackParam* param) {
  auto* result = dynamic_cast<service::AVSignalGetRoomInfoRes*>(param);
  if (!result)
    return;
  {
    // The inner block ends the C structure as soon as the host has seen it, before the keep-alive
    // check makes its own copy from `result`.
    CChannelDetailed info(result->room_info, result->members);
    answer->Give(result->res_code, info.get());
  }
  if (Succeeded(result->res_code))
    CheckSignalingWork(service::ASRoomDetailedinfo{result->room_info, result->members});
  else
    YLOG_ERR("signaling res CallbackQueryRoomInfo err {0}, name {1}") << result->res_code << request.channel_name;
}

// `invoke` is a pointer to the service method for this request type. A request used here needs a
// channel_id, and its result must arrive as an AVSignalCodeRes. `error_line` is kept as a bare
// pointer until the result comes, so it must be a string literal or live as long.
template <typename Request>
void YubAVSignalManager::DoCodeOnly(ServiceInvoke<Request> invoke, Request request, const char* error_line,
                                    SignalingAnswerPtr answer) {
  // Copied before the request is moved into Send; read afterwards, the id could be empty.
  const std::string channel_id = request.channel_id;
  Send(invoke, std::move(request),
       [channel_id, error_line, answer](base::core::IAsynCallbackParam* param) {
         auto* result = dynamic_cast<service::AVSignalCodeRes*>(param);
         if (!result)
           return;
         answer->Give(result->res_code, nullptr);
         // The order matters: {0} in the text is the code and {1} the channel id.
         if (!Succeeded(result->res_code))
           YLOG_ERR(error_line) << result->res_code << channel_id;
       },
       answer);
}

void YubAVSignalManager::DoAccept(service::AVSignalAccept request, bool auto_join, service::AVSignalJoinRoom join,
                                  SignalingAnswerPtr answer) {
  // The join request and auto_join wait in the handler, since whether to join is known only from
  // the accept's result.
  Send(&service::IAVSignalService::Invoke_Accept, request,
       [this, request, auto_join, join, answer](base::core::IAsynCallbackParam* param) {
         CallbackAccept(request, auto_join, join, answer, param);
       },
       answer);
}

void YubAVSignalManager::CallbackAccept(const service::AVSignalAccept& request, bool auto_join,
                                        const service::AVSignalJoinRoom& join, const SignalingAnswerPtr& answer,
                                        base::core::IAsynCallbackParam* param) {
  auto* result = dynamic_cast<service::AVSignalAcceptRes*>(param);
  if (!result)
    return;
  // The accept's own success is not reported in this case. If the accept succeeds and the join
  // then fails, the host hears the join's code. Sharing `answer` with the join keeps the host
  // waiting for that one result.
  if (Succeeded(result->res_code) && auto_join) {
    // From here on it is a join: its answer is the host's one answer.
    PostToCore(FROM_HERE, [this, join, answer] { DoJoinRoom(join, answer); });
    return;
  }
  // Reached when the accept failed, whatever auto_join says, or when it succeeded without
  // auto_join; the host then gets the accept's code and no structure.
  answer->Give(result->res_code, nullptr);
  if (!Succeeded(result->res_code))
    YLOG_ERR("signaling res CallbackAccept err {0}, cid {1}") << result->res_code << request.channel_id;
}

int32_t YubAVSignalManager::DelayCountForTesting(const std::string& channel_id) const {
  auto it = channels_.find(channel_id);
  // -1 marks a channel that is not in the map, which keeps it apart from a held channel whose
  // count is 0.
  return it == channels_.end() ? -1 : it->second->delay_count;
}

}  // namespace yub
