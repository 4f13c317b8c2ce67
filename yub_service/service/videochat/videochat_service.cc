#include "yub_service/service/videochat/videochat_service.h"

#include <utility>

#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

constexpr uint8_t kSid = base::core::SVID_YUB_VIDEOCHAT;

bool Ok(int32_t code) { return code == base::core::ResultOk; }

template <typename Param>
void Hand(const ReplyCallback& cb, Param& param) {
  if (cb)
    cb(&param);
}

VideoChatCalleeAckNotifyParam CalleeAckParam(VideoChatCalleeAckNotifyResponse& push) {
  VideoChatCalleeAckNotifyParam param;
  param.text = push.text;
  param.channel_id = push.channel_id;
  param.byte = push.byte;
  param.accept = push.accept;
  return param;
}

VideoChatHangupNotifyParam HangupParam(VideoChatHangupNotifyResponse& push) {
  VideoChatHangupNotifyParam param;
  param.number1 = push.number1;
  param.text = push.text;
  param.number2 = push.number2;
  return param;
}

VideoChatCtrlNotifyParam ControlParam(VideoChatControlNotifyResponse& push) {
  VideoChatCtrlNotifyParam param;
  param.text = push.text;
  param.control = push.control;
  param.number = push.number;
  return param;
}

VideoChatNotifyCallNoticeParam CallNoticeParam(VideoChatCallEndNotifyResponse& push) {
  VideoChatNotifyCallNoticeParam param;
  param.property = push.property;
  return param;
}

VideoChatNotifyOlAckSyncParam OlAckSyncParam(VideoChatOlAckSyncNotifyResponse& push) {
  VideoChatNotifyOlAckSyncParam param;
  param.number1 = push.number1;
  param.number2 = push.number2;
  param.byte1 = push.byte1;
  param.flag = push.flag;
  param.byte2 = push.byte2;
  return param;
}

VideoChatMemberJoinNotifyParam MemberJoinParam(VideoChatMemberJoinNotifyResponse& push) {
  VideoChatMemberJoinNotifyParam param;
  param.number = push.number;
  param.id_map = push.id_map;
  return param;
}

}  // namespace

VideoChatService::VideoChatService() : IVideoChatService(base::core::SVID_YUB_VIDEOCHAT) {}
VideoChatService::~VideoChatService() = default;

const VideoChatService::VChatCommand<VideoChatStartRequest, VideoChatStartResponse> VideoChatService::kStart{
    kSid, kVChatCidStart, &VideoChatService::OnWaitablePacket_Start};
const VideoChatService::VChatCommand<VideoChatKeepCallingRequest, VideoChatKeepCallingResponse>
    VideoChatService::kKeepCalling{kSid, kVChatCidKeepCalling, &VideoChatService::OnWaitablePacket_KeepCalling};
const VideoChatService::VChatCommand<VideoChatCalleeAckRequest> VideoChatService::kCalleeAck{
    kSid, kVChatCidCalleeAck, &VideoChatService::OnWaitablePacket_CalleeAck};
const VideoChatService::VChatCommand<VideoChatHangupRequest> VideoChatService::kHangup{
    kSid, kVChatCidHangup, &VideoChatService::OnWaitablePacket_Hangup};
const VideoChatService::VChatCommand<VideoChatControlRequest> VideoChatService::kControl{
    kSid, kVChatCidControl, &VideoChatService::OnWaitablePacket_Control};
const VideoChatService::VChatCommand<VideoChatValidateChannelidRequest> VideoChatService::kValidateChannelid{
    kSid, kVChatCidValidateChannelid, &VideoChatService::OnWaitablePacket_ValidateChannelid};
const VideoChatService::VChatCommand<VideoChatCreateChannelRequest, VideoChatChannelIdResponse>
    VideoChatService::kCreateChannel{kSid, kVChatCidCreateChannel, &VideoChatService::OnWaitablePacket_CreateChannel};
const VideoChatService::VChatCommand<VideoChatJoinChannelRequest, VideoChatJoinChannelResponse>
    VideoChatService::kJoinChannel{kSid, kVChatCidJoinChannel, &VideoChatService::OnWaitablePacket_JoinChannel};
const VideoChatService::VChatCommand<VideoChatQueryLoseMemebersRequest> VideoChatService::kLoseMembers{
    kSid, kVChatCidLoseMembers, &VideoChatService::OnWaitablePacket_LoseMembers};

// ---- requests ----

void VideoChatService::Invoke_VideoChatStart(VChatStartInfo info, const ReplyCallback& cb) {
  VideoChatStartRequest request;
  request.info = std::move(info);
  SendCommand(FROM_HERE, this, kStart, std::move(request), cb);
}

