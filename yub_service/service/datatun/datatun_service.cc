#include "yub_service/service/datatun/datatun_service.h"

#include <utility>

#include "core/core/service_id.h"

namespace yub {
namespace service {

namespace {

constexpr uint8_t kSid = base::core::SVID_YUB_DATATUN;

// ---- results ----

DataTunCreateResParam CreateResult(CommandAnswer<DataTunCreateRequest, DataTunCreateResponse>& answer) {
  DataTunCreateResParam param;
  param.res_code = answer.code;
  param.request_second_list = answer.request.second_list;
  param.request_first_list = answer.request.first_list;
  if (Answered(answer.code)) {
    DataTunCreateResponse& reply = answer.reply;
    param.number1 = reply.number1;
    param.number2 = reply.number2;
    param.number3 = reply.number3;
    param.properties = std::move(reply.properties);
    param.text_list = std::move(reply.text_list);
    param.id_map = std::move(reply.id_map);
    param.flag = reply.flag;
    param.text = std::move(reply.text);
  }
  return param;
}

DataTunCtrlResParam ControlResult(CommandAnswer<DataTunControlRequest>& answer) {
  DataTunCtrlResParam param;
  param.res_code = answer.code;
  param.channel_id = answer.request.channel_id;
  param.data = answer.request.data;
  return param;
}

DataTunJoinChannelResParam JoinChannelResult(
    CommandAnswer<DataTunJoinChannelRequest, DataTunJoinChannelResponse>& answer) {
  DataTunJoinChannelResParam param;
  param.res_code = answer.code;
  param.channel_name = answer.request.channel_name;
  if (Answered(answer.code)) {
    DataTunJoinChannelResponse& reply = answer.reply;
    param.number1 = reply.number1;
    param.number2 = reply.number2;
    param.id_map = std::move(reply.id_map);
    param.property = std::move(reply.property);
    param.text = std::move(reply.text);
  }
  return param;
}

// ---- pushes ----

DataTunNewTunParam NewTunParam(DataTunNewTunNotifyResponse& push) {
  DataTunNewTunParam param;
  param.number1 = push.number1;
  param.text1 = std::move(push.text1);
  param.number2 = push.number2;
  param.channel_id = push.channel_id;
  param.properties = std::move(push.properties);
  param.id_map = std::move(push.id_map);
  param.flag = push.flag;
  param.text2 = std::move(push.text2);
  param.text3 = std::move(push.text3);
  return param;
}

DataTunCalleeAckNotifyParam CalleeAckParam(DataTunCalleeAckNotifyResponse& push) {
  DataTunCalleeAckNotifyParam param;
  param.text = std::move(push.text);
  param.number = push.number;
  param.accept = push.accept;
  return param;
}

DataTunNotifyOlAckSyncParam OlAckSyncParam(DataTunOlAckSyncNotifyResponse& push) {
  DataTunNotifyOlAckSyncParam param;
  param.number1 = push.number1;
  param.number2 = push.number2;
  param.flag = push.flag;
  param.property = std::move(push.property);
  return param;
}

DataTunCloseNotifyParam CloseParam(DataTunCloseNotifyResponse& push) {
  DataTunCloseNotifyParam param;
  param.number1 = push.number1;
  param.number2 = push.number2;
  param.text = std::move(push.text);
  return param;
}

DataTunCtrlNotifyParam ControlParam(DataTunControlNotifyResponse& push) {
  DataTunCtrlNotifyParam param;
  param.text1 = std::move(push.text1);
  param.text2 = std::move(push.text2);
  param.number = push.number;
  return param;
}

const CarriedKind kDataTun{
    base::core::SVID_YUB_DATATUN,
    "DataTunService OnPacket command id {0} is not support: ",
    "rtc Start Notify channel_id:{0}  rep",
    {{
        {kDataTunCidNewTunNotify, &HandOnFirst<&NewTunParam>},
        {kDataTunCidCalleeAckNotify, &HandOn<&CalleeAckParam>},
        {kDataTunCidOlAckSyncNotify, &HandOn<&OlAckSyncParam>},
        {kDataTunCidCloseNotify, &HandOn<&CloseParam>},
        {kDataTunCidControlNotify, &HandOn<&ControlParam>},
        {kDataTunCidTunFinishNotify, &HandOn<&PropertyParam>},
        {kDataTunCidMemberJoinNotify, &HandOn<&MemberJoinParam>},
    }},
};

}  // namespace

DataTunService::DataTunService() : CarriedService(kDataTun) {}

const DataTunService::TunCommand<DataTunCreateRequest, DataTunCreateResponse> DataTunService::kCreate{
    kSid, kDataTunCidCreate, &DataTunService::HandResult<&CreateResult>};
const DataTunService::TunCommand<DataTunKeepCallingRequest, DataTunKeepCallingResponse>
    DataTunService::kKeepCalling{kSid, kDataTunCidKeepCalling,
                                 &DataTunService::HandResult<&KeepCallingResult<DataTunKeepCallingRequest>>};
const DataTunService::TunCommand<DataTunCalleeAckRequest> DataTunService::kCalleeAck{
    kSid, kDataTunCidCalleeAck, &DataTunService::HandResult<&CalleeAckResult<DataTunCalleeAckRequest>>};
const DataTunService::TunCommand<DataTunCloseRequest> DataTunService::kClose{
    kSid, kDataTunCidClose, &DataTunService::HandResult<&ChannelResult<DataTunCloseRequest>>};
const DataTunService::TunCommand<DataTunControlRequest> DataTunService::kControl{
    kSid, kDataTunCidControl, &DataTunService::HandResult<&ControlResult>};
const DataTunService::TunCommand<DataTunCreateChannelRequest, ChannelIdReply> DataTunService::kCreateChannel{
    kSid, kDataTunCidCreateChannel,
    &DataTunService::HandResult<&CreateChannelResult<DataTunCreateChannelResParam, DataTunCreateChannelRequest>>};
const DataTunService::TunCommand<DataTunJoinChannelRequest, DataTunJoinChannelResponse> DataTunService::kJoinChannel{
    kSid, kDataTunCidJoinChannel, &DataTunService::HandResult<&JoinChannelResult>};
const DataTunService::TunCommand<DataTunQueryLoseMemebersRequest> DataTunService::kLoseMembers{
    kSid, kDataTunCidLoseMembers, &DataTunService::HandResult<&LoseMembersResult>};

void DataTunService::Invoke_DataTunCreate(const TextList& first_list, const TextList& second_list,
                                          const std::string& text1, const std::string& text2,
                                          const base::core::Property& property, const ReplyCallback& cb) {
  DataTunCreateRequest request;
  request.first_list = first_list;
  request.second_list = second_list;
  request.text1 = text1;
  request.text2 = text2;
  request.property = property;
  SendCommand(FROM_HERE, this, kCreate, std::move(request), cb);
}

void DataTunService::Invoke_KeepCalling(uint64_t channel_id, const TextList& texts, const ReplyCallback& cb) {
  DataTunKeepCallingRequest request;
  request.channel_id = channel_id;
  request.text_list = texts;
  SendCommand(FROM_HERE, this, kKeepCalling, std::move(request), cb);
}

void DataTunService::Invoke_CalleeAck(uint64_t channel_id, bool accept, const ReplyCallback& cb) {
  DataTunCalleeAckRequest request;
  request.channel_id = channel_id;
  request.accept = accept;
  SendCommand(FROM_HERE, this, kCalleeAck, std::move(request), cb);
}

void DataTunService::Invoke_Close(uint64_t channel_id, const ReplyCallback& cb) {
  DataTunCloseRequest request;
  request.channel_id = channel_id;
  SendCommand(FROM_HERE, this, kClose, std::move(request), cb);
}

void DataTunService::Invoke_Control(uint64_t channel_id, const std::string& data, const ReplyCallback& cb) {
  DataTunControlRequest request;
  request.channel_id = channel_id;
  request.data = data;
  SendCommand(FROM_HERE, this, kControl, std::move(request), cb);
}

void DataTunService::Invoke_CreateChannel(const std::string& channel_name, const std::string& text,
                                          const ReplyCallback& cb) {
  DataTunCreateChannelRequest request;
  request.channel_name = channel_name;
  request.text = text;
  SendCommand(FROM_HERE, this, kCreateChannel, std::move(request), cb);
}

void DataTunService::Invoke_JoinChannel(const std::string& channel_name, const ReplyCallback& cb) {
  DataTunJoinChannelRequest request;
  request.channel_name = channel_name;
  SendCommand(FROM_HERE, this, kJoinChannel, std::move(request), cb);
}

void DataTunService::Invoke_LoseMembers(const std::string& channel_name, const NumberList& member_ids,
                                        const ReplyCallback& cb) {
  DataTunQueryLoseMemebersRequest request;
  request.channel_name = channel_name;
  request.member_ids = member_ids;
  SendCommand(FROM_HERE, this, kLoseMembers, std::move(request), cb);
}

}  // namespace service
}  // namespace yub
