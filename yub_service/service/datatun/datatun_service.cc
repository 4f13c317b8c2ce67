/*
 * Sends the data tunnel's requests and routes its pushes, leaving the shared work to
 * `CarriedService`. Each `Invoke_` method packs its arguments into a request and sends it with a
 * static command object that ties together the command id, the reply type and the handler that
 * gives the caller its result. Pushes have no request to belong to, so they go through the table
 * in `kDataTun`, which pairs each push id with the type that decodes it.
 */
#include "yub_service/service/datatun/datatun_service.h"

#include "core/core/service_id.h"

namespace yub {
namespace service {

namespace {

constexpr uint8_t kSid = base::core::SVID_YUB_DATATUN;

// Lists the ids marked as push in `DataTunCommand`; replies are described by the command objects
// below instead. A new push needs a row here, and its type must match the id, since the compiler
// cannot check that pairing. The new-tunnel push alone goes through `HandOnFirst`.
const CarriedKind kDataTun{
    base::core::SVID_YUB_DATATUN,
    "DataTunService OnPacket command id {0} is not support: ",
    "rtc Start Notify channel_id:{0}  rep",
    {{
        {kDataTunCidNewTunNotify, &HandOnFirst<DataTunNewTunNotifyResponse>},
        {kDataTunCidCalleeAckNotify, &HandOn<DataTunCalleeAckNotifyResponse>},
        {kDataTunCidOlAckSyncNotify, &HandOn<DataTunOlAckSyncNotifyResponse>},
        {kDataTunCidCloseNotify, &HandOn<DataTunCloseNotifyResponse>},
        {kDataTunCidControlNotify, &HandOn<DataTunControlNotifyResponse>},
        {kDataTunCidTunFinishNotify, &HandOn<DataTunFinishNotifyResponse>},
        {kDataTunCidMemberJoinNotify, &HandOn<DataTunMemberJoinNotifyResponse>},
    }},
};

}  // namespace

DataTunService::DataTunService() : CarriedService(kDataTun) {}

// The reply type says how the answer is decoded, and the parameter type given to `HandResult` says
// what the callback receives; the two must describe the same command.
const DataTunService::TunCommand<DataTunCreateRequest, DataTunCreateResponse> DataTunService::kCreate{
    kSid, kDataTunCidCreate, &DataTunService::HandResult<DataTunCreateResParam>};
const DataTunService::TunCommand<DataTunKeepCallingRequest, DataTunKeepCallingResponse>
    DataTunService::kKeepCalling{kSid, kDataTunCidKeepCalling, &DataTunService::HandResult<DataTunKeepCallingResParam>};
// With no reply type named, `TunCommand`'s default applies, as it does for close, control and lost
// members.
const DataTunService::TunCommand<DataTunCalleeAckRequest> DataTunService::kCalleeAck{
    kSid, kDataTunCidCalleeAck, &DataTunService::HandResult<DataTunCalleeAckResParam>};
const DataTunService::TunCommand<DataTunCloseRequest> DataTunService::kClose{
    kSid, kDataTunCidClose, &DataTunService::HandResult<DataTunCloseResParam>};
const DataTunService::TunCommand<DataTunControlRequest> DataTunService::kControl{
    kSid, kDataTunCidControl, &DataTunService::HandResult<DataTunCtrlResParam>};
const DataTunService::TunCommand<DataTunCreateChannelRequest, ChannelIdReply> DataTunService::kCreateChannel{
    kSid, kDataTunCidCreateChannel, &DataTunService::HandResult<DataTunCreateChannelResParam>};
const DataTunService::TunCommand<DataTunJoinChannelRequest, DataTunJoinChannelResponse> DataTunService::kJoinChannel{
    kSid, kDataTunCidJoinChannel, &DataTunService::HandResult<DataTunJoinChannelResParam>};
const DataTunService::TunCommand<DataTunQueryLoseMemebersRequest> DataTunService::kLoseMembers{
    kSid, kDataTunCidLoseMembers, &DataTunService::HandResult<DataTunLoseMembersResParam>};

// The lists change places: the caller's second list is the request's first member. Both have the
// same type, so a mix-up here would compile and send them swapped.
void DataTunService::Invoke_DataTunCreate(const TextList& first_list, const TextList& second_list,
                                          const std::string& text1, const std::string& text2,
                                          const base::core::Property& property, const ReplyCallback& cb) {
  SendCommand(FROM_HERE, this, kCreate, DataTunCreateRequest({second_list, first_list, text1, text2, property}), cb);
}

// The request is filled by position and has the texts ahead of the channel id, the reverse of the
// parameters.
void DataTunService::Invoke_KeepCalling(uint64_t channel_id, const TextList& texts, const ReplyCallback& cb) {
  SendCommand(FROM_HERE, this, kKeepCalling, DataTunKeepCallingRequest({texts, channel_id}), cb);
}

void DataTunService::Invoke_CalleeAck(uint64_t channel_id, bool accept, const ReplyCallback& cb) {
  SendCommand(FROM_HERE, this, kCalleeAck, DataTunCalleeAckRequest({channel_id, accept}), cb);
}

void DataTunService::Invoke_Close(uint64_t channel_id, const ReplyCallback& cb) {
  SendCommand(FROM_HERE, this, kClose, DataTunCloseRequest({channel_id}), cb);
}

void DataTunService::Invoke_Control(uint64_t channel_id, const std::string& data, const ReplyCallback& cb) {
  // The 0 fills the request's `byte` member, which callers cannot choose; it has to stay in the
  // middle because the members are filled in order.
  SendCommand(FROM_HERE, this, kControl, DataTunControlRequest({channel_id, 0, data}), cb);
}

void DataTunService::Invoke_CreateChannel(const std::string& channel_name, const std::string& text,
                                          const ReplyCallback& cb) {
  SendCommand(FROM_HERE, this, kCreateChannel, DataTunCreateChannelRequest({channel_name, text}), cb);
}

// Takes the channel's name, as creating one does; the replies to create and join are decoded by
// different types.
void DataTunService::Invoke_JoinChannel(const std::string& channel_name, const ReplyCallback& cb) {
  SendCommand(FROM_HERE, this, kJoinChannel, DataTunJoinChannelRequest({channel_name}), cb);
}

// Identifies the channel by name, where close, control and keep-calling use the numeric id.
void DataTunService::Invoke_LoseMembers(const std::string& channel_name, const NumberList& member_ids,
                                        const ReplyCallback& cb) {
  SendCommand(FROM_HERE, this, kLoseMembers, DataTunQueryLoseMemebersRequest({channel_name, member_ids}), cb);
}

}  // namespace service
}  // namespace yub