void VideoChatService::Invoke_KeepCalling(uint8_t byte, uint64_t channel_id, const TextList& texts,
                                          const ReplyCallback& cb) {
  VideoChatKeepCallingRequest request;
  request.byte = byte;
  request.channel_id = channel_id;
  request.text_list = texts;
  SendCommand(FROM_HERE, this, kKeepCalling, std::move(request), cb);
}

void VideoChatService::Invoke_CalleeAck(const std::string& text1, uint64_t channel_id, uint8_t byte, bool accept,
                                        const std::string& text2, const ReplyCallback& cb) {
  VideoChatCalleeAckRequest request;
  request.text1 = text1;
  request.channel_id = channel_id;
  request.byte = byte;
  request.accept = accept;
  request.text2 = text2;
  SendCommand(FROM_HERE, this, kCalleeAck, std::move(request), cb);
}

void VideoChatService::Invoke_Hangup(uint64_t channel_id, const ReplyCallback& cb) {
  VideoChatHangupRequest request;
  request.channel_id = channel_id;
  SendCommand(FROM_HERE, this, kHangup, std::move(request), cb);
}

void VideoChatService::Invoke_Control(uint64_t channel_id, uint8_t control, const ReplyCallback& cb) {
  VideoChatControlRequest request;
  request.channel_id = channel_id;
  request.control = control;
  SendCommand(FROM_HERE, this, kControl, std::move(request), cb);
}

void VideoChatService::Invoke_ValidateChannelid(uint64_t channel_id, const std::string& text,
                                                const ReplyCallback& cb) {
  VideoChatValidateChannelidRequest request;
  request.channel_id = channel_id;
  request.text = text;
  SendCommand(FROM_HERE, this, kValidateChannelid, std::move(request), cb);
}

void VideoChatService::Invoke_CreateChannel(const std::string& channel_name, const std::string& text1, int flag,
                                            const std::string& text2, const ReplyCallback& cb) {
  VideoChatCreateChannelRequest request;
  request.channel_name = channel_name;
  request.text1 = text1;
  request.flag = flag == 1;
  request.text2 = text2;
  SendCommand(FROM_HERE, this, kCreateChannel, std::move(request), cb);
}

void VideoChatService::Invoke_JoinChannel(const std::string& channel_name, bool flag, const std::string& text,
                                          const ReplyCallback& cb) {
  VideoChatJoinChannelRequest request;
  request.channel_name = channel_name;
  request.flag = flag;
  request.text = text;
  SendCommand(FROM_HERE, this, kJoinChannel, std::move(request), cb);
}

void VideoChatService::Invoke_LoseMembers(const std::string& channel_name, const NumberList& member_ids,
                                          const ReplyCallback& cb) {
  VideoChatQueryLoseMemebersRequest request;
  request.channel_name = channel_name;
  request.member_ids = member_ids;
  SendCommand(FROM_HERE, this, kLoseMembers, std::move(request), cb);
}

// ---- answers ----

bool VideoChatService::OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                                        const base::core::CoreCallback& callback) {
  return DeliverAnswer(frame, body, callback);
}

void VideoChatService::OnWaitablePacket_Start(
    CommandAnswer<VideoChatStartRequest, VideoChatStartResponse>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  VideoChatStartResParam param;
  param.res_code = answer.code;
  param.byte = answer.request.info.byte;
  param.request_list = answer.request.info.text_list;
  if (Ok(answer.code)) {
    VideoChatStartResponse& reply = answer.reply;
    param.number1 = reply.number1;
    param.number2 = reply.number2;
    param.number3 = reply.number3;
    param.list1 = std::move(reply.list1);
    param.list2 = std::move(reply.list2);
    param.list3 = std::move(reply.list3);
    param.list4 = std::move(reply.list4);
    param.id_map = std::move(reply.id_map);
    param.text1 = std::move(reply.text1);
    param.text2 = std::move(reply.text2);
  }
  Hand(answer.reply_callback, param);
}

void VideoChatService::OnWaitablePacket_KeepCalling(
    CommandAnswer<VideoChatKeepCallingRequest, VideoChatKeepCallingResponse>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  VideoChatKeepCallingResParam param;
  param.res_code = answer.code;
  param.channel_id = answer.request.channel_id;
  if (Ok(answer.code))
    param.text_list = std::move(answer.reply.text_list);
  Hand(answer.reply_callback, param);
}

void VideoChatService::OnWaitablePacket_CalleeAck(CommandAnswer<VideoChatCalleeAckRequest>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  VideoChatCalleeAckResParam param;
  param.res_code = answer.code;
  param.channel_id = answer.request.channel_id;
  param.accept = answer.request.accept;
  Hand(answer.reply_callback, param);
}

