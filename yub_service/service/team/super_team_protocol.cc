/*
 * Writes and reads the bodies field by field in wire order, so every push and pop must keep its
 * place. Requests that carry accounts let the base class write its part first and then append
 * their own field.
 */
#include "yub_service/service/team/super_team_protocol.h"

#include "core/core/host_named_ids.h"
#include "yub_service/service/talk/talk_receipt_protocol.h"

namespace yub {
namespace service {

void InviteSuperUserRequest::marshal(nbase::Pack& pack) const {
  TeamAccountsRequest::marshal(pack);
  pack.push_varstr(postscript);
}

void SuperTeamMuteMemberRequest::marshal(nbase::Pack& pack) const {
  TeamAccountsRequest::marshal(pack);
  // The signed value travels as its 32-bit pattern: -1 would go out as 4294967295.
  pack.push_uint32(static_cast<uint32_t>(mute));
}

void SuperTeamMsgAckRequest::marshal(nbase::Pack& pack) const {
  PushTeamId(pack, tid);
  pack.push_uint64(read_time);
}

void InviteSuperUserResponse::unmarshal(const nbase::Unpack& unpack) {
  failed_accids = PopTextList(unpack);
  timetag = unpack.pop_uint64();
}

void SuperTeamInfosResponse::unmarshal(const nbase::Unpack& unpack) {
  teams = ReadPropertyList(unpack);
  full = unpack.pop_bool();
  timetag = unpack.pop_uint64();
}

void SuperTeamSyncUserListResponse::unmarshal(const nbase::Unpack& unpack) {
  tid = PopTeamId(unpack);
  members = ReadPropertyList(unpack);
  // Works on the list already read, so dropping a record does not shift the two fields popped
  // after it.
  base::core::DropRecordsHostCannotName(members, {kTeamMemberTagAccid}, "a super team's member list");
  full = unpack.pop_bool();
  timetag = unpack.pop_uint64();
}

void SyncSuperTeamOnlineAckResponse::unmarshal(const nbase::Unpack& unpack) {
  tid = PopTeamId(unpack);
  timetag = unpack.pop_uint64();
}

}  // namespace service
}  // namespace yub
