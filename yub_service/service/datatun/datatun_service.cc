#include "yub_service/service/datatun/datatun_service.h"

#include <utility>

#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

constexpr uint8_t kSid = base::core::SVID_YUB_DATATUN;

bool Ok(int32_t code) { return code == base::core::ResultOk; }

template <typename Param>
void Hand(const ReplyCallback& cb, Param& param) {
  if (cb)
    cb(&param);
}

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

DataTunFinishNoticeParam FinishParam(DataTunFinishNotifyResponse& push) {
  DataTunFinishNoticeParam param;
  param.property = std::move(push.property);
  return param;
}

DataTunMemberJoinNotifyParam MemberJoinParam(DataTunMemberJoinNotifyResponse& push) {
  DataTunMemberJoinNotifyParam param;
  param.number = push.number;
  param.id_map = std::move(push.id_map);
  return param;
}

}  // namespace

DataTunService::DataTunService() : IDataTunService(base::core::SVID_YUB_DATATUN) {}
DataTunService::~DataTunService() = default;

const DataTunService::TunCommand<DataTunCreateRequest, DataTunCreateResponse> DataTunService::kCreate{
    kSid, kDataTunCidCreate, &DataTunService::OnWaitablePacket_Create};
const DataTunService::TunCommand<DataTunKeepCallingRequest, DataTunKeepCallingResponse>
    DataTunService::kKeepCalling{kSid, kDataTunCidKeepCalling, &DataTunService::OnWaitablePacket_KeepCalling};
const DataTunService::TunCommand<DataTunCalleeAckRequest> DataTunService::kCalleeAck{
    kSid, kDataTunCidCalleeAck, &DataTunService::OnWaitablePacket_CalleeAck};
const DataTunService::TunCommand<DataTunCloseRequest> DataTunService::kClose{kSid, kDataTunCidClose,
                                                                            &DataTunService::OnWaitablePacket_Close};
const DataTunService::TunCommand<DataTunControlRequest> DataTunService::kControl{
    kSid, kDataTunCidControl, &DataTunService::OnWaitablePacket_Control};
const DataTunService::TunCommand<DataTunCreateChannelRequest, DataTunChannelIdResponse>
    DataTunService::kCreateChannel{kSid, kDataTunCidCreateChannel, &DataTunService::OnWaitablePacket_CreateChannel};
const DataTunService::TunCommand<DataTunJoinChannelRequest, DataTunJoinChannelResponse>
    DataTunService::kJoinChannel{kSid, kDataTunCidJoinChannel, &DataTunService::OnWaitablePacket_JoinChannel};
const DataTunService::TunCommand<DataTunQueryLoseMemebersRequest> DataTunService::kLoseMembers{
    kSid, kDataTunCidLoseMembers, &DataTunService::OnWaitablePacket_LoseMembers};

// ---- requests ----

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

// ---- answers ----

bool DataTunService::OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                                      const base::core::CoreCallback& callback) {
  return DeliverAnswer(frame, body, callback);
}

