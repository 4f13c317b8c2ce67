/*
 * Turns room operations into wire bodies and wire bodies back into replies. Requests write their
 * fields one after another with no tags or names, so the order of the push calls is itself the
 * format, and a field moved or added shifts what follows it. Lists are led by a varint count, and
 * the replies that hold lists are read by counting that number down. Flags travel as one byte, 1
 * or 0.
 */
#include "yub_chatroom_service/service/chatroom/room_operation_protocol.h"

#include <json/value.h>

#include <cstring>

#include "core/core/host_named_ids.h"
#include "extension/json/json_reader.h"

namespace yub_chatroom {
namespace service {

namespace {

// A text as far as its first NUL character.
std::string UpToNul(const std::string& text) { return std::string(text.c_str(), std::strlen(text.c_str())); }

}  // namespace

// The base class asks for a reader, so this one throws at once rather than leave a request half
// filled.
void RoomRequestBody::unmarshal(const nbase::Unpack&) {
  throw nbase::NException("a room request is never read", nbase::kNExceptionBufferOverflow);
}

void ChatRoomGetMembersRequest::marshal(nbase::Pack& pack) const {
  // The mask keeps the low byte: a type of 0x102 goes out as 2.
  pack.push_uint8(static_cast<uint8_t>(parameters.type & 0xFF));
  pack.push_uint64(static_cast<uint64_t>(parameters.offset));
  pack.push_uint32(static_cast<uint32_t>(parameters.limit));
}

void ChatRoomGetTheMembersRequest::marshal(nbase::Pack& pack) const {
  // An empty list still writes its count, so the body is the single number 0.
  pack.push_varint(static_cast<uint32_t>(account_ids.size()));
  for (const std::string& id : account_ids)
    pack.push_varstr(id);
}

void ChatRoomSetMemberAttributeRequest::marshal(nbase::Pack& pack) const {
  pack.push_varstr(parameters.account_id);
  pack.push_uint32(static_cast<uint32_t>(parameters.attribute));
  pack.push_uint8(parameters.opt ? 1 : 0);
  pack.push_uint32(static_cast<uint32_t>(parameters.second_number));
  pack.push_varstr(parameters.notify_ext);
}

void ChatRoomKickMemberRequest::marshal(nbase::Pack& pack) const {
  pack.push_varstr(account_id);
  pack.push_varstr(notify_ext);
}

void ChatRoomTempMuteRequest::marshal(nbase::Pack& pack) const {
  pack.push_varstr(account_id);
  pack.push_uint64(duration);
  pack.push_uint8(notify ? 1 : 0);
  pack.push_varstr(notify_ext);
}

void UpdateMyRoomRoleRequest::marshal(nbase::Pack& pack) const {
  role.marshal(pack);
  pack.push_uint8(notify ? 1 : 0);
  pack.push_varstr(notify_ext);
  pack.push_uint8(need_save ? 1 : 0);
}

void ChatRoomCloseRequest::marshal(nbase::Pack& pack) const { pack.push_varstr(text); }

void UpdateRoomInfoRequest::marshal(nbase::Pack& pack) const {
  room_info.marshal(pack);
  pack.push_uint8(notify ? 1 : 0);
  pack.push_varstr(notify_ext);
}

void QueueOfferRequest::marshal(nbase::Pack& pack) const {
  pack.push_varstr(key);
  pack.push_varstr(value);
  pack.push_uint8(transient ? 1 : 0);
}

void QueuePollRequest::marshal(nbase::Pack& pack) const { pack.push_varstr(key); }

void QueueInitRequest::marshal(nbase::Pack& pack) const { pack.push_uint32(number); }

void QueueBatchUpdateRequest::marshal(nbase::Pack& pack) const {
  // The return also skips `notify` and `notify_ext`: with no elements, neither reaches the wire.
  if (elements.empty())
    return;
  pack.push_varint(static_cast<uint32_t>(elements.size()));
  for (const auto& element : elements) {
    // Key and value are each cut at their first NUL, so "a", NUL, "b" is written as "a". The cut
    // shortens entries but drops none, so the count written above still holds.
    pack.push_varstr(UpToNul(element.first));
    pack.push_varstr(UpToNul(element.second));
  }
  pack.push_uint8(notify ? 1 : 0);
  pack.push_varstr(notify_ext);
}

void MembersReply::unmarshal(const nbase::Unpack& unpack) {
  for (uint32_t count = unpack.pop_varint(); count > 0; --count) {
    base::core::Property member;
    member.unmarshal(unpack);
    members.push_back(std::move(member));
  }
  // Runs after the loop because each record must be read to find the start of the next one.
  base::core::DropRecordsHostCannotName(members, {kMemberTagAccount}, "a room's member list");
}

void QueuePollReply::unmarshal(const nbase::Unpack& unpack) {
  key = unpack.pop_varstr();
  value = unpack.pop_varstr();
}

void QueueListReply::unmarshal(const nbase::Unpack& unpack) {
  // Groups are flattened: two groups of one and two pairs give three elements, and a group of no
  // pairs adds nothing.
  for (uint32_t groups = unpack.pop_varint(); groups > 0; --groups) {
    for (uint32_t pairs = unpack.pop_varint(); pairs > 0; --pairs) {
      std::string key = unpack.pop_varstr();
      std::string value = unpack.pop_varstr();
      elements.push_back(QueueElement{{std::move(key), std::move(value)}});
    }
  }
}

void QueueBatchUpdateReply::unmarshal(const nbase::Unpack& unpack) {
  // Without this test, reading the count from an empty body would throw.
  if (unpack.size() == 0)
    return;
  for (uint32_t count = unpack.pop_varint(); count > 0; --count)
    keys.push_back(unpack.pop_varstr());
}

bool ReadTransientFlag(const std::string& json_ext) {
  Json::Value ext;
  // The object test must come before the lookup, since jsoncpp does not allow a lookup by name in
  // an array or a text.
  if (!base::extension::ParseJson(json_ext, ext) || !ext.isObject())
    return false;
  const Json::Value& transient = ext["transient"];
  if (transient.isBool())
    return transient.asBool();
  if (transient.isNumeric())
    return transient.asDouble() != 0;
  return false;
}

}  // namespace service
}  // namespace yub_chatroom
