/*
 * Writes the request bodies of the user service and reads its response bodies. Apart from what a
 * Property writes itself, fields carry no names on the wire, so the order and width of the push
 * and pop calls are the format and must match the server's. The host callbacks in the requests are
 * left out of the marshal methods.
 */
#include "yub_service/service/user/user_protocol.h"

#include "core/core/host_named_ids.h"

namespace yub {
namespace service {

void PushPropertyList(nbase::Pack& pack, const PropertyList& list) {
  pack.push_varint(static_cast<uint32_t>(list.size()));
  for (const base::core::Property& property : list)
    property.marshal(pack);
}

void PopPropertyList(const nbase::Unpack& unpack, PropertyList& out) {
  // Appends to `out` without emptying it, so each body needs a fresh response object.
  for (uint32_t count = unpack.pop_varint(); count > 0; --count) {
    base::core::Property property;
    property.unmarshal(unpack);
    out.push_back(std::move(property));
  }
}

void UpdatePushTokenRequest::marshal(nbase::Pack& pack) const {
  pack.push_varstr(token_name);
  pack.push_varstr(push_token);
  // Only the type the server tells apart travels; every other type is the
  // default and is sent as nothing.
  if (token_type == 1)
    pack.push_uint32(1);
}

void SetAppInBackgroundRequest::marshal(nbase::Pack& pack) const {
  pack.push_uint8(in_background ? 1 : 0);
  // The cast keeps the bits of a negative badge: -1 travels as 4294967295.
  pack.push_uint32(static_cast<uint32_t>(badge));
}

void SetRelationFlagRequest::marshal(nbase::Pack& pack) const {
  pack.push_varstr(accid);
  pack.push_uint8(flag ? 1 : 0);
}

void GetUInfoRequest::marshal(nbase::Pack& pack) const {
  pack.push_varint(static_cast<uint32_t>(accids.size()));
  for (const std::string& accid : accids)
    pack.push_varstr(accid);
}

void TimetagRequest::marshal(nbase::Pack& pack) const { pack.push_uint64(timetag); }

void UpdateUInfoRequest::marshal(nbase::Pack& pack) const { card.marshal(pack); }

void SetStatRequest::marshal(nbase::Pack& pack) const { pack.push_uint32(stat); }

void UpdateDonnopRequest::marshal(nbase::Pack& pack) const { setting.marshal(pack); }

void SyncMuteBlackListResponse::unmarshal(const nbase::Unpack& unpack) {
  PopPropertyList(unpack, relations);
  // Dropping records does not move the read position. The timetag follows the whole list on the
  // wire, so it can be read only once the list has been.
  base::core::DropRecordsHostCannotName(relations, {kRelationTagAccid}, "the mute and black lists");
  timetag = unpack.pop_uint64();
}

void SyncRelationFlagResponse::unmarshal(const nbase::Unpack& unpack) {
  accid = unpack.pop_varstr();
  flag = unpack.pop_uint8() != 0;
}

void PropertyTimetagResponse::unmarshal(const nbase::Unpack& unpack) {
  property.unmarshal(unpack);
  timetag = unpack.pop_uint64();
}

void PropertyListResponse::unmarshal(const nbase::Unpack& unpack) { PopPropertyList(unpack, list); }

bool IsDonnopOpen(const base::core::Property& setting) { return setting.get_int32(kDonnopTagSwitch) == 1; }

}  // namespace service
}  // namespace yub