void DataTunService::OnWaitablePacket_Create(CommandAnswer<DataTunCreateRequest, DataTunCreateResponse>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  DataTunCreateResParam param;
  param.res_code = answer.code;
  param.request_second_list = answer.request.second_list;
  param.request_first_list = answer.request.first_list;
  if (Ok(answer.code)) {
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
  Hand(answer.reply_callback, param);
}

void DataTunService::OnWaitablePacket_KeepCalling(
    CommandAnswer<DataTunKeepCallingRequest, DataTunKeepCallingResponse>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  DataTunKeepCallingResParam param;
  param.res_code = answer.code;
  param.channel_id = answer.request.channel_id;
  if (Ok(answer.code))
    param.text_list = std::move(answer.reply.text_list);
  Hand(answer.reply_callback, param);
}

void DataTunService::OnWaitablePacket_CalleeAck(CommandAnswer<DataTunCalleeAckRequest>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  DataTunCalleeAckResParam param;
  param.res_code = answer.code;
  param.channel_id = answer.request.channel_id;
  param.accept = answer.request.accept;
  Hand(answer.reply_callback, param);
}

void DataTunService::OnWaitablePacket_Close(CommandAnswer<DataTunCloseRequest>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  DataTunCloseResParam param;
  param.res_code = answer.code;
  param.channel_id = answer.request.channel_id;
  Hand(answer.reply_callback, param);
}

void DataTunService::OnWaitablePacket_Control(CommandAnswer<DataTunControlRequest>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  DataTunCtrlResParam param;
  param.res_code = answer.code;
  param.channel_id = answer.request.channel_id;
  param.data = answer.request.data;
  Hand(answer.reply_callback, param);
}

void DataTunService::OnWaitablePacket_CreateChannel(
    CommandAnswer<DataTunCreateChannelRequest, DataTunChannelIdResponse>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  DataTunCreateChannelResParam param;
  param.res_code = answer.code;
  param.channel_name = answer.request.channel_name;
  if (Ok(answer.code))
    param.channel_id = answer.reply.channel_id;
  Hand(answer.reply_callback, param);
}

void DataTunService::OnWaitablePacket_JoinChannel(
    CommandAnswer<DataTunJoinChannelRequest, DataTunJoinChannelResponse>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  DataTunJoinChannelResParam param;
  param.res_code = answer.code;
  param.channel_name = answer.request.channel_name;
  if (Ok(answer.code)) {
    DataTunJoinChannelResponse& reply = answer.reply;
    param.number1 = reply.number1;
    param.number2 = reply.number2;
    param.id_map = std::move(reply.id_map);
    param.property = std::move(reply.property);
    param.text = std::move(reply.text);
  }
  Hand(answer.reply_callback, param);
}

void DataTunService::OnWaitablePacket_LoseMembers(CommandAnswer<DataTunQueryLoseMemebersRequest>& answer) {
  DCHECK_ON_THREAD(kThreadCore);
  DataTunLoseMembersResParam param;
  param.res_code = answer.code;
  Hand(answer.reply_callback, param);
}

// ---- pushes ----

int DataTunService::OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  DCHECK_ON_THREAD(kThreadCore);
  switch (frame.cid) {
    case kDataTunCidNewTunNotify:
      return OnPacket_NewTunNotify(frame, body);
    case kDataTunCidCalleeAckNotify:
      return DeliverPlainPush(callee_ack_cb_, frame, body, &CalleeAckParam);
    case kDataTunCidOlAckSyncNotify:
      return DeliverPlainPush(ol_ack_sync_cb_, frame, body, &OlAckSyncParam);
    case kDataTunCidCloseNotify:
      return DeliverPlainPush(close_cb_, frame, body, &CloseParam);
    case kDataTunCidControlNotify:
      return DeliverPlainPush(control_cb_, frame, body, &ControlParam);
    case kDataTunCidTunFinishNotify:
      return DeliverPlainPush(tun_finish_cb_, frame, body, &FinishParam);
    case kDataTunCidMemberJoinNotify:
      return DeliverPlainPush(member_join_cb_, frame, body, &MemberJoinParam);
    default:
      YLOG_APP("DataTunService OnPacket command id {0} is not support: ") << static_cast<int>(frame.cid);
      return base::core::kOnPacketCommandNotSupport;
  }
}

// A repeat is read (its channel id is in the body) but reaches nobody; the id
// is remembered only once the whole push was read.
int DataTunService::OnPacket_NewTunNotify(const base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != base::core::ResultOk)
    return frame.res;
  if (!new_tun_cb_.IsSet())
    return 0;
  DataTunNewTunNotifyResponse push;
  push.unmarshal(body);
  if (!announced_.First(push.channel_id)) {
    YLOG_ERR("rtc Start Notify channel_id:{0}  rep") << push.channel_id;
    return 0;
  }
  DataTunNewTunParam param = NewTunParam(push);
  new_tun_cb_.Run(&param);
  return 0;
}

}  // namespace service
}  // namespace yub
