/*
 * Writes team requests to the wire and reads replies back, one field after another. Field order is
 * the contract: each body must be pushed or popped in exactly the sequence the server uses, as a
 * swapped or skipped field shifts everything after it. The small push and pop helpers at the top
 * fix how team ids and text lists look, and the bodies are built from them together with record
 * and query helpers from other protocols. Reader, mute and member lists also pass through a filter
 * for account ids before a handler sees them.
 */
#include "yub_service/service/team/team_protocol.h"

#include <algorithm>
#include <utility>

#include "core/core/host_named_ids.h"
#include "yub_service/service/talk/talk_receipt_protocol.h"
#include "yub_service/service/user/user_protocol.h"

namespace yub {
namespace service {

void PushTeamId(nbase::Pack& pack, const std::string& tid) { pack.push_varstr_as_uint64(tid); }

// Zero comes back as "0", not as empty text, so an id pushed from empty text does not return
// unchanged.
std::string PopTeamId(const nbase::Unpack& unpack) { return std::to_string(unpack.pop_uint64()); }

// The count goes first, then the texts; an empty list still writes its count of 0, which
// PopTextList reads back as an empty list.
void PushTextList(nbase::Pack& pack, const std::list<std::string>& texts) {
  pack.push_varint(static_cast<uint32_t>(texts.size()));
  for (const std::string& text : texts)
    pack.push_varstr(text);
}

std::list<std::string> PopTextList(const nbase::Unpack& unpack) {
  std::list<std::string> texts;
  for (uint32_t count = unpack.pop_varint(); count > 0; --count)
    texts.push_back(unpack.pop_varstr());
  return texts;
}

void TeamIdRequest::marshal(nbase::Pack& pack) const { PushTeamId(pack, tid); }

void TeamAccountsRequest::marshal(nbase::Pack& pack) const {
  PushTeamId(pack, tid);
  PushTextList(pack, accids);
}

void TeamRecordRequest::marshal(nbase::Pack& pack) const { record.marshal(pack); }

// The flags themselves are not sent, so they must suit the command: for a join apply has_account
// is false and the body is id, reason. A text whose flag is set is written even when empty.
void TeamTextsRequest::marshal(nbase::Pack& pack) const {
  PushTeamId(pack, tid);
  if (has_account)
    pack.push_varstr(account);
  if (has_reason)
    pack.push_varstr(reason);
}

void CreateTeamRequest::marshal(nbase::Pack& pack) const {
  info.marshal(pack);
  PushTextList(pack, accids);
  pack.push_varstr(postscript);
}

void InviteUserRequest::marshal(nbase::Pack& pack) const {
  PushTeamId(pack, tid);
  PushTextList(pack, accids);
  pack.push_varstr(invitation);
  pack.push_varstr(attachment);
}

void TeamTransferRequest::marshal(nbase::Pack& pack) const {
  PushTeamId(pack, tid);
  pack.push_varstr(new_owner);
  pack.push_uint8(leave ? 1 : 0);
}

void TeamMuteMemberRequest::marshal(nbase::Pack& pack) const {
  PushTeamId(pack, tid);
  pack.push_varstr(accid);
  // The cast keeps the bits, so a value of -1 would go out as 4294967295.
  pack.push_uint32(static_cast<uint32_t>(mute));
}

void TeamMuteRequest::marshal(nbase::Pack& pack) const {
  PushTeamId(pack, tid);
  pack.push_uint32(static_cast<uint32_t>(mute_type));
}

void TeamMsgAckRequest::marshal(nbase::Pack& pack) const { PushPropertyList(pack, keys); }

// Takes the id from invitor_tid, not the base's tid. An empty account list is left out entirely,
// without even the count of 0 that PushTextList would write.
void GetTListInvitorRequest::marshal(nbase::Pack& pack) const {
  PushTeamId(pack, invitor_tid);
  if (!accids.empty())
    PushTextList(pack, accids);
}

void TeamRoamingMsgsRequest::marshal(nbase::Pack& pack) const {
  PushTeamId(pack, tid);
  PushRoamingQuery(pack, query);
}

void TeamQueryMsgsByKeywordRequest::marshal(nbase::Pack& pack) const {
  PushTeamId(pack, tid);
  PushKeywordQuery(pack, query);
}

void TeamRecordsResponse::unmarshal(const nbase::Unpack& unpack) { records = ReadPropertyList(unpack); }

void CreateTeamResponse::unmarshal(const nbase::Unpack& unpack) {
  info.unmarshal(unpack);
  failed_accids = PopTextList(unpack);
}

void InviteUserResponse::unmarshal(const nbase::Unpack& unpack) {
  timetag = unpack.pop_uint64();
  failed_accids = PopTextList(unpack);
}

void LeaveTeamResponse::unmarshal(const nbase::Unpack& unpack) {
  tid = PopTeamId(unpack);
  second = unpack.pop_uint64();
}

void TeamMsgAckInfoResponse::unmarshal(const nbase::Unpack& unpack) {
  key.unmarshal(unpack);
  read_accids = PopTextList(unpack);
  unread_accids = PopTextList(unpack);
  // Filtering comes after all the pops and touches only the lists already read, so dropping an id
  // cannot shift the reading position.
  base::core::DropIdsHostCannotName(read_accids, "a team message's readers");
  base::core::DropIdsHostCannotName(unread_accids, "a team message's readers");
}

void GetTListInvitorResponse::unmarshal(const nbase::Unpack& unpack) {
  for (uint32_t count = unpack.pop_varint(); count > 0; --count) {
    std::string accid = unpack.pop_varstr();
    std::string invitor = unpack.pop_varstr();
    // The account and its inviter are popped in separate statements because the order in which
    // call arguments are evaluated is not fixed. emplace leaves an existing key alone: pairs (a,
    // x), (a, y) yield a -> x.
    invitors.emplace(std::move(accid), std::move(invitor));
  }
}

void GetMuteListResponse::unmarshal(const nbase::Unpack& unpack) {
  tid = PopTeamId(unpack);
  members = ReadPropertyList(unpack);
  base::core::DropRecordsHostCannotName(members, {kTeamMemberTagAccid}, "a team's mute list");
}

void GetTeamUserListResponse::unmarshal(const nbase::Unpack& unpack) {
  tid = PopTeamId(unpack);
  members = ReadPropertyList(unpack);
  base::core::DropRecordsHostCannotName(members, {kTeamMemberTagAccid}, "a team's member list");
  timetag = unpack.pop_uint64();
  sync_all = unpack.pop_bool();
}

// The list comes before the time tag here, while SyncTeamInfoResponse has them the other way
// round, so the two readers cannot be merged.
void BatchGetTeamInfoResponse::unmarshal(const nbase::Unpack& unpack) {
  teams = ReadPropertyList(unpack);
  timetag = unpack.pop_uint64();
}

void SyncTeamInfoResponse::unmarshal(const nbase::Unpack& unpack) {
  timetag = unpack.pop_uint64();
  teams = ReadPropertyList(unpack);
}

// True means the account is in the list, which makes it a removal predicate for remove_if. Each
// call searches linearly, and copying the predicate, as standard algorithms may, copies the whole
// list.
bool FilterMetrod::operator()(const std::string& accid) const {
  return std::find(accids_.begin(), accids_.end(), accid) != accids_.end();
}

}  // namespace service
}  // namespace yub
