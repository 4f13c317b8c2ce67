#include "yub_service/service/videochat/videochat_service.h"

#include <utility>

#include "core/core/service_id.h"

namespace yub {
namespace service {

namespace {

constexpr uint8_t kSid = base::core::SVID_YUB_VIDEOCHAT;

// ---- results ----

VideoChatStartResParam StartResult(CommandAnswer<VideoChatStartRequest, VideoChatStartResponse>& answer) {
  VideoChatStartResParam param;
  param.res_code = answer.code;
  param.byte = answer.request.info.byte;
  param.request_list = answer.request.info.text_list;
  if (Answered(answer.code)) {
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
  return param;
}

VideoChatCtrlResParam ControlResult(CommandAnswer<VideoChatControlRequest>& answer) {
  VideoChatCtrlResParam param;
  param.res_code = answer.code;
  param.channel_id = answer.request.channel_id;
  param.control = answer.request.control;
  return param;
}

VideoChatJoinChannelResParam JoinChannelResult(
    CommandAnswer<VideoChatJoinChannelRequest, VideoChatJoinChannelResponse>& answer) {
  VideoChatJoinChannelResParam param;
  param.res_code = answer.code;
  param.channel_name = answer.request.channel_name;
  if (Answered(answer.code)) {
    VideoChatJoinChannelResponse& reply = answer.reply;
    param.number1 = reply.number1;
    param.number2 = reply.number2;
    param.id_map = std::move(reply.id_map);
    param.text1 = std::move(reply.text1);
    param.text2 = std::move(reply.text2);
    param.text3 = std::move(reply.text3);
  }
  return param;
}

// ---- pushes ----

VideoChatBeCalledParam BeCalledParam(VideoChatStartNotifyResponse& push) {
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

VideoChatCalleeAckNotifyParam CalleeAckParam(VideoChatCalleeAckNotifyResponse& push) {
  VideoChatCalleeAckNotifyParam param;
  param.text = std::move(push.text);
  param.channel_id = push.channel_id;
  param.byte = push.byte;
  param.accept = push.accept;
  return param;
}

VideoChatHangupNotifyParam HangupParam(VideoChatHangupNotifyResponse& push) {
  VideoChatHangupNotifyParam param;
  param.number1 = push.number1;
  param.text = std::move(push.text);
  param.number2 = push.number2;
  return param;
}

VideoChatCtrlNotifyParam ControlParam(VideoChatControlNotifyResponse& push) {
  VideoChatCtrlNotifyParam param;
  param.text = std::move(push.text);
  param.control = push.control;
  param.number = push.number;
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

const CarriedKind kVideoChat{
    base::core::SVID_YUB_VIDEOCHAT,
    "VideoChatService OnPacket command id {0} is not support: ",
    "VChat Start Notify channel_id:{0}  rep",
    {{
        {kVChatCidStartNotify, &HandOnFirst<&BeCalledParam>},
        {kVChatCidCalleeAckNotify, &HandOn<&CalleeAckParam>},
        {kVChatCidHangupNotify, &HandOn<&HangupParam>},
        {kVChatCidControlNotify, &HandOn<&ControlParam>},
        {kVChatCidCallNoticeNotify, &HandOn<&PropertyParam>},
        {kVChatCidOlAckSyncNotify, &HandOn<&OlAckSyncParam>},
        {kVChatCidMemberJoinNotify, &HandOn<&MemberJoinParam>},
    }},
};

}  // namespace

VideoChatService::VideoChatService() : CarriedService(kVideoChat) {}

const VideoChatService::VChatCommand<VideoChatStartRequest, VideoChatStartResponse> VideoChatService::kStart{
    kSid, kVChatCidStart, &VideoChatService::HandResult<&StartResult>};
const VideoChatService::VChatCommand<VideoChatKeepCallingRequest, VideoChatKeepCallingResponse>
    VideoChatService::kKeepCalling{kSid, kVChatCidKeepCalling,
                                   &VideoChatService::HandResult<&KeepCallingResult<VideoChatKeepCallingRequest>>};
const VideoChatService::VChatCommand<VideoChatCalleeAckRequest> VideoChatService::kCalleeAck{
    kSid, kVChatCidCalleeAck, &VideoChatService::HandResult<&CalleeAckResult<VideoChatCalleeAckRequest>>};
const VideoChatService::VChatCommand<VideoChatHangupRequest> VideoChatService::kHangup{
    kSid, kVChatCidHangup, &VideoChatService::HandResult<&ChannelResult<VideoChatHangupRequest>>};
const VideoChatService::VChatCommand<VideoChatControlRequest> VideoChatService::kControl{
    kSid, kVChatCidControl, &VideoChatService::HandResult<&ControlResult>};
const VideoChatService::VChatCommand<VideoChatValidateChannelidRequest> VideoChatService::kValidateChannelid{
    kSid, kVChatCidValidateChannelid,
    &VideoChatService::HandResult<&ChannelResult<VideoChatValidateChannelidRequest>>};
const VideoChatService::VChatCommand<VideoChatCreateChannelRequest, ChannelIdReply> VideoChatService::kCreateChannel{
    kSid, kVChatCidCreateChannel,
    &VideoChatService::HandResult<
        &CreateChannelResult<VideoChatCreateChannelResParam, VideoChatCreateChannelRequest>>};
const VideoChatService::VChatCommand<VideoChatJoinChannelRequest, VideoChatJoinChannelResponse>
    VideoChatService::kJoinChannel{kSid, kVChatCidJoinChannel, &VideoChatService::HandResult<&JoinChannelResult>};
const VideoChatService::VChatCommand<VideoChatQueryLoseMemebersRequest> VideoChatService::kLoseMembers{
    kSid, kVChatCidLoseMembers, &VideoChatService::HandResult<&LoseMembersResult>};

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

}  // namespace service
}  // namespace yub
