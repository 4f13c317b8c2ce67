/*
 * Packs friend requests for the wire and unpacks replies and pushes. The order of the calls in
 * each marshal or unmarshal is the format itself, so it cannot change on one side alone. The
 * request callbacks are left out of the packed bytes. Lists share one reader that drops accounts
 * the host cannot name, and the friend-list push also has its server extension moved.
 */
#include "yub_service/service/friend/friend_protocol.h"

#include <json/value.h>

#include "core/core/host_named_ids.h"
#include "extension/json/json_writer.h"
#include "yub_service/service/friend/friend_db.h"
#include "yub_service/service/user/user_info_db.h"

namespace yub {
namespace service {

namespace {

constexpr uint32_t kTagServerEx = 13;
// Must stay equal to kFriendTagLocalEx, the tag the friend store maps to its localtextex column.
constexpr uint32_t kTagLocalEx = 10010;

// The records of a list, without those naming an account (under
// `account_tag`) the host could not name back.
std::list<base::core::Property> PopRecords(const nbase::Unpack& unpack, uint32_t account_tag, const char* road) {
  std::list<base::core::Property> records;
  for (uint32_t count = unpack.pop_varint(); count > 0; --count) {
    base::core::Property record;
    record.unmarshal(unpack);
    records.push_back(std::move(record));
  }
  // Filtering waits until all records are read, because a skipped record would leave the reader
  // short of the timetag that follows the list in the pushes.
  base::core::DropRecordsHostCannotName(records, {account_tag}, road);
  return records;
}

}  // namespace

void AddFriendRequest::marshal(nbase::Pack& pack) const {
  pack.push_varstr(accid);
  // The cast keeps the low eight bits: types 1 to 4 pass unchanged, but 257 would go out as 1.
  pack.push_uint8(static_cast<uint8_t>(verify_type));
  pack.push_varstr(postscript);
}

void DelFriendRequest::marshal(nbase::Pack& pack) const {
  pack.push_varstr(accid);
  options.marshal(pack);
}

void UpdateFriendRequest::marshal(nbase::Pack& pack) const { record.marshal(pack); }

void GetFriendListRequest::marshal(nbase::Pack& pack) const { pack.push_uint64(timetag); }

void GetFriendListResponse::unmarshal(const nbase::Unpack& unpack) {
  friends = PopRecords(unpack, kFriendTagAccid, "the friend list");
}

void SyncAddFriendResponse::unmarshal(const nbase::Unpack& unpack) {
  accid = unpack.pop_varstr();
  verify_type = unpack.pop_uint8();
  message = unpack.pop_varstr();
}

void SyncDelFriendResponse::unmarshal(const nbase::Unpack& unpack) { accid = unpack.pop_varstr(); }

void SyncUpdateFriendResponse::unmarshal(const nbase::Unpack& unpack) { record.unmarshal(unpack); }

void SyncFriendListResponse::unmarshal(const nbase::Unpack& unpack) {
  friends = PopRecords(unpack, kFriendTagAccid, "the friend list");
  for (base::core::Property& record : friends)
    MoveServerExtension(record);
  timetag = unpack.pop_uint64();
}

void SyncFriendUserInfoResponse::unmarshal(const nbase::Unpack& unpack) {
  // Name cards keep the account under their own tag, so the friend tag would filter on the wrong
  // field.
  cards = PopRecords(unpack, kUInfoTagAccid, "the friends' name cards");
  timetag = unpack.pop_uint64();
}

void MoveServerExtension(base::core::Property& record) {
  std::string server_ex;
  // A record without tag 13 is left untouched, including any local extension it has.
  if (!record.get_string(kTagServerEx, server_ex))
    return;
  Json::Value local(Json::objectValue);
  local["server_ex"] = server_ex;
  // A tag 13 of vip becomes {"server_ex":"vip"} under tag 10010. The friend store has a column for
  // 10010 but none for 13, so this form is what can be saved.
  record.put_string(kTagLocalEx, base::extension::WriteCompactJson(local));
  record.erase(kTagServerEx);
}

}  // namespace service
}  // namespace yub
