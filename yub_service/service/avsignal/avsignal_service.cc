/*
 * Turns signalling requests into server commands, and the server's answers and pushes into
 * callback results. A request goes from its Invoke_ method through Send, paired with a static
 * command that names its id and answer handler; the handler copies the result code, reads the
 * channel data on success and runs the caller's callback. Pushes enter through OnPacket, which
 * picks a handler by command id, and that handler runs the callback registered for the push.
 * Results are built on the stack, so a callback must copy what it wants to keep. The four callback
 * slots are the only state the methods share.
 */
#include "yub_service/service/avsignal/avsignal_service.h"

#include <utility>

#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "yub_service/service/avsignal/avsignal_tags.h"
#include "yub_service/service/notify/notify_service_interface.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

constexpr uint8_t kSid = base::core::SVID_YUB_AVSIGNAL;

}  // namespace

AVSignalService::AVSignalService() : IAVSignalService(base::core::SVID_YUB_AVSIGNAL) {}
AVSignalService::~AVSignalService() = default;

// Each command ties an id to a reply type and to the handler that takes the answer. The reply type
// has to match the one in the handler's CommandAnswer parameter, so change the two together.
const AVSignalService::SignalCommand<AVSignalCreateRoomResponse> AVSignalService::kCreateRoom{
    kSid, kAVSignalCidCreateRoom, &AVSignalService::OnCreateRoomAnswer};
const AVSignalService::SignalCommand<AVSignalDelayRoomResponse> AVSignalService::kDelayRoom{
    kSid, kAVSignalCidDelayRoom, &AVSignalService::OnRoomMembersAnswer};
// With the default NoReply the handler gets no reply property to read; only the result code
// reaches the caller.
const AVSignalService::SignalCommand<> AVSignalService::kCloseRoom{kSid, kAVSignalCidCloseRoom,
                                                                   &AVSignalService::OnCodeAnswer};
const AVSignalService::SignalCommand<AVSignalJoinRoomResponse> AVSignalService::kJoinRoom{
    kSid, kAVSignalCidJoinRoom, &AVSignalService::OnRoomMembersAnswer};
const AVSignalService::SignalCommand<> AVSignalService::kLeaveRoom{kSid, kAVSignalCidLeaveRoom,
                                                                   &AVSignalService::OnCodeAnswer};
// Uses the join reply type, so a query and a join are read by the same handler and give the caller
// the same result type.
const AVSignalService::SignalCommand<AVSignalJoinRoomResponse> AVSignalService::kGetRoomInfo{
    kSid, kAVSignalCidGetRoomInfo, &AVSignalService::OnRoomMembersAnswer};
const AVSignalService::SignalCommand<> AVSignalService::kInvite{kSid, kAVSignalCidInvite,
                                                                &AVSignalService::OnCodeAnswer};
const AVSignalService::SignalCommand<> AVSignalService::kCancelInvite{kSid, kAVSignalCidCancelInvite,
                                                                      &AVSignalService::OnCodeAnswer};
const AVSignalService::SignalCommand<> AVSignalService::kReject{kSid, kAVSignalCidReject,
                                                                &AVSignalService::OnCodeAnswer};
const AVSignalService::SignalCommand<> AVSignalService::kAccept{kSid, kAVSignalCidAccept,
                                                                &AVSignalService::OnCodeAnswer};
const AVSignalService::SignalCommand<> AVSignalService::kControl{kSid, kAVSignalCidControl,
                                                                 &AVSignalService::OnCodeAnswer};

// Defining this template in the source file is enough because it is private and called only from
// the Invoke_ methods below. ToProperty runs as an argument, on the calling thread, before
// SendCommand is entered.
template <typename Reply, typename Request>
void AVSignalService::Send(const SignalCommand<Reply>& command, const Request& request,
                           const ReplyCallback& callback) {
  SendCommand(FROM_HERE, this, command, AVSignalRequest(ToProperty(request)), callback);
}

