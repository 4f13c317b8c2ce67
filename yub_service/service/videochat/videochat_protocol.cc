#include "yub_service/service/videochat/videochat_protocol.h"

namespace yub {
namespace service {

void VideoChatStartRequest::marshal(nbase::Pack& pack) const {
  pack.push_uint8(info.byte);
  PackTextList(pack, info.text_list);
  pack.push_varstr(info.text1);
  pack.push_varstr(info.text2);
  info.property.marshal(pack);
  pack.push_varstr(info.text3);
}

void VideoChatKeepCallingRequest::marshal(nbase::Pack& pack) const {
  pack.push_uint8(byte);
  PackTextList(pack, text_list);
  pack.push_uint64(channel_id);
}

void VideoChatCalleeAckRequest::marshal(nbase::Pack& pack) const {
  pack.push_varstr(text1);
  pack.push_uint64(channel_id);
  pack.push_uint8(byte);
  pack.push_uint8(accept ? 1 : 0);
  pack.push_varstr(text2);
}

void VideoChatControlRequest::marshal(nbase::Pack& pack) const {
  pack.push_uint64(channel_id);
  pack.push_uint8(control);
}

void VideoChatValidateChannelidRequest::marshal(nbase::Pack& pack) const {
  pack.push_uint64(channel_id);
  pack.push_varstr(text);
}

void VideoChatCreateChannelRequest::marshal(nbase::Pack& pack) const {
  pack.push_varstr(channel_name);
  pack.push_varstr(text1);
  pack.push_uint8(flag ? 1 : 0);
  pack.push_varstr(text2);
}

void VideoChatJoinChannelRequest::marshal(nbase::Pack& pack) const {
  pack.push_varstr(channel_name);
  base::core::Property property;
  property.put_string(1, flag ? "1" : "0");
  property.marshal(pack);
  pack.push_varstr(text);
}

void VideoChatStartResponse::unmarshal(const nbase::Unpack& unpack) {
  number1 = unpack.pop_uint64();
  number2 = unpack.pop_uint64();
  number3 = unpack.pop_uint64();
  list1 = UnpackTextList(unpack);
  list2 = UnpackTextList(unpack);
  list3 = UnpackTextList(unpack);
  list4 = UnpackTextList(unpack);
  id_map = UnpackIdMap(unpack);
  text1 = unpack.pop_varstr();
  if (!unpack.empty())
    text2 = unpack.pop_varstr();
}

void VideoChatJoinChannelResponse::unmarshal(const nbase::Unpack& unpack) {
  number1 = unpack.pop_uint64();
  number2 = unpack.pop_uint64();
  id_map = UnpackIdMap(unpack);
  text1 = unpack.pop_varstr();
  text2 = unpack.pop_varstr();
  text3 = unpack.pop_varstr();
}

void VideoChatStartNotifyResponse::unmarshal(const nbase::Unpack& unpack) {
  number1 = unpack.pop_uint64();
  byte = unpack.pop_uint8();
  channel_id = unpack.pop_uint64();
  text1 = unpack.pop_varstr();
  number2 = unpack.pop_uint64();
  list1 = UnpackTextList(unpack);
  list2 = UnpackTextList(unpack);
  list3 = UnpackTextList(unpack);
  id_map = UnpackIdMap(unpack);
  text2 = unpack.pop_varstr();
  text3 = unpack.pop_varstr();
  property.unmarshal(unpack);
  if (!unpack.empty())
    text4 = unpack.pop_varstr();
}

void VideoChatCalleeAckNotifyResponse::unmarshal(const nbase::Unpack& unpack) {
  text = unpack.pop_varstr();
  channel_id = unpack.pop_uint64();
  byte = unpack.pop_uint8();
  accept = unpack.pop_bool();
}

void VideoChatHangupNotifyResponse::unmarshal(const nbase::Unpack& unpack) {
  number1 = unpack.pop_uint64();
  text = unpack.pop_varstr();
  number2 = unpack.pop_uint64();
}

void VideoChatControlNotifyResponse::unmarshal(const nbase::Unpack& unpack) {
  text = unpack.pop_varstr();
  control = unpack.pop_uint8();
  number = unpack.pop_uint64();
}

void VideoChatOlAckSyncNotifyResponse::unmarshal(const nbase::Unpack& unpack) {
  number1 = unpack.pop_uint64();
  number2 = unpack.pop_uint64();
  byte1 = unpack.pop_uint8();
  flag = unpack.pop_bool();
  byte2 = unpack.pop_uint8();
}

}  // namespace service
}  // namespace yub