void VideoChatService::OnWaitablePacket_Hangup(CommandAnswer<VideoChatHangupRequest>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  VideoChatHangupResParam param;
  param.res_code = answer.code;
  param.channel_id = answer.request.channel_id;
  Hand(answer.reply_callback, param);
}

void VideoChatService::OnWaitablePacket_Control(CommandAnswer<VideoChatControlRequest>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  VideoChatCtrlResParam param;
  param.res_code = answer.code;
  param.channel_id = answer.request.channel_id;
  param.control = answer.request.control;
  Hand(answer.reply_callback, param);
}

void VideoChatService::OnWaitablePacket_ValidateChannelid(CommandAnswer<VideoChatValidateChannelidRequest>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  VideoChatValidateChannelidResParam param;
  param.res_code = answer.code;
  param.channel_id = answer.request.channel_id;
  Hand(answer.reply_callback, param);
}

void VideoChatService::OnWaitablePacket_CreateChannel(
    CommandAnswer<VideoChatCreateChannelRequest, VideoChatChannelIdResponse>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  VideoChatCreateChannelResParam param;
  param.res_code = answer.code;
  param.channel_name = answer.request.channel_name;
  if (Ok(answer.code))
    param.channel_id = answer.reply.channel_id;
  Hand(answer.reply_callback, param);
}

void VideoChatService::OnWaitablePacket_JoinChannel(
    CommandAnswer<VideoChatJoinChannelRequest, VideoChatJoinChannelResponse>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  VideoChatJoinChannelResParam param;
  param.res_code = answer.code;
  param.channel_name = answer.request.channel_name;
  if (Ok(answer.code)) {
    VideoChatJoinChannelResponse& reply = answer.reply;
    param.number1 = reply.number1;
    param.number2 = reply.number2;
    param.id_map = std::move(reply.id_map);
    param.text1 = std::move(reply.text1);
    param.text2 = std::move(reply.text2);
    param.text3 = std::move(reply.text3);
  }
  Hand(answer.reply_callback, param);
}

void VideoChatService::OnWaitablePacket_LoseMembers(CommandAnswer<VideoChatQueryLoseMemebersRequest>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  VideoChatLoseMembersResParam param;
  param.res_code = answer.code;
  Hand(answer.reply_callback, param);
}

// ---- pushes ----

int VideoChatService::OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  DCHECK_ON_THREAD(kThreadCore);
  switch (frame.cid) {
    case kVChatCidStartNotify:
      return OnPacket_StartNotify(frame, body);
    case kVChatCidCalleeAckNotify:
      return DeliverPlainPush(callee_ack_cb_, frame, body, &CalleeAckParam);
    case kVChatCidHangupNotify:
      return DeliverPlainPush(hangup_cb_, frame, body, &HangupParam);
    case kVChatCidControlNotify:
      return DeliverPlainPush(control_cb_, frame, body, &ControlParam);
    case kVChatCidCallNoticeNotify:
      return DeliverPlainPush(call_notice_cb_, frame, body, &CallNoticeParam);
    case kVChatCidOlAckSyncNotify:
      return DeliverPlainPush(ol_ack_sync_cb_, frame, body, &OlAckSyncParam);
    case kVChatCidMemberJoinNotify:
      return DeliverPlainPush(member_join_cb_, frame, body, &MemberJoinParam);
    default:
      YLOG_APP("VideoChatService OnPacket command id {0} is not support: ") << static_cast<int>(frame.cid);
      return base::core::kOnPacketCommandNotSupport;
  }
}

// A repeat is read (its channel id is in the body) but reaches nobody.
int VideoChatService::OnPacket_StartNotify(const base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != base::core::ResultOk)
    return frame.res;
  if (!start_cb_.IsSet())
    return 0;
  VideoChatStartNotifyResponse push;
  push.unmarshal(body);
  if (!announced_.First(push.channel_id)) {
    YLOG_ERR("VChat Start Notify channel_id:{0}  rep") << push.channel_id;
    return 0;
  }
  VideoChatBeCalledParam param = BeCalled(push);
  start_cb_.Run(&param);
  return 0;
}

VideoChatBeCalledParam VideoChatService::BeCalled(VideoChatStartNotifyResponse& push) {
  VideoChatBeCalledParam param;
  param.number1 = push.number1;
  param.byte = push.byte;
  param.channel_id = push.channel_id;
  param.text1 = std::move(push.text1);
  param.number2 = push.number2;
  param.list1 = std::move(push.list1);
  param.list2 = std::move(push.list2);
  param.list3 = std::move(push.list3);
  param.id_map = std::move(push.id_map);
  param.text2 = std::move(push.text2);
  param.text3 = std::move(push.text3);
  param.text4 = std::move(push.text4);
  return param;
}

}  // namespace service
}  // namespace yub