void AVSignalService::Invoke_CreateRoom(AVSignalCreateRoom request, const ReplyCallback& callback) {
  Send(kCreateRoom, request, callback);
}
void AVSignalService::Invoke_DelayRoom(AVSignalDelayRoom request, const ReplyCallback& callback) {
  Send(kDelayRoom, request, callback);
}
void AVSignalService::Invoke_CloseRoom(AVSignalCloseRoom request, const ReplyCallback& callback) {
  Send(kCloseRoom, request, callback);
}
void AVSignalService::Invoke_JoinRoom(AVSignalJoinRoom request, const ReplyCallback& callback) {
  Send(kJoinRoom, request, callback);
}
void AVSignalService::Invoke_LeaveRoom(AVSignalLeaveRoom request, const ReplyCallback& callback) {
  Send(kLeaveRoom, request, callback);
}
void AVSignalService::Invoke_GetRoomInfo(AVSignalGetRoomInfo request, const ReplyCallback& callback) {
  Send(kGetRoomInfo, request, callback);
}
void AVSignalService::Invoke_Invite(AVSignalInvite request, const ReplyCallback& callback) {
  Send(kInvite, request, callback);
}
void AVSignalService::Invoke_CancelInvite(AVSignalCancelInvite request, const ReplyCallback& callback) {
  Send(kCancelInvite, request, callback);
}
void AVSignalService::Invoke_Reject(AVSignalReject request, const ReplyCallback& callback) {
  Send(kReject, request, callback);
}
void AVSignalService::Invoke_Accept(AVSignalAccept request, const ReplyCallback& callback) {
  Send(kAccept, request, callback);
}
void AVSignalService::Invoke_Control(AVSignalControl request, const ReplyCallback& callback) {
  Send(kControl, request, callback);
}

// ---- answers ----

bool AVSignalService::OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                                       const base::core::CoreCallback& callback) {
  return DeliverAnswer(frame, body, callback);
}

// Shared by the commands that have no reply body. The callback runs on failure too, since the code
// is the whole answer.
void AVSignalService::OnCodeAnswer(CommandAnswer<AVSignalRequest>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  AVSignalCodeRes result;
  result.res_code = answer.code;
  if (answer.reply_callback)
    answer.reply_callback(&result);
}

void AVSignalService::OnCreateRoomAnswer(CommandAnswer<AVSignalRequest, AVSignalCreateRoomResponse>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  AVSignalCreateRoomRes result;
  result.res_code = answer.code;
  // After a failure the reply is not read and room_info keeps its initial state, so callers must
  // check res_code first.
  if (answer.code == base::core::ResultOk)
    GetRoomInfo(answer.reply.property, result.room_info);
  if (answer.reply_callback)
    answer.reply_callback(&result);
}

// Serves the delay, join and room query commands, which all answer with a channel and its members.
void AVSignalService::OnRoomMembersAnswer(CommandAnswer<AVSignalRequest, AVSignalJoinRoomResponse>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  AVSignalRoomMembersRes result;
  result.res_code = answer.code;
  if (answer.code == base::core::ResultOk) {
    // Reads the channel fields and the tag 18 member list together; list entries without an
    // account id are left out. The room is a local, so its parts can be moved into the result.
    ASRoomDetailedinfo room = GetRoomDetailedInfo(answer.reply.property);
    result.room_info = std::move(room.room_info);
    result.members = std::move(room.members);
  }
  if (answer.reply_callback)
    answer.reply_callback(&result);
}

// ---- pushes ----

int AVSignalService::OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  DCHECK_ON_THREAD(kThreadCore);
  // Takes only the push ids, 11 to 14. A frame with an error code is still dispatched, and the
  // handler returns that code without running its callback.
  switch (frame.cid) {
    case kAVSignalCidOnlineNotify:
      return OnPacket_OnlineNotify(frame, body);
    case kAVSignalCidClientSyncNotify:
      return OnPacket_ClientSyncAckNotify(frame, body);
    case kAVSignalCidOfflineNotify:
      return OnPacket_OfflineNotify(frame, body);
    case kAVSignalCidChannelsSync:
      return OnPacket_ChannelsSyncNotify(frame, body);
    default:
      YLOG_APP("AVSignalService OnPacket command id {0} is not support: ") << static_cast<int>(frame.cid);
      return base::core::kOnPacketCommandNotSupport;
  }
}

