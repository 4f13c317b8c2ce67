#include "yub_service/service/datatun/datatun_protocol.h"

namespace yub {
namespace service {

void DataTunCreateRequest::marshal(nbase::Pack& pack) const {
  PackTextList(pack, second_list);
  PackTextList(pack, first_list);
  pack.push_varstr(text1);
  pack.push_varstr(text2);
  property.marshal(pack);
}

void DataTunKeepCallingRequest::marshal(nbase::Pack& pack) const {
  PackTextList(pack, text_list);
  pack.push_uint64(channel_id);
}

void DataTunCalleeAckRequest::marshal(nbase::Pack& pack) const {
  pack.push_uint64(channel_id);
  pack.push_uint8(accept ? 1 : 0);
}

void DataTunControlRequest::marshal(nbase::Pack& pack) const {
  pack.push_uint64(channel_id);
  pack.push_uint8(byte);
  pack.push_varstr(data);
}

void DataTunCreateChannelRequest::marshal(nbase::Pack& pack) const {
  pack.push_varstr(channel_name);
  pack.push_varstr(text);
}

void DataTunCreateResponse::unmarshal(const nbase::Unpack& unpack) {
  number1 = unpack.pop_uint64();
  number2 = unpack.pop_uint64();
  number3 = unpack.pop_uint64();
  properties = UnpackPropertyList(unpack);
  text_list = UnpackTextList(unpack);
  id_map = UnpackIdMap(unpack);
  flag = unpack.pop_bool();
  if (!unpack.empty())
    text = unpack.pop_varstr();
}

void DataTunJoinChannelResponse::unmarshal(const nbase::Unpack& unpack) {
  number1 = unpack.pop_uint64();
  number2 = unpack.pop_uint64();
  id_map = UnpackIdMap(unpack);
  property.unmarshal(unpack);
  text = unpack.pop_varstr();
}

void DataTunNewTunNotifyResponse::unmarshal(const nbase::Unpack& unpack) {
  number1 = unpack.pop_uint64();
  text1 = unpack.pop_varstr();
  channel_id = unpack.pop_uint64();
  properties = UnpackPropertyList(unpack);
  id_map = UnpackIdMap(unpack);
  flag = unpack.pop_bool();
  text2 = unpack.pop_varstr();
  number2 = unpack.pop_uint64();
  text3 = unpack.pop_varstr();
  property.unmarshal(unpack);
}

void DataTunCalleeAckNotifyResponse::unmarshal(const nbase::Unpack& unpack) {
  number = unpack.pop_uint64();
  text = unpack.pop_varstr();
  accept = unpack.pop_bool();
}

void DataTunOlAckSyncNotifyResponse::unmarshal(const nbase::Unpack& unpack) {
  number1 = unpack.pop_uint64();
  number2 = unpack.pop_uint64();
  flag = unpack.pop_bool();
  property.unmarshal(unpack);
}

void DataTunCloseNotifyResponse::unmarshal(const nbase::Unpack& unpack) {
  number1 = unpack.pop_uint64();
  number2 = unpack.pop_uint64();
  text = unpack.pop_varstr();
}

void DataTunControlNotifyResponse::unmarshal(const nbase::Unpack& unpack) {
  text1 = unpack.pop_varstr();
  byte = unpack.pop_uint8();
  text2 = unpack.pop_varstr();
  number = unpack.pop_uint64();
}

}  // namespace service
}  // namespace yub
