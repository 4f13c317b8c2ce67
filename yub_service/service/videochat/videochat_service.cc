/*
 * Binds the video-call bodies to the shared carried-service machinery. A push is looked up by
 * command id in the kVideoChat table, which names the body type to decode and hand on. A request
 * starts in an Invoke_ method, which packs its arguments into a request body and sends it with a
 * static descriptor; that descriptor fixes the command id, the reply type and the result parameter
 * built for the caller's callback. The methods keep no state of their own here.
 */
#include "yub_service/service/videochat/videochat_service.h"

#include <utility>

#include "core/core/service_id.h"

namespace yub {
namespace service {

namespace {

constexpr uint8_t kSid = base::core::SVID_YUB_VIDEOCHAT;

// Lists the seven ids the enum marks as pushes. A new push needs both its enum value and a row
// here. The incoming call alone uses HandOnFirst, and its channel id fills {0} in the second
// message.
const CarriedKind kVideoChat{
    base::core::SVID_YUB_VIDEOCHAT,
    "VideoChatService OnPacket command id {0} is not support: ",
    "VChat Start Notify channel_id:{0}  rep",
    {{
        {kVChatCidStartNotify, &HandOnFirst<VideoChatStartNotifyResponse>},
        {kVChatCidCalleeAckNotify, &HandOn<VideoChatCalleeAckNotifyResponse>},
        {kVChatCidHangupNotify, &HandOn<VideoChatHangupNotifyResponse>},
        {kVChatCidControlNotify, &HandOn<VideoChatControlNotifyResponse>},
        {kVChatCidCallNoticeNotify, &HandOn<VideoChatCallEndNotifyResponse>},
        {kVChatCidOlAckSyncNotify, &HandOn<VideoChatOlAckSyncNotifyResponse>},
        {kVChatCidMemberJoinNotify, &HandOn<VideoChatMemberJoinNotifyResponse>},
    }},
};

}  // namespace

// The table and the descriptors are namespace-scope or static objects, so create the service only
// after static initialisation, not from another file's global.
VideoChatService::VideoChatService() : CarriedService(kVideoChat) {}

// The template argument of HandResult is the struct the callback receives. For a start, Echo also
// copies the request's byte and text list into it, so the caller can match the result to its call.
const VideoChatService::VChatCommand<VideoChatStartRequest, VideoChatStartResponse> VideoChatService::kStart{
    kSid, kVChatCidStart, &VideoChatService::HandResult<VideoChatStartResParam>};
const VideoChatService::VChatCommand<VideoChatKeepCallingRequest, VideoChatKeepCallingResponse>
    VideoChatService::kKeepCalling{kSid, kVChatCidKeepCalling,
                                   &VideoChatService::HandResult<VideoChatKeepCallingResParam>};
// Names no reply body, as do the other descriptors with a single template argument.
const VideoChatService::VChatCommand<VideoChatCalleeAckRequest> VideoChatService::kCalleeAck{
    kSid, kVChatCidCalleeAck, &VideoChatService::HandResult<VideoChatCalleeAckResParam>};
const VideoChatService::VChatCommand<VideoChatHangupRequest> VideoChatService::kHangup{
    kSid, kVChatCidHangup, &VideoChatService::HandResult<VideoChatHangupResParam>};
const VideoChatService::VChatCommand<VideoChatControlRequest> VideoChatService::kControl{
    kSid, kVChatCidControl, &VideoChatService::HandResult<VideoChatCtrlResParam>};
const VideoChatService::VChatCommand<VideoChatValidateChannelidRequest> VideoChatService::kValidateChannelid{
    kSid, kVChatCidValidateChannelid, &VideoChatService::HandResult<VideoChatValidateChannelidResParam>};
const VideoChatService::VChatCommand<VideoChatCreateChannelRequest, ChannelIdReply> VideoChatService::kCreateChannel{
    kSid, kVChatCidCreateChannel, &VideoChatService::HandResult<VideoChatCreateChannelResParam>};
const VideoChatService::VChatCommand<VideoChatJoinChannelRequest, VideoChatJoinChannelResponse>
    VideoChatService::kJoinChannel{kSid, kVChatCidJoinChannel,
                                   &VideoChatService::HandResult<VideoChatJoinChannelResParam>};
const VideoChatService::VChatCommand<VideoChatQueryLoseMemebersRequest> VideoChatService::kLoseMembers{
    kSid, kVChatCidLoseMembers, &VideoChatService::HandResult<VideoChatLoseMembersResParam>};

// Taken by value and moved on, so an argument the caller moves in is never copied and any other is
// copied once.
void VideoChatService::Invoke_VideoChatStart(VChatStartInfo info, const ReplyCallback& cb) {
  SendCommand(FROM_HERE, this, kStart, VideoChatStartRequest({std::move(info)}), cb);
}

void VideoChatService::Invoke_KeepCalling(uint8_t byte, uint64_t channel_id, const TextList& texts,
                                          const ReplyCallback& cb) {
  // The braces fill the members by position, so they follow VideoChatKeepCallingMembers, where the
  // texts come before the channel id, and not this method's parameter order.
  SendCommand(FROM_HERE, this, kKeepCalling, VideoChatKeepCallingRequest({byte, texts, channel_id}), cb);
}

void VideoChatService::Invoke_CalleeAck(const std::string& text1, uint64_t channel_id, uint8_t byte, bool accept,
                                        const std::string& text2, const ReplyCallback& cb) {
  SendCommand(FROM_HERE, this, kCalleeAck, VideoChatCalleeAckRequest({text1, channel_id, byte, accept, text2}), cb);
}

void VideoChatService::Invoke_Hangup(uint64_t channel_id, const ReplyCallback& cb) {
  SendCommand(FROM_HERE, this, kHangup, VideoChatHangupRequest({channel_id}), cb);
}

void VideoChatService::Invoke_Control(uint64_t channel_id, uint8_t control, const ReplyCallback& cb) {
  // Echo returns both values to the callback beside the result code, so overlapping controls on
  // one channel can be told apart by their control value.
  SendCommand(FROM_HERE, this, kControl, VideoChatControlRequest({channel_id, control}), cb);
}

void VideoChatService::Invoke_ValidateChannelid(uint64_t channel_id, const std::string& text,
                                                const ReplyCallback& cb) {
  SendCommand(FROM_HERE, this, kValidateChannelid, VideoChatValidateChannelidRequest({channel_id, text}), cb);
}

void VideoChatService::Invoke_CreateChannel(const std::string& channel_name, const std::string& text1, int flag,
                                            const std::string& text2, const ReplyCallback& cb) {
  // Only 1 counts as true: 0, 2 and -1 all send false. A plain conversion to bool would turn 2 and
  // -1 into true.
  SendCommand(FROM_HERE, this, kCreateChannel, VideoChatCreateChannelRequest({channel_name, text1, flag == 1, text2}),
              cb);
}

void VideoChatService::Invoke_JoinChannel(const std::string& channel_name, bool flag, const std::string& text,
                                          const ReplyCallback& cb) {
  // The flag is already a bool here, unlike in Invoke_CreateChannel. It goes out as text inside a
  // property, so true is sent as "1" under tag 1.
  SendCommand(FROM_HERE, this, kJoinChannel, VideoChatJoinChannelRequest({channel_name, flag, text}), cb);
}

void VideoChatService::Invoke_LoseMembers(const std::string& channel_name, const NumberList& member_ids,
                                          const ReplyCallback& cb) {
  // The request holds its own channel name and id list, built from the references before sending.
  SendCommand(FROM_HERE, this, kLoseMembers, VideoChatQueryLoseMemebersRequest({channel_name, member_ids}), cb);
}

}  // namespace service
}  // namespace yub