// Returns the frame's code on failure and 0 otherwise, even when no callback is set; in that case
// the body is not unpacked at all.
int AVSignalService::DeliverOne(const CallbackSlot<base::core::IAsynCallbackParam*>& slot,
                                const base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != base::core::ResultOk)
    return frame.res;
  if (!slot.IsSet())
    return 0;
  AVSignalPropertyResponse response;
  response.unmarshal(body);
  // Null when the type in tag 19 is not 1 to 8, for example 9. The callback still runs then, with
  // a null result.info, so receivers have to test the pointer.
  const std::unique_ptr<ASNotifyInfo> info = GetNotifyInfoByProp(response.property);
  ASNotifyInfoRes result;
  result.info = info.get();
  // The local unique_ptr owns the notification, so result.info is valid only until this call
  // returns.
  slot.Run(&result);
  return 0;
}

int AVSignalService::OnPacket_OnlineNotify(const base::core::LinkFrame& frame, const nbase::Unpack& body) {
  return DeliverOne(online_cb_, frame, body);
}

int AVSignalService::OnPacket_ClientSyncAckNotify(const base::core::LinkFrame& frame, const nbase::Unpack& body) {
  return DeliverOne(client_sync_cb_, frame, body);
}

int AVSignalService::OnPacket_OfflineNotify(const base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != base::core::ResultOk)
    return frame.res;
  // Leaving here also skips the marking below: without a callback nothing is delivered, and no
  // message id is reported as read.
  if (!offline_cb_.IsSet())
    return 0;
  AVSignalOfflineNotifyResponse response;
  response.unmarshal(body);
  ASNotifyInfoListRes result;
  std::list<uint64_t> ids;  // in arrival order
  // Unknown kinds are skipped, neither delivered nor marked read. For example, timestamps 30, 10,
  // 10 with message ids 7, 8, 0 give three entries in infos, the two at 10 in arrival order, while
  // ids holds 7 and 8.
  for (const base::core::Property& property : response.properties) {
    std::unique_ptr<ASNotifyInfo> info = GetNotifyInfoByProp(property);
    if (!info)
      continue;
    if (info->msg_id != 0)
      ids.push_back(info->msg_id);
    // The id and the timestamp are both taken before info gives up ownership to the map; it is
    // null afterwards.
    const uint64_t timestamp = info->timestamp;
    // A multimap inserts an equal key after the ones it holds: arrival order.
    result.infos.emplace(timestamp, std::move(info));
  }
  // Runs before the ids are marked read, and also when every notification was skipped, with an
  // empty infos.
  offline_cb_.Run(&result);
  // The server keeps an offline notification under the command of the
  // online one it stands for, and takes its mark under that command.
  if (!ids.empty()) {
    // If there is no notify service, the ids are dropped with this call and no mark is sent.
    if (INotifyService* notify = GetNotifyService())
      notify->Invoke_BatchMarkRead(kSid, kAVSignalCidOnlineNotify, ids);
  }
  return 0;
}

int AVSignalService::OnPacket_ChannelsSyncNotify(const base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != base::core::ResultOk)
    return frame.res;
  if (!channels_sync_cb_.IsSet())
    return 0;
  AVSignalChannelsSyncNotifyResponse response;
  response.unmarshal(body);
  ASNotifyRoomListRes result;
  // One entry per property, in the order received. A push with no properties still runs the
  // callback, with an empty list.
  for (const base::core::Property& property : response.properties)
    result.rooms.push_back(GetRoomDetailedInfo(property));
  channels_sync_cb_.Run(&result);
  return 0;
}

}  // namespace service
}  // namespace yub
