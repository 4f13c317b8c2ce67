/*
 * Writes and reads bodies member by member in wire order, then moves what a push carried into the
 * parameter its callback gets, so the push's id map or property must not be relied on afterwards.
 */
#include "yub_service/service/carried/carried_protocol.h"

#include <utility>

namespace yub {
namespace service {

void LoseMembersRequest::marshal(nbase::Pack& pack) const {
  pack.push_varstr(channel_name);
  PackNumberList(pack, member_ids);
}

void MemberJoinPush::unmarshal(const nbase::Unpack& unpack) {
  number = unpack.pop_uint64();
  id_map = UnpackIdMap(unpack);
}

MemberJoinNotifyParam MemberJoinParam(MemberJoinPush& push) {
  MemberJoinNotifyParam param;
  param.number = push.number;
  param.id_map = std::move(push.id_map);
  return param;
}

PropertyNotifyParam PropertyParam(PropertyPush& push) {
  PropertyNotifyParam param;
  param.property = std::move(push.property);
  return param;
}

}  // namespace service
}  // namespace yub
